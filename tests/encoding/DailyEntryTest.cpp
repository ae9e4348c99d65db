/*
 * Drives the collections frame and its daily pop-up the way a clerk does. Each test loads a day
 * through the type box, date box and GO, clicks a category row to open Daily_opForms, then types
 * and saves or deletes with Enter or the buttons. It checks the op_collection rows and the
 * office's "Total Collection" row in op_transation that every change rolls up. Each test gets a
 * fresh frame after the base SetUp has emptied the tables, logged in Clerk4 of office 4 and
 * created the pop-up. NotifierCapture records the messages shown and gives the answer to any
 * question.
 */
#include "EncodingFixture.h"

#include "data/DbError.h"

#include <QHeaderView>

using namespace enctest;

namespace {

class DailyEntry : public EncodingTest {
protected:
    // The base SetUp must run first, because the frame is built on DataCon and reads the office of
    // the login it makes.
    void SetUp() override {
        EncodingTest::SetUp();
        frame = openFrame();
    }
    // The frame goes first, while Daily_opForms and the connection it was built on still exist;
    // the base TearDown deletes the pop-up and clears the login.
    void TearDown() override {
        frame.reset();
        EncodingTest::TearDown();
    }

    // Clicks the category and types into the pop-up's amount box.
    void enter(const QString& category, const QString& keys) {
        // The pop-up is reused between clicks and may show the category's stored amount, such as
        // "150.00". Selecting all and pressing Backspace clears it, so the typed keys replace the
        // amount instead of adding to it.
        clickCategory(*frame, category);
        ASSERT_TRUE(Daily_opForms->isVisible());
        Daily_opForms->sEdit1->selectAll();
        QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Backspace);
        QTest::keyClicks(Daily_opForms->sEdit1, keys);
    }

    // Reads the database clock, not the test machine's, so a window around a save can be compared
    // with date_encode and localtimestamp on one clock.
    static std::string serverTime() { return db().scalar("SELECT localtimestamp::text"); }

    std::unique_ptr<TCollections_Frames> frame;
};

TEST_F(DailyEntry, GoListsEveryCategoryWithTheDaysTotalAndTheDateBoxTakesAnotherDay) {
    // The rows on the 16th and of office 2 on the 17th must not appear. In the list below, LIGHT
    // stays empty although office 2 has 9 on that day.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 150.5, 4, 41, '2024-05-17'),"
              "('LIGHT', 70, 4, 41, '2024-05-16'), ('LIGHT', 9, 2, 21, '2024-05-17')");
    loadDay(*frame, QStringLiteral("05/17/2024"));

    // categoryRows sorts the rows, so this checks which rows appear, not their order. Parking
    // belongs to office 2 and must not be listed.
    EXPECT_EQ(categoryRows(frame->sDBGrid1),
              (QStringList{"LIGHT=", "TABLES=150.50", "Vendor's Fee="}));
    EXPECT_EQ(frame->sDBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "Category");
    EXPECT_EQ(frame->sDBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "Amount");
    EXPECT_EQ(frame->sDBGrid1->columnWidth(0), 201);
    EXPECT_EQ(frame->sDBGrid1->columnWidth(1), 101);
    EXPECT_EQ(frame->loadedDay(), "2024-05-17");
    // GO hands the keyboard to the list, on its first row
    EXPECT_TRUE(frame->sDBGrid1->hasFocus());
    EXPECT_EQ(frame->sDBGrid1->currentIndex().row(), 0);

    // The date box takes another day at once: typed, with Enter for GO.
    EXPECT_FALSE(frame->sDateEdit1->isReadOnly());
    frame->sDateEdit1->setFocus();
    frame->sDateEdit1->selectAll();
    // The date is typed without slashes, as loadDay does.
    QTest::keyClicks(frame->sDateEdit1, QStringLiteral("05162024"));
    QTest::keyClick(frame->sDateEdit1, Qt::Key_Return);
    EXPECT_EQ(frame->loadedDay(), "2024-05-16");
    EXPECT_EQ(categoryRows(frame->sDBGrid1),
              (QStringList{"LIGHT=70.00", "TABLES=", "Vendor's Fee="}));

    // "Daily" again empties the date box and the list.
    pick(frame->sComboBox1, QStringLiteral("Daily"));
    EXPECT_EQ(frame->sDateEdit1->displayText(), TCollections_Frames::emptyDateText());
    EXPECT_EQ(frame->sDBGrid1->model(), nullptr);
}

TEST_F(DailyEntry, GoAndCategoryClicksDoNothingUntilADayIsLoaded) {
    // Before any day is loaded the grid has no model, so clicking where the first row would be
    // must not open the pop-up.
    QTest::mouseClick(frame->sDBGrid1->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(Daily_opForms->isVisible());

    click(frame->sButton1); // no type chosen
    EXPECT_EQ(frame->sDBGrid1->model(), nullptr);

    pick(frame->sComboBox1, QStringLiteral("Daily"));
    EXPECT_TRUE(frame->sDateEdit1->isVisible());
    EXPECT_FALSE(frame->sComboBox2->isVisible());
    EXPECT_FALSE(frame->sLabel1->isVisible());
    click(frame->sButton1); // empty date
    EXPECT_EQ(frame->sDBGrid1->model(), nullptr);

    frame->sDateEdit1->setCursorPosition(0);
    // Only month and day are typed, so the year part of the mask stays empty.
    QTest::keyClicks(frame->sDateEdit1, "0517"); // a partly typed date is no date
    click(frame->sButton1);
    EXPECT_EQ(frame->sDBGrid1->model(), nullptr);
    EXPECT_FALSE(frame->sDateEdit1->isReadOnly());
}

TEST_F(DailyEntry, EnterOnAnEmptyCategoryInsertsOneRowAndRollsUpTheMonth) {
    // The name carries a quote: every value travels as a bound parameter.
    loadDay(*frame, QStringLiteral("05/17/2024"));
    const std::string before = serverTime();
    enter(QStringLiteral("Vendor's Fee"), QStringLiteral("1500"));
    // The size of the borderless strip the first click turns the window into.
    EXPECT_EQ(Daily_opForms->width(), 316);
    EXPECT_EQ(Daily_opForms->height(), 56);
    QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Return);

    // The bound timestamp and localtimestamp together prove that date_encode was set by the server
    // during this save.
    const auto rows = db().rows(
        "SELECT coll_descrip, amounts::text, officeid::text, end_userid::text, dates::text, "
        "(date_encode BETWEEN $1 AND localtimestamp)::text FROM op_collection",
        {before});
    EXPECT_EQ(rows, (pgtest::Rows{{"Vendor's Fee", "1500.00", "4", "41", "2024-05-17", "true"}}));
    EXPECT_FALSE(Daily_opForms->isVisible());
    EXPECT_TRUE(Daily_opForms->amount_op.isEmpty());
    // The grid shows thousands separators ("1,500.00"), while the database text has none
    // ("1500.00").
    EXPECT_EQ(categoryRows(frame->sDBGrid1),
              (QStringList{"LIGHT=", "TABLES=", "Vendor's Fee=1,500.00"}));
    EXPECT_EQ(total("4", "2024-05-01"), "1500.00");
    // the year table follows without any action of the frame
    const QAbstractItemModel* year = frame->sDBGrid2->model();
    ASSERT_EQ(year->rowCount(), 1);
    EXPECT_EQ(year->index(0, 5).data().toString(), "1,500.00"); // MAY
}

TEST_F(DailyEntry, ChangingAnAmountUpdatesTheDaysRowsAndTheMonthTotal) {
    // The June 1 and April 30 rows lie just outside May, and the LIGHT row of office 2 is on the
    // same day. None of them may enter the May total checked below.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 150, 4, 21, '2024-05-17'),"
              "('TABLES', 30, 4, 21, '2024-05-31'), ('Monthly', 1000, 4, 21, '2024-05-01'),"
              "('LIGHT', 8, 4, 21, '2024-06-01'), ('LIGHT', 4, 4, 21, '2024-04-30'),"
              "('LIGHT', 2, 2, 21, '2024-05-17')");
    loadDay(*frame, QStringLiteral("05/17/2024"));

    enter(QStringLiteral("LIGHT"), QStringLiteral("20"));
    QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Return);
    // 150 + 30 + 1000 + 20: the month's rows of office 4, "Monthly" included
    EXPECT_EQ(total("4", "2024-05-01"), "1200.00");
    // the refreshed list stays on the category just entered
    EXPECT_EQ(frame->sDBGrid1->currentIndex().siblingAtColumn(0).data().toString(), "LIGHT");
    // scalar assumes the save left exactly one op_transation row. Its id is kept to prove that the
    // next save updates this row.
    const std::string id = db().scalar("SELECT op_transationid::text FROM op_transation");

    clickCategory(*frame, "TABLES");
    EXPECT_EQ(Daily_opForms->sEdit1->text(), "150.00");
    Daily_opForms->sEdit1->selectAll();
    QTest::keyClicks(Daily_opForms->sEdit1, "75");
    const std::string before = serverTime();
    click(Daily_opForms->sSpeedButton1);

    EXPECT_FALSE(Daily_opForms->isVisible());
    EXPECT_EQ(db().rows("SELECT amounts::text, end_userid::text, "
                        "(date_encode BETWEEN $1 AND localtimestamp)::text FROM op_collection "
                        "WHERE coll_descrip = 'TABLES' AND dates = '2024-05-17'",
                        {before}),
              (pgtest::Rows{{"75.00", "41", "true"}}));
    // Six inserted rows plus LIGHT: changing TABLES updated its row in place.
    EXPECT_EQ(collectionCount(), "7");
    // 1200 - 150 + 75 = 1125.
    EXPECT_EQ(total("4", "2024-05-01"), "1125.00");
    // the second save updated the month's row; it did not add one
    EXPECT_EQ(db().rows("SELECT op_transationid::text, end_userid::text, dates::text, "
                        "op_expensesid::text FROM op_transation"),
              (pgtest::Rows{{id, "41", "2024-05-01", "1"}}));
    EXPECT_EQ(categoryRows(frame->sDBGrid1),
              (QStringList{"LIGHT=20.00", "TABLES=75.00", "Vendor's Fee="}));
}

TEST_F(DailyEntry, DeleteRemovesTheDaysRowsOfTheCategoryAndRollsUpTheMonth) {
    // The inserted total 185 is 150 + 30 + 5, so it already agrees with the rows.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 150, 4, 41, '2024-05-17'),"
              "('TABLES', 30, 4, 41, '2024-05-18'), ('LIGHT', 5, 4, 41, '2024-05-17');"
              "INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
              "op_expensesid) VALUES ('Total Collection', 185, 4, 41, '2024-05-01', 1)");
    loadDay(*frame, QStringLiteral("05/17/2024"));
    NotifierCapture messages;

    // The bin asks first; No keeps the amount and the window.
    messages.setAnswer(false);
    clickCategory(*frame, "TABLES");
    click(Daily_opForms->sSpeedButton2);
    // Exactly one question is asked, and with No nothing more follows.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text,
              "Remove the amount of TABLES (150.00) for Friday, 17 May 2024?");
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Question);
    EXPECT_TRUE(Daily_opForms->isVisible());
    EXPECT_EQ(Daily_opForms->amount_op, "150.00");
    EXPECT_EQ(collectionCount(), "3");

    messages.setAnswer(true);
    click(Daily_opForms->sSpeedButton2);

    EXPECT_FALSE(Daily_opForms->isVisible());
    EXPECT_EQ(db().rows("SELECT coll_descrip, dates::text FROM op_collection ORDER BY 1"),
              (pgtest::Rows{{"LIGHT", "2024-05-17"}, {"TABLES", "2024-05-18"}}));
    // Only the TABLES row of the 17th goes, leaving 30 + 5 = 35.
    EXPECT_EQ(total("4", "2024-05-01"), "35.00");
    EXPECT_EQ(categoryRows(frame->sDBGrid1),
              (QStringList{"LIGHT=5.00", "TABLES=", "Vendor's Fee="}));

    // The month's last collections go: the total holds 0.
    clickCategory(*frame, "LIGHT");
    click(Daily_opForms->sSpeedButton2);
    // 35 - 5 = 30, leaving only TABLES on the 18th.
    EXPECT_EQ(total("4", "2024-05-01"), "30.00");
    loadDay(*frame, QStringLiteral("05/18/2024"));
    clickCategory(*frame, "TABLES");
    click(Daily_opForms->sSpeedButton2);
    EXPECT_EQ(collectionCount(), "0");
    EXPECT_EQ(total("4", "2024-05-01"), "0.00");
}

// With a day loaded, these are the cases where the pop-up must neither write nor roll up.
TEST_F(DailyEntry, GuardsOfTheDailyWindow) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 100, 4, 41, '2024-05-17')");
    loadDay(*frame, QStringLiteral("05/17/2024"));

    // delete on a category without an amount: nothing happens, the window stays
    clickCategory(*frame, "LIGHT");
    click(Daily_opForms->sSpeedButton2);
    EXPECT_TRUE(Daily_opForms->isVisible());
    // the save button with an empty box: nothing happens either
    click(Daily_opForms->sSpeedButton1);
    EXPECT_TRUE(Daily_opForms->isVisible());
    // Enter with an empty box only closes
    QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Return);
    EXPECT_FALSE(Daily_opForms->isVisible());
    EXPECT_EQ(collectionCount(), "1");
    // Nothing was saved and the inserted row has no total, so none is created.
    EXPECT_EQ(total("4", "2024-05-01"), "none");

    // Leaving the pop-up by a click elsewhere closes it and forgets the amount.
    clickCategory(*frame, "TABLES");
    EXPECT_EQ(Daily_opForms->amount_op, "100.00");
    // The click lands at sLabel2's center through the frame's window, outside the pop-up.
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                      frame->sLabel2->mapTo(frame.get(), frame->sLabel2->rect().center()));
    EXPECT_FALSE(Daily_opForms->isVisible());
    EXPECT_TRUE(Daily_opForms->amount_op.isEmpty());
}

TEST_F(DailyEntry, TheFirstClickTurnsTheWindowIntoABorderlessStrip) {
    loadDay(*frame, QStringLiteral("05/17/2024"));
    ASSERT_TRUE(Daily_opForms->hasBorder());
    // Before its first category click the window is still the bordered window created at program
    // start.
    EXPECT_EQ(Daily_opForms->size(), QSize(320, 84));
    clickCategory(*frame, "TABLES");
    EXPECT_FALSE(Daily_opForms->hasBorder());
    EXPECT_TRUE(Daily_opForms->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(Daily_opForms->size(), QSize(316, 56));
    // it says what it saves: the category and the day
    EXPECT_EQ(Daily_opForms->sCaption->text(), "TABLES \u2014 Friday, 17 May 2024");
    // Closing and reopening for another category keeps the strip's size and renames the caption.
    Daily_opForms->close();
    clickCategory(*frame, "LIGHT");
    EXPECT_EQ(Daily_opForms->size(), QSize(316, 56));
    EXPECT_EQ(Daily_opForms->sCaption->text(), "LIGHT \u2014 Friday, 17 May 2024");
}

TEST_F(DailyEntry, AnAmountThatIsNotANumberIsRefusedAndTheWindowKeepsIt) {
    loadDay(*frame, QStringLiteral("05/17/2024"));
    NotifierCapture messages;
    // A lone "." is refused, and nothing reaches the database.
    enter(QStringLiteral("TABLES"), QStringLiteral("."));
    QTest::keyClick(Daily_opForms->sEdit1, Qt::Key_Return);

    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(messages.messages()[0].text.contains("not an amount"));
    EXPECT_TRUE(Daily_opForms->isVisible());
    EXPECT_EQ(Daily_opForms->sEdit1->text(), ".");
    EXPECT_EQ(collectionCount(), "0");
    EXPECT_EQ(total("4", "2024-05-01"), "none");
}

// A save or a delete and its roll-up land together or not at all.
TEST_F(DailyEntry, AFailingRollUpLeavesTheSaveOrDeleteUndone) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 100, 4, 41, '2024-05-17')");
    loadDay(*frame, QStringLiteral("05/17/2024"));
    // From here on, every insert or update of op_transation raises an error, so every roll-up
    // fails.
    refuseRollUps();
    NotifierCapture messages;

    // The clerk is told in plain words, and keeps the window with what was typed.
    enter(QStringLiteral("LIGHT"), QStringLiteral("25"));
    // Calling the slot directly under EXPECT_NO_THROW checks that the failure is caught inside the
    // window rather than thrown to the caller.
    EXPECT_NO_THROW(Daily_opForms->sSpeedButton1Click());
    EXPECT_TRUE(Daily_opForms->isVisible());
    EXPECT_EQ(Daily_opForms->sEdit1->text(), "25");
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.startsWith("The amount could not be saved"));
    // The database's own error text is kept from the clerk.
    EXPECT_FALSE(messages.messages()[0].text.contains("roll-up refused"));
    Daily_opForms->close();

    clickCategory(*frame, "TABLES");
    Daily_opForms->sEdit1->selectAll();
    QTest::keyClicks(Daily_opForms->sEdit1, "90");
    EXPECT_NO_THROW(Daily_opForms->sSpeedButton1Click());
    EXPECT_EQ(Daily_opForms->sEdit1->text(), "90");
    // The delete fails the same way: the window stays open and still holds the stored amount, not
    // the typed 90.
    EXPECT_NO_THROW(Daily_opForms->sSpeedButton2Click());
    EXPECT_TRUE(Daily_opForms->isVisible());
    EXPECT_EQ(Daily_opForms->amount_op, "100.00");

    // Neither the LIGHT insert nor the TABLES change to 90 nor the delete survived, because each
    // row change failed together with its refused roll-up.
    EXPECT_EQ(db().rows("SELECT coll_descrip, amounts::text FROM op_collection"),
              (pgtest::Rows{{"TABLES", "100.00"}}));
    EXPECT_EQ(total("4", "2024-05-01"), "none");
}

} // namespace
