/*
 * Drives the collections frame through its "Monthly" path and checks what it stores. Each test
 * seeds op_collection or closed_month rows, opens the frame, picks entries in its combo boxes and
 * presses GO, then checks the month list, the stored rows, the rolled-up total and the year grid.
 * A MonthlyDriver, made before the click that opens the monthly entry window, runs its lambda
 * against that window and records what it found there: times opened, mode, amount shown, month,
 * office id, and whether the window stayed open. NotifierCapture gathers messages instead of
 * showing boxes. AllOffices repeats these flows for the central office, with the office picked in
 * a third combo box.
 */
#include "EncodingFixture.h"

#include "encoding/MonthClose_form.h"

#include <QTimer>

#include "data/DbError.h"

using namespace enctest;

namespace {

// Fixture that owns the frame; TearDown drops the frame before the base fixture's tear-down runs,
// so the frame is gone before anything the base set up is taken down.
class MonthlyEntry : public EncodingTest {
protected:
    void TearDown() override {
        frame.reset();
        EncodingTest::TearDown();
    }

    // Chooses "Monthly" and the month, then presses "GO".
    void goMonth(const QString& month) {
        // The mode is picked before the month because picking "Monthly" is what fills sComboBox2,
        // as the first test shows.
        pick(frame->sComboBox1, QStringLiteral("Monthly"));
        pick(frame->sComboBox2, month);
        click(frame->sButton1);
    }

    // Returns the box's item texts in order, so a whole list can be compared in one EXPECT_EQ; an
    // empty box gives an empty list.
    static QStringList items(const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    // Set by each test through openFrame and reset in TearDown.
    std::unique_ptr<TCollections_Frames> frame;
};

// Office 4 has daily rows this year in FEB and DEC only, and only those two months are missing
// from the list. "Monthly" rows in either letter case (MAR, JUL), a row of last year (APR),
// another office's row (MAY) and a deleted row (JUN) leave their months in the list.
TEST_F(MonthlyEntry, MonthListLeavesOutMonthsWithDailyRowsOfTheCurrentYear) {
    const std::string y = currentYear();
    // The previous year as text: for example "2024" gives "2023", so that year's April row must
    // not hide APR.
    const std::string last = std::to_string(std::stoi(y) - 1);
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 1, 4, 41, '" +
              y +
              "-02-14'), "
              "('Monthly', 1, 4, 41, '" +
              y +
              "-03-01'), "
              "('LIGHT', 1, 4, 41, '" +
              y +
              "-12-31'), "
              "('TABLES', 1, 4, 41, '" +
              last +
              "-04-10'), "
              "('Parking', 1, 2, 21, '" +
              y + "-05-10')");
    // a month whose only daily row has gone, and a "Monthly" amount in other letter case
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 1, 4, 41, '" +
              y + "-06-10'), ('MONTHLY', 1, 4, 41, '" + y + "-07-01')");
    // The June daily row is removed again, so JUN must appear as though it never had one.
    db().exec("DELETE FROM op_collection WHERE officeid = 4 AND dates = '" + y + "-06-10'");
    frame = openFrame();
    pick(frame->sComboBox1, QStringLiteral("Monthly"));

    EXPECT_EQ(items(frame->sComboBox2),
              (QStringList{"JAN", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV"}));
    // No month is chosen in advance, and in this mode the month box takes the place of the date
    // edit and its label.
    EXPECT_EQ(frame->sComboBox2->currentIndex(), -1);
    EXPECT_TRUE(frame->sComboBox2->isVisible());
    EXPECT_FALSE(frame->sDateEdit1->isVisible());
    EXPECT_FALSE(frame->sLabel1->isVisible());
}

TEST_F(MonthlyEntry, SavingANewMonthInsertsTheMonthlyRowAndItsTotal) {
    const std::string y = currentYear();
    frame = openFrame();
    MonthlyDriver driver([](TMonthlyColl_forms& w) { typeAndSave(w, "20000"); });

    pick(frame->sComboBox1, QStringLiteral("Monthly"));
    // GO with a month still unchosen must not open the entry window, so opened stays 0.
    click(frame->sButton1); // no month yet
    EXPECT_EQ(driver.opened, 0);
    pick(frame->sComboBox2, QStringLiteral("JUN"));
    click(frame->sButton1);

    ASSERT_EQ(driver.opened, 1);
    EXPECT_EQ(driver.opStat, "save");
    // A month with no stored "Monthly" row opens in "save" mode with an empty amount. The month is
    // passed as its first day, and the office id stays empty for the clerk's own office.
    EXPECT_EQ(driver.shownAmount, "");
    EXPECT_EQ(driver.months, QString::fromStdString(y + "-06-01"));
    EXPECT_EQ(driver.inofficeid, "");
    EXPECT_FALSE(driver.stayedOpen);
    // The last column checks that date_encode was stamped at save time, within the minute before
    // the query runs.
    EXPECT_EQ(db().rows("SELECT coll_descrip, amounts::text, officeid::text, end_userid::text, "
                        "dates::text, (date_encode > localtimestamp - interval '1 minute')::text "
                        "FROM op_collection"),
              (pgtest::Rows{{"Monthly", "20000.00", "4", "41", y + "-06-01", "true"}}));
    // The total helper reads the rolled-up month total for an office; here it holds only the one
    // new row.
    EXPECT_EQ(total("4", y + "-06-01"), "20000.00");
    const QAbstractItemModel* year = frame->sDBGrid2->model();
    ASSERT_EQ(year->rowCount(), 1);
    // Column 0 holds the year and months start at column 1, so JUN is column 6; the grid shows a
    // thousands separator.
    EXPECT_EQ(year->index(0, 6).data().toString(), "20,000.00"); // JUN

    // the window freed itself once closed
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // DeferredDelete events are flushed so the window's own deleteLater takes effect; after that
    // the guarded global pointer reads null.
    EXPECT_TRUE(MonthlyColl_forms.isNull());
}

// Office 4 has a stored row made by user 21, and office 2 has one for the same month. The update
// shows 5000.00 and rewrites office 4's row in place, now under user 41. Office 2's row and its
// missing total ("none") are left alone.
TEST_F(MonthlyEntry, AStoredMonthOpensForUpdateAndIsChangedInPlace) {
    const std::string y = currentYear();
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('Monthly', 5000, 4, 21, '" +
              y +
              "-03-01'), "
              "('Monthly', 700, 2, 21, '" +
              y + "-03-01')");
    frame = openFrame();
    MonthlyDriver driver([](TMonthlyColl_forms& w) { typeAndSave(w, "7000.5"); });
    goMonth(QStringLiteral("MAR"));

    EXPECT_EQ(driver.opStat, "update");
    EXPECT_EQ(driver.shownAmount, "5000.00");
    EXPECT_EQ(db().rows("SELECT officeid::text, amounts::text, end_userid::text FROM "
                        "op_collection ORDER BY officeid"),
              (pgtest::Rows{{"2", "700.00", "21"}, {"4", "7000.50", "41"}}));
    EXPECT_EQ(total("4", y + "-03-01"), "7000.50");
    EXPECT_EQ(total("2", y + "-03-01"), "none");
}

// Both the empty text and a lone point are refused. Each case must give exactly one Warning, keep
// the typed text, leave the window open and store no row; messages are cleared per case so the
// count covers that case alone.
TEST_F(MonthlyEntry, AnEmptyOrNonNumericAmountIsRefusedAndTheWindowStaysOpen) {
    frame = openFrame();
    NotifierCapture messages;
    for (const char* typed : {"", "."}) {
        SCOPED_TRACE(typed);
        messages.clear();
        QString left;
        // A new driver is made for each case, so its counters start from zero.
        MonthlyDriver driver([&](TMonthlyColl_forms& w) {
            typeAndSave(w, typed);
            left = w.sEdit1->text();
        });
        goMonth(QStringLiteral("JAN"));
        EXPECT_TRUE(driver.stayedOpen);
        EXPECT_EQ(left, typed);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
        EXPECT_EQ(collectionCount(), "0");
    }
}

// Return in the amount box saves like the button. The title gives office 4's name and the month in
// full with the year.
TEST_F(MonthlyEntry, EnterSavesAndTheTitleNamesOfficeAndMonth) {
    frame = openFrame();
    QString title;
    MonthlyDriver driver([&](TMonthlyColl_forms& w) {
        title = w.windowTitle();
        QTest::keyClicks(w.sEdit1, "500");
        QTest::keyClick(w.sEdit1, Qt::Key_Return);
    });
    goMonth(QStringLiteral("JAN"));
    EXPECT_EQ(title.toStdString(), "Monthly collections: Public Market, January " + currentYear());
    EXPECT_FALSE(driver.stayedOpen);
    EXPECT_EQ(collectionCount(), "1");
    EXPECT_EQ(total("4", currentYear() + "-01-01"), "500.00");
}

// When the roll-up is made to fail, the "Monthly" row must not stay stored either (count 0). The
// clerk gets one message, and the typed 900 stays in the open window.
TEST_F(MonthlyEntry, AFailingRollUpLeavesTheMonthlyRowUnsaved) {
    frame = openFrame();
    refuseRollUps();
    NotifierCapture messages;
    QString kept;
    MonthlyDriver driver([&](TMonthlyColl_forms& w) {
        w.sEdit1->setText("900");
        // The save handler is called directly here rather than through a simulated click.
        w.sButton1Click();
        kept = w.sEdit1->text();
    });
    goMonth(QStringLiteral("JAN"));
    // told in plain words; the window stays with the typed amount
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.startsWith("The amount could not be saved"));
    EXPECT_EQ(kept, "900");
    EXPECT_TRUE(driver.stayedOpen);
    EXPECT_EQ(collectionCount(), "0");
}

// Office 5 enters other offices' months of past years.
class AllOffices : public MonthlyEntry {
protected:
    // Logs in as the central user of office 5 before any frame is opened, then adds office 7
    // through the admin connection.
    void SetUp() override {
        MonthlyEntry::SetUp();
        logIn(Central5, "5");
        // An underscore in a name is a pattern character to ILIKE: the look-up must match the
        // name literally, not "Market Office".
        db().admin().exec("INSERT INTO offices VALUES (7, 'Market_Office')");
    }

    // Office, then year, then month, because picking a year clears the chosen month (see the test
    // at GoNeedsOfficeYearAndMonth).
    void goOfficeMonth(const QString& office, const QString& year, const QString& month) {
        pick(frame->sComboBox3, office);
        pick(frame->sComboBox1, year);
        pick(frame->sComboBox2, month);
        click(frame->sButton1);
    }
};

// As office 5, the header names the central office, and the office list holds every office but 5,
// including Market_Office at the end. The year list runs from this year down to 2019, and the
// month box stays hidden until a year is chosen.
TEST_F(AllOffices, OfferEveryOtherOfficeAndTheYearsUpToThisOne) {
    frame = openFrame();
    EXPECT_EQ(frame->sLabel2->text(), "CENTRAL ACCOUNTING OFFICE COLLECTIONS");
    EXPECT_TRUE(frame->sComboBox3->isVisible());
    EXPECT_EQ(frame->sComboBox1Label->text(), "<b>Year : </b>");
    // no day list here: a word on what to do takes its place
    EXPECT_FALSE(frame->sDBGrid1->isVisible());
    auto* hint = frame->findChild<QLabel*>(QStringLiteral("sHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(items(frame->sComboBox3),
              (QStringList{"Treasury Office", "Market Office", "Slaughterhouse Office",
                           "Public Market", "Terminal Office", "Market_Office"}));
    const int y = QDate::currentDate().year();
    QStringList years;
    for (int year = y; year >= 2019; --year)
        years << QString::number(year);
    EXPECT_EQ(items(frame->sComboBox1), years);
    EXPECT_FALSE(frame->sComboBox2->isVisible());
    EXPECT_TRUE(frame->sLabel1->isVisible());
}

// Before any office is picked, the table shows office 5's own 2020 row. Picking Market Office (id
// 2) shows its 2022 row, with 300.00 under FEB in column 2. Picking Market_Office sets in_officeid
// to 7 and shows only its 2021 row, so the underscore matched only itself.
TEST_F(AllOffices, PickingAnOfficeShowsItsYearTable) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('Monthly', 300, 2, 21, '2022-02-01'), ('Monthly', 40, 7, 51, "
              "'2021-01-01'), ('Monthly', 9, 5, 51, '2020-01-01')");
    frame = openFrame();
    const QAbstractItemModel* table = frame->sDBGrid2->model();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->index(0, 0).data().toString(), "2020");

    pick(frame->sComboBox3, QStringLiteral("Market Office"));
    EXPECT_EQ(frame->sLabel2->text(), "MARKET OFFICE");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->index(0, 0).data().toString(), "2022");
    EXPECT_EQ(table->index(0, 2).data().toString(), "300.00"); // FEB

    pick(frame->sComboBox3, QStringLiteral("Market_Office"));
    EXPECT_EQ(frame->sLabel2->text(), "MARKET_OFFICE");
    EXPECT_EQ(frame->in_officeid, "7");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->index(0, 0).data().toString(), "2021");
}

// GO does nothing without an office or after a new year has cleared the month. Once DEC is chosen,
// the window opens for 2021-12-01 and office 2.
TEST_F(AllOffices, GoNeedsOfficeYearAndMonthAndAYearChoiceClearsTheMonth) {
    frame = openFrame();
    MonthlyDriver driver([](TMonthlyColl_forms&) {});
    pick(frame->sComboBox1, QStringLiteral("2022"));
    pick(frame->sComboBox2, QStringLiteral("FEB"));
    click(frame->sButton1); // no office
    pick(frame->sComboBox3, QStringLiteral("Market Office"));
    pick(frame->sComboBox1, QStringLiteral("2021")); // clears the month
    EXPECT_EQ(frame->sComboBox2->currentText(), "");
    click(frame->sButton1);
    EXPECT_EQ(driver.opened, 0);

    pick(frame->sComboBox2, QStringLiteral("DEC"));
    click(frame->sButton1);
    EXPECT_EQ(driver.opened, 1);
    EXPECT_EQ(driver.months, "2021-12-01");
    EXPECT_EQ(driver.inofficeid, "2");
}

// Only February 2022 of office 2 is closed, so FEB carries "(closed)" in 2022 but not in 2021.
// Picking the marked item still sets s1 to that month's first day.
TEST_F(AllOffices, ClosedMonthsAreMarkedAndTheCloseWindowStartsFromTheChoice) {
    db().exec(
        "INSERT INTO closed_month (officeid, month, end_userid) VALUES (2, '2022-02-01', 51)");
    frame = openFrame();
    pick(frame->sComboBox3, QStringLiteral("Market Office"));
    pick(frame->sComboBox1, QStringLiteral("2022"));
    EXPECT_EQ(frame->sComboBox2->itemText(0), "JAN");
    EXPECT_EQ(frame->sComboBox2->itemText(1), "FEB (closed)");
    pick(frame->sComboBox1, QStringLiteral("2021"));
    EXPECT_EQ(frame->sComboBox2->itemText(1), "FEB");
    pick(frame->sComboBox1, QStringLiteral("2022"));
    pick(frame->sComboBox2, QStringLiteral("FEB (closed)"));
    EXPECT_EQ(frame->s1, "2022-02-01");

    // "Close / reopen" opens on the office, year and month chosen here.
    QString office, year, month;
    // The zero-delay timer fires once the close window's modal loop is running. It reads that
    // window's choices and closes it, so the click below can return.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TMonthClose_forms*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        office = w->sComboBox3->currentText();
        year = w->sComboBox1->currentText();
        month = w->sComboBox2->currentText();
        w->close();
    });
    click(frame->sButton2);
    EXPECT_EQ(office, "Market Office");
    EXPECT_EQ(year, "2022");
    EXPECT_EQ(month, "February");
}

// Office 2 has daily rows of 300 and 60 in March 2022, so the question names 360.00 and "MARCH
// 2022". Its "Monthly" row of 40 becomes 5000 under user 51, and the daily rows keep user 21. The
// total is 5000 + 300 + 60 = 5360.00, and office 7's row is left alone.
TEST_F(AllOffices, SavedRowsBelongToThePickedOfficeAndCarryTheCentralUser) {
    // a daily row on the first of the month stays as it is when the "Monthly" row changes
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('Parking', 300, 2, 21, '2022-03-01'), ('Monthly', 40, 2, 21, "
              "'2022-03-01'), ('Parking', 60, 2, 21, '2022-03-31'), ('Monthly', 5, 7, 51, "
              "'2022-03-01')");
    frame = openFrame();
    NotifierCapture messages; // answers Yes
    MonthlyDriver driver([](TMonthlyColl_forms& w) { typeAndSave(w, "5000"); });

    goOfficeMonth(QStringLiteral("Market Office"), QStringLiteral("2022"), QStringLiteral("MAR"));
    // the office records its days too: asked first, naming the month's daily total
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Question);
    EXPECT_TRUE(messages.messages()[0].text.contains("360.00"))
        << messages.messages()[0].text.toStdString();
    EXPECT_TRUE(messages.messages()[0].text.contains("MARCH 2022"));
    EXPECT_EQ(driver.opStat, "update");
    EXPECT_EQ(driver.shownAmount, "40.00");
    EXPECT_EQ(db().rows("SELECT coll_descrip, officeid::text, amounts::text, end_userid::text "
                        "FROM op_collection ORDER BY officeid, coll_descrip, dates"),
              (pgtest::Rows{{"Monthly", "2", "5000.00", "51"},
                            {"Parking", "2", "300.00", "21"},
                            {"Parking", "2", "60.00", "21"},
                            {"Monthly", "7", "5.00", "51"}}));
    EXPECT_EQ(total("2", "2022-03-01"), "5360.00");
    // Only one op_transation row exists at this point, so the scalar reads that row's user: the
    // central one, not the office's.
    EXPECT_EQ(db().scalar("SELECT end_userid::text FROM op_transation"), Central5);

    // a month without a "Monthly" row of the office: inserted for the picked office
    pick(frame->sComboBox2, QStringLiteral("APR"));
    click(frame->sButton1);
    // April has no daily rows, so no second question is asked and the count stays at one.
    EXPECT_EQ(messages.messages().size(), 1u) << "no daily rows in April, nothing to ask";
    EXPECT_EQ(driver.opStat, "save");
    EXPECT_EQ(db().rows("SELECT officeid::text, amounts::text, end_userid::text FROM "
                        "op_collection WHERE dates = '2022-04-01'"),
              (pgtest::Rows{{"2", "5000.00", "51"}}));
    EXPECT_EQ(total("2", "2022-04-01"), "5000.00");
    // The new row and its total go to office 2; office 5, the logged-in office, gets no total.
    EXPECT_EQ(total("5", "2022-04-01"), "none");
    // the year table follows the picked office
    EXPECT_EQ(frame->sDBGrid2->model()->index(0, 4).data().toString(), "5,000.00"); // APR
}

// With the answer set to No, the 800 is not stored. Only the seeded daily row remains, no total is
// made, and the window stays open; the question shows 1234 with a thousands separator.
TEST_F(AllOffices, NoToTheDoubleCountQuestionSavesNothingAndKeepsTheWindow) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('Parking', 1234, 2, 21, '2022-05-09')");
    frame = openFrame();
    NotifierCapture messages;
    messages.setAnswer(false);
    MonthlyDriver driver([](TMonthlyColl_forms& w) { typeAndSave(w, "800"); });
    goOfficeMonth(QStringLiteral("Market Office"), QStringLiteral("2022"), QStringLiteral("MAY"));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.contains("1,234.00"));
    EXPECT_TRUE(driver.stayedOpen);
    EXPECT_EQ(collectionCount(), "1");
    EXPECT_EQ(total("2", "2022-05-01"), "none");
}

} // namespace
