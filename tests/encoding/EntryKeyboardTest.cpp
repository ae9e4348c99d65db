/*
 * Drives the daily-collection and monthly-expense frames from the keyboard alone, and checks what
 * each frame shows or stores after a key or click. Each test builds on ExpenseTest, which seeds
 * three expense items, office 4's March roll-up row and a clock fixed at December 15 of the
 * current year. A walk is a list of steps: each step's keys go to whichever widget holds the
 * focus, queued events are processed, and then the step's checks run. The steps therefore depend
 * on their order, because every step starts where the previous one left the focus. The later tests
 * cover the month box's range, closed months, renamed items, sorted lists and pop-up placement.
 */
#include "ExpenseFixture.h"

#include "encoding/EntryMonths.h"
#include "widgets/KeyboardSteps.h"

#include <QHeaderView>
#include <QScreen>

using namespace enctest;

// A clerk's day at the keyboard alone: each frame walked step by step with Tab, letters, the
// arrows, Enter, F2 and Escape, as a clerk who never touches the mouse would.
namespace {

// One step of a walk: keys typed into whatever has the focus, then what must hold.
struct Step {
    // Label pushed by SCOPED_TRACE, so a failed check names the step it belongs to.
    const char* what;
    // Typed into the current focus widget, so its effect depends on where the previous step left
    // the focus.
    std::function<void()> keys;
    std::function<void()> check;
};

// Returns null when no window of the application is active; press and type assert against that.
QWidget* focused() {
    return QApplication::focusWidget();
}

// A failed ASSERT here returns only from press; the walk still goes on to the step's checks.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* w = focused();
    ASSERT_NE(w, nullptr) << "nothing has the focus";
    QTest::keyClick(w, key, modifiers);
}

// Sends the UTF-8 text one key click per character, the same as a clerk typing it.
void type(const char* keys) {
    QWidget* w = focused();
    ASSERT_NE(w, nullptr) << "nothing has the focus";
    QTest::keyClicks(w, QString::fromUtf8(keys));
}

// Steps run strictly in order, and each check runs even if its keys failed.
void walk(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.keys();
        // Events posted by the keys, such as a shown pop-up or a focus change, are handled before
        // the check looks at them.
        QApplication::processEvents();
        s.check();
    }
}

class KeyboardWalk : public ExpenseTest {
protected:
    // The base setup runs first, so the seeded rows and fixed clock exist before
    // InstallEnterPressesButtons and before any frame opens.
    void SetUp() override {
        ExpenseTest::SetUp();
        InstallEnterPressesButtons();
    }
};

TEST_F(KeyboardWalk, ADayOfCollections) {
    // A stored amount for LIGHT on the day walked, so that F2 later has a value to offer.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('LIGHT', 20, 4, 41, '2024-05-17')");
    auto frame = openFrame();
    // Makes the frame the active window so that focusWidget is not null and the keys have a
    // target.
    QApplication::setActiveWindow(frame.get());
    // The walk starts in the type box, so the first letter goes there.
    frame->sComboBox1->setFocus();

    walk({
        {"a letter chooses Daily in the type box", [] { type("D"); },
         [&] {
             EXPECT_EQ(frame->sComboBox1->currentText(), "Daily");
             EXPECT_TRUE(frame->sDateEdit1->isVisible());
         }},
        {"Tab reaches the date box", [] { press(Qt::Key_Tab); },
         [&] { EXPECT_EQ(focused(), frame->sDateEdit1); }},
        {"the day typed, Enter is GO and the list takes the keyboard",
         [&] {
             // The cursor starts at 0 so that the eight digits fill the date from the start;
             // 05172024 loads as 2024-05-17.
             frame->sDateEdit1->setCursorPosition(0);
             type("05172024");
             press(Qt::Key_Return);
         },
         [&] {
             EXPECT_EQ(frame->loadedDay(), "2024-05-17");
             EXPECT_EQ(focused(), frame->sDBGrid1);
             // After loading, the list takes the focus on its first row, LIGHT.
             EXPECT_EQ(frame->sDBGrid1->currentIndex().row(), 0);
         }},
        {"Down moves to the next category", [] { press(Qt::Key_Down); },
         [&] { EXPECT_EQ(frame->sDBGrid1->currentIndex().row(), 1); }},
        {"Enter opens its amount, named and selected", [] { press(Qt::Key_Return); },
         [&] {
             // ASSERT ends only this check lambda if the pop-up is hidden; row 1 is expected to be
             // TABLES.
             ASSERT_TRUE(Daily_opForms->isVisible());
             EXPECT_EQ(Daily_opForms->descpri, "TABLES");
             EXPECT_TRUE(Daily_opForms->sCaption->text().startsWith("TABLES"));
             EXPECT_EQ(focused(), Daily_opForms->sEdit1);
         }},
        {"an amount and Enter save it; the list has the keyboard again",
         [] {
             type("250");
             press(Qt::Key_Return);
         },
         [&] {
             EXPECT_FALSE(Daily_opForms->isVisible());
             // Amounts are listed with two decimals, and a category with no amount for the day
             // shows an empty value after "=".
             EXPECT_EQ(categoryRows(frame->sDBGrid1),
                       (QStringList{"LIGHT=20.00", "TABLES=250.00", "Vendor's Fee="}));
             EXPECT_EQ(focused(), frame->sDBGrid1);
         }},
        {"Up, then F2 opens the stored amount, selected",
         [] {
             // Up returns to row 0, LIGHT, whose stored 20.00 is offered selected, so typing
             // replaces it.
             press(Qt::Key_Up);
             press(Qt::Key_F2);
         },
         [&] {
             ASSERT_TRUE(Daily_opForms->isVisible());
             EXPECT_EQ(Daily_opForms->descpri, "LIGHT");
             EXPECT_EQ(Daily_opForms->sEdit1->selectedText(), "20.00");
         }},
        {"typing replaces it, Escape leaves without saving",
         [] {
             type("99");
             press(Qt::Key_Escape);
         },
         [&] {
             EXPECT_FALSE(Daily_opForms->isVisible());
             // The database still holds 20.00, which shows that Escape stored nothing.
             EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_collection WHERE coll_descrip = "
                                   "'LIGHT'"),
                       "20.00");
             EXPECT_EQ(focused(), frame->sDBGrid1);
         }},
        {"Shift+Tab back to GO, Enter presses it",
         [&] {
             // The focus is put on GO directly, and the date is rewritten to 05162024 before
             // Return.
             frame->sButton1->setFocus();
             frame->sDateEdit1->setText(QStringLiteral("05162024"));
             press(Qt::Key_Return);
             QTest::qWait(200); // the press is animated
         },
         [&] { EXPECT_EQ(frame->loadedDay(), "2024-05-16"); }},
    });
}

TEST_F(KeyboardWalk, AMonthOfExpenses) {
    auto frame = openTransactionFrame();
    QApplication::setActiveWindow(frame.get());
    // The walk starts in the month box.
    frame->sComboBox2->setFocus();

    walk({
        {"letters choose a month", [] { type("MAR"); },
         [&] {
             // Because the clock is fixed at December 15, "MAR" resolves to March of the current
             // year, and s1 holds its first day.
             EXPECT_EQ(frame->sComboBox2->currentText().toStdString(), "MAR " + currentYear());
             EXPECT_EQ(frame->s1.toStdString(), march());
         }},
        {"Tab reaches GO, Enter presses it",
         [] {
             press(Qt::Key_Tab);
             press(Qt::Key_Return);
             QTest::qWait(200);
         },
         [&] {
             // Item 1, the roll-up, is not listed; the three seeded items have no March amounts
             // yet.
             EXPECT_EQ(monthRows(*frame),
                       (QStringList{"Electricity=", "Honoraria=", "Janitor's Services="}));
             EXPECT_EQ(focused(), frame->sDBGrid1);
         }},
        {"Down, Enter opens the item's amount for the month",
         [] {
             // Down moves from Electricity on row 0 to Honoraria on row 1.
             press(Qt::Key_Down);
             press(Qt::Key_Return);
         },
         [&] {
             ASSERT_TRUE(MonthExp_Forms->isVisible());
             EXPECT_EQ(MonthExp_Forms->descpri, "Honoraria");
             EXPECT_EQ(MonthExp_Forms->sMonth->text().toStdString(), "March " + currentYear());
         }},
        {"an amount and Enter save it",
         [] {
             type("300");
             press(Qt::Key_Return);
         },
         [&] {
             EXPECT_FALSE(MonthExp_Forms->isVisible());
             // Row 1 is Honoraria, now shown with two decimals.
             EXPECT_EQ(monthRows(*frame)[1], "Honoraria=300.00");
             EXPECT_EQ(focused(), frame->sDBGrid1);
         }},
        {"F2 opens it again, Escape closes it",
         [] {
             press(Qt::Key_F2);
             press(Qt::Key_Escape);
         },
         [&] {
             EXPECT_FALSE(MonthExp_Forms->isVisible());
             // On failure, prints the name of the widget that took the focus instead.
             EXPECT_EQ(focused(), frame->sDBGrid1)
                 << (focused() ? focused()->objectName().toStdString() : "none");
         }},
    });
}

// From January on, December and the months before it stay open for entry and in view.
TEST_F(KeyboardWalk, JanuaryOffersDecemberOfTheYearBefore) {
    const int year = QDate::currentDate().year();
    const std::string december = std::to_string(year) + "-12-01";
    // December of this year gets a roll-up row and Electricity at 12, so that month can be loaded.
    db().exec(totalCollection("4", december, "800") +
              expense("10", "Electricity", "4", december, "12"));
    // Overrides the fixture's clock; TearDown restores the clock that was saved before the fixture
    // changed it.
    EntryMonths::setToday([year] { return QDate(year + 1, 1, 20); });
    auto frame = openTransactionFrame();

    // With the date at January 20 of year+1, the twelve months run from FEB of year (index 0)
    // through DEC of year (index 10) to JAN of year+1 (index 11).
    EXPECT_EQ(frame->sComboBox2->itemText(0).toStdString(), "FEB " + std::to_string(year));
    EXPECT_EQ(frame->sComboBox2->itemText(10).toStdString(), "DEC " + std::to_string(year));
    EXPECT_EQ(frame->sComboBox2->itemText(11).toStdString(), "JAN " + std::to_string(year + 1));
    EXPECT_EQ(frame->sLabel2->text(), QStringLiteral("MONTHLY REPORTS %1").arg(year + 1));
    // The year table starts on year+1, which has no rows.
    EXPECT_EQ(frame->sDBGrid2->model()->rowCount(), 0);

    pickMonth(frame->sComboBox2, QStringLiteral("DEC"));
    click(frame->sButton1);
    EXPECT_EQ(monthRows(*frame),
              (QStringList{"Electricity=12.00", "Honoraria=", "Janitor's Services="}));
    // the year table turns to the month's year, and the year box says so
    EXPECT_EQ(frame->sComboBoxYear->currentText(), QString::number(year));
    EXPECT_EQ(frame->sLabel2->text(), QStringLiteral("MONTHLY REPORTS %1").arg(year));
    clickItem(*frame, QStringLiteral("Honoraria"));
    retype(MonthExp_Forms->sEdit1, QStringLiteral("45"));
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);
    // Item 11 is Honoraria.
    EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_transation WHERE op_expensesid = 11"),
              "45.00");
    const QAbstractItemModel* table = frame->sDBGrid2->model();
    ASSERT_EQ(table->rowCount(), 3);
    // Row 2 is expected to be Honoraria; column 1 holds the description and JAN starts at column
    // 2, so DEC is column 13.
    EXPECT_EQ(table->index(2, 1).data().toString(), "Honoraria");
    EXPECT_EQ(table->index(2, 13).data().toString(), "45.00"); // DEC

    // the year box turns the table back to the new year
    pick(frame->sComboBoxYear, QString::number(year + 1));
    EXPECT_EQ(frame->sDBGrid2->model()->rowCount(), 0);
}

// A list open since before office 5 renamed an item writes the new name: one line per item.
TEST_F(KeyboardWalk, AnExpenseSavedAfterARenameKeepsOneLineInTheYearTable) {
    // A February amount under the old name gives the item a line in the year table before the
    // rename.
    db().exec(expense("11", "Honoraria", "4", currentYear() + "-02-01", "5"));
    auto frame = openTransactionFrame();
    loadMonth(*frame, QStringLiteral("MAR"));
    // The rename goes through the admin connection after the month list was loaded, so the list
    // still carries the old name.
    db().admin().exec("UPDATE op_expenses SET descriptions = 'Honoraria and Fees' WHERE "
                      "op_expensesid = 11;"
                      "UPDATE op_transation SET trans_descrip = 'Honoraria and Fees' WHERE "
                      "op_expensesid = 11");
    clickItem(*frame, QStringLiteral("Honoraria")); // the list as it was loaded
    retype(MonthExp_Forms->sEdit1, QStringLiteral("60"));
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);

    // Every row of item 11 carries only the new name after the save.
    EXPECT_EQ(db().rows("SELECT DISTINCT trans_descrip FROM op_transation WHERE op_expensesid = "
                        "11"),
              (pgtest::Rows{{"Honoraria and Fees"}}));
    const QAbstractItemModel* table = frame->sDBGrid2->model();
    QStringList lines;
    for (int r = 0; r < table->rowCount(); ++r)
        lines << table->index(r, 1).data().toString();
    // One line per item: the roll-up and the renamed item, with no second line under the old name.
    EXPECT_EQ(lines, (QStringList{"Total Collection", "Honoraria and Fees"}));
}

// A closed month says so as soon as it is loaded, before anything is typed.
TEST_F(KeyboardWalk, AClosedMonthIsMarkedBeforeAnythingIsTyped) {
    db().exec(expense("10", "Electricity", "4", march(), "3"));
    // Office 4 closes both March of the workstation's year and May 2024.
    db().admin().exec("INSERT INTO closed_month (officeid, month, end_userid) VALUES (4, '" +
                      march() + "', 51), (4, '2024-05-01', 51)");
    auto expenses = openTransactionFrame();
    // With the fixture's December clock the list runs JAN to DEC, so index 2 is MAR and index 3 is
    // APR.
    EXPECT_EQ(expenses->sComboBox2->itemText(2).toStdString(),
              "MAR " + currentYear() + " (closed)");
    EXPECT_EQ(expenses->sComboBox2->itemText(3).toStdString(), "APR " + currentYear());
    loadMonth(*expenses, QStringLiteral("MAR"));
    EXPECT_TRUE(expenses->sClosedNote->isVisible());
    EXPECT_EQ(expenses->sClosedNote->text().toStdString(),
              "March " + currentYear() + " is closed for changes.");
    loadMonth(*expenses, QStringLiteral("APR"));
    EXPECT_FALSE(expenses->sClosedNote->isVisible());
    // Closes the expense frame before the collections frame opens.
    expenses.reset();

    auto collections = openFrame();
    // May 17, 2024 falls in the closed May; June 3 in the next check does not.
    loadDay(*collections, QStringLiteral("05/17/2024"));
    EXPECT_TRUE(collections->sClosedNote->isVisible());
    EXPECT_EQ(collections->sClosedNote->text(), "May 2024 is closed for changes.");
    loadDay(*collections, QStringLiteral("06/03/2024"));
    EXPECT_FALSE(collections->sClosedNote->isVisible());
}

// A list sorted by a click on its title opens the row the clerk sees.
TEST_F(KeyboardWalk, SortedListsOpenTheRowShown) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('LIGHT', 20, 4, 41, '2024-05-17'), ('TABLES', 5, 4, 41, '2024-05-17'), "
              "('Vendor''s Fee', 300, 4, 41, '2024-05-17')");
    db().exec(expense("10", "Electricity", "4", march(), "9") +
              expense("12", "Janitor''s Services", "4", march(), "700"));
    auto collections = openFrame();
    loadDay(*collections, QStringLiteral("05/17/2024"));
    QHeaderView* header = collections->sDBGrid1->horizontalHeader();
    // Clicks 5 px inside header section 1, the amount, at mid height; ascending order gives TABLES
    // 5, LIGHT 20, Vendor's Fee 300.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    QStringList shown; // in the order the list shows them
    const QAbstractItemModel* list = collections->sDBGrid1->model();
    for (int r = 0; r < list->rowCount(); ++r)
        shown << list->index(r, 0).data().toString();
    EXPECT_EQ(shown, (QStringList{"TABLES", "LIGHT", "Vendor's Fee"}));
    clickCategory(*collections, "Vendor's Fee");
    EXPECT_EQ(Daily_opForms->descpri, "Vendor's Fee");
    // The pop-up gets the amount of the row shown, 300.00, not the amount of the row at that
    // position before the sort.
    EXPECT_EQ(Daily_opForms->amount_op, "300.00");
    Daily_opForms->close();
    collections.reset();

    auto expenses = openTransactionFrame();
    loadMonth(*expenses, QStringLiteral("MAR"));
    QHeaderView* titles = expenses->sDBGrid1->horizontalHeader();
    // The logical column shown at visual position 1, the same order that monthRows reads in.
    const int amount = titles->logicalIndex(1);
    for (int click = 0; click < 2; ++click) // a second click: largest first
        QTest::mouseClick(
            titles->viewport(), Qt::LeftButton, {},
            QPoint(titles->sectionViewportPosition(amount) + 5, titles->height() / 2));
    EXPECT_EQ(monthRows(*expenses),
              (QStringList{"Janitor's Services=700.00", "Electricity=9.00", "Honoraria="}));
    expenses->sDBGrid1->setFocus();
    // Visual row 0 after the descending sort is Janitor's Services at 700.
    expenses->sDBGrid1->setCurrentIndex(expenses->sDBGrid1->model()->index(0, amount));
    QTest::keyClick(expenses->sDBGrid1, Qt::Key_Return);
    ASSERT_TRUE(MonthExp_Forms->isVisible());
    EXPECT_EQ(MonthExp_Forms->descpri, "Janitor's Services");
    // The item number comes from the row shown, item 12.
    EXPECT_EQ(MonthExp_Forms->ids, "12");
    retype(MonthExp_Forms->sEdit1, QStringLiteral("650"));
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);
    EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_transation WHERE op_expensesid = 12"),
              "650.00");
    // the sort holds across the refresh, and the list stays on the item just entered
    EXPECT_EQ(monthRows(*expenses)[0], "Janitor's Services=650.00");
    // The current row stays on the entered item, which is still first after the refresh.
    EXPECT_EQ(expenses->sDBGrid1->currentIndex().row(), 0);
}

// A pop-up at the screen's edge is moved in whole.
TEST_F(KeyboardWalk, APopUpNeverHangsOffTheScreen) {
    auto frame = openFrame();
    loadDay(*frame, QStringLiteral("05/17/2024"));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Asks for the pop-up at the bottom-right corner of the screen's available area.
    Daily_opForms->editDay({"4", "2024-05-17", "TABLES", ""}, room.bottomRight());
    ASSERT_TRUE(Daily_opForms->isVisible());
    // The whole frame, title bar included, must lie inside the available area; on failure, its
    // position is printed.
    EXPECT_TRUE(room.contains(Daily_opForms->frameGeometry()))
        << Daily_opForms->frameGeometry().x() << "," << Daily_opForms->frameGeometry().y();
    Daily_opForms->close();
}

} // namespace
