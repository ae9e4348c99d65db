/*
 * Drives the expense-items window as a user would, through clicks, keys and the grid, and checks
 * both the widgets and the rows stored in the database. The ExpensesWindow fixture logs in again
 * before each test, opens the window, and reads the grid's first column, the boxes' items and the
 * row buttons' state. Tests follow the window's two modes: adding under a chosen main group and
 * sub-group, and changing a loaded item. The last test opens the window from the main form's
 * ribbon.
 */
#include "LibraryFixture.h"
#include "support/GridClicks.h"

#include "library/ExpenseItemStore.h"
#include "library/Expenses_form.h"
#include "library/LibraryActions.h"
#include "widgets/DataGrid.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace libtest;

namespace {

// Main group 2 as the first box lists it; used both to pick it and to compare the box's current
// text.
const QString Maintenance = QStringLiteral("MAINTENANCE AND OTHER OPERATING EXPENSES");

class ExpensesWindow : public LibraryTest {
protected:
    // LibraryTest leaves account 41 logged in; switching to 51 matters because the fixture stored
    // the expense items with end_userid 51, and the add test expects the new row to end in " 51".
    void SetUp() override {
        LibraryTest::SetUp();
        logIn("51", "5");
    }

    // The QPointer is null once the window has freed itself, and deleting null does nothing; the
    // window goes before the base teardown flushes deferred deletes and clears the login.
    void TearDown() override {
        delete window.data();
        LibraryTest::TearDown();
    }

    // Also sets the global Expenses_forms, which the modal test expects to be the shown window;
    // making it active is the starting point for the activation round trip in the first test.
    TExpenses_forms& open() {
        window = new TExpenses_forms(*DataCon);
        Expenses_forms = window;
        window->show();
        QApplication::setActiveWindow(window);
        return *window;
    }

    // Column 0 in the model's own row order, not sorted, so the expected lists also check the
    // order the window lists items in.
    QStringList listed() const {
        QStringList names;
        const QAbstractItemModel* m = window->sDBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 0).data().toString();
        return names;
    }

    static QStringList items(const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    // Chooses from a box's drop-down list as a user does: open it, move to the item, Enter.
    static void pick(QComboBox* box, const QString& text) {
        // ASSERT here returns only from this helper, not from the calling test; the final check
        // proves the Enter key committed the row.
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        box->showPopup();
        QAbstractItemView* list = box->view();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_EQ(box->currentIndex(), row);
    }

    void clickRow(const QString& name) { pgtest::clickRow(window->sDBGrid1, name); }

    // Empties the box through key events rather than setText, so whatever the window does on each
    // text change runs as it would for a user.
    void retype(const QString& text) {
        window->sEdit1->selectAll();
        QTest::keyClick(window->sEdit1, Qt::Key_Backspace);
        QTest::keyClicks(window->sEdit1, text);
    }

    static void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The Change (sButton2) and Delete (sButton3) buttons must always agree; one flag then stands
    // for both.
    bool rowButtonsEnabled() const {
        EXPECT_EQ(window->sButton2->isEnabled(), window->sButton3->isEnabled());
        return window->sButton2->isEnabled();
    }

    QPointer<TExpenses_forms> window;
};

// The fixture keeps item 1 as its only pre-existing item, and it is not listed; only the three
// seeded items appear.
TEST_F(ExpensesWindow, OpensOnEveryItemButTheReservedOneWithBoxesThatIgnoreTyping) {
    open();
    EXPECT_EQ(listed(), (QStringList{"Electricity", "Honoraria", "Security Services"}));
    const QAbstractItemModel* m = window->sDBGrid1->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "EXPENSES");
    // Columns 1 to 4 carry data the user does not see; column 1 holds op_expensesid, as the next
    // check on row 0 (Electricity) shows.
    for (int c = 1; c <= 4; ++c)
        EXPECT_TRUE(window->sDBGrid1->isColumnHidden(c)) << c;
    EXPECT_EQ(m->index(0, 1).data().toString().toStdString(), itemId("Electricity"));
    EXPECT_EQ(items(window->sComboBox1),
              (QStringList{"PERSONAL SERVICES", Maintenance, "CAPITAL OUTLAY"}));
    // No main group is chosen at open, so the sub-group box starts with no items.
    EXPECT_EQ(window->sComboBox1->currentIndex(), -1);
    EXPECT_EQ(window->sComboBox2->count(), 0);
    EXPECT_FALSE(rowButtonsEnabled());
    EXPECT_EQ(window->sButton1->text(), "ADD");

    // typing picks nothing; the list keys do
    QTest::keyClicks(window->sComboBox1, "CAP");
    EXPECT_EQ(window->sComboBox1->currentIndex(), -1);
    // Down from index -1 moves to item 0, which sets mainid to "1" and fills the sub-groups of
    // main group 1.
    QTest::keyClick(window->sComboBox1, Qt::Key_Down);
    EXPECT_EQ(window->sComboBox1->currentText(), "PERSONAL SERVICES");
    EXPECT_EQ(window->mainid, "1");
    EXPECT_EQ(items(window->sComboBox2), (QStringList{"Salaries and Wages", "Other Compensation"}));
    EXPECT_TRUE(window->sComboBox2->isEnabled());
    QTest::keyClicks(window->sComboBox2, "O");
    EXPECT_EQ(window->sComboBox2->currentIndex(), -1);

    // a visit to another program keeps the choice
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(window);
    EXPECT_EQ(window->sComboBox1->currentText(), "PERSONAL SERVICES");
    EXPECT_EQ(window->sComboBox2->count(), 2);
}

TEST_F(ExpensesWindow, AddsAnItemUnderTheChosenSubGroupAndRefusesItAgain) {
    open();
    QTest::keyClicks(window->sEdit1, "Water");
    // With no main group chosen, the window refuses, states the reason and keeps the typed text.
    press(window->sButton1); // no main group yet
    EXPECT_EQ(listed().size(), 3);
    EXPECT_TRUE(window->sButton1->isEnabled());
    EXPECT_EQ(window->ReasonLabel->text(), "Choose a main group first.");
    EXPECT_EQ(window->sEdit1->text(), "Water");

    pick(window->sComboBox1, Maintenance);
    EXPECT_TRUE(window->ReasonLabel->text().isEmpty());
    pick(window->sComboBox2, "Utility Expenses");
    // Leading and trailing spaces are dropped: the stored and listed name is "Water".
    retype(" Water ");
    press(window->sButton1);
    EXPECT_EQ(listed(), (QStringList{"Electricity", "Honoraria", "Security Services", "Water"}));
    EXPECT_TRUE(window->sEdit1->text().isEmpty());
    EXPECT_TRUE(window->sButton1->isEnabled());
    const std::string sub = subGroupId("Utility Expenses");
    EXPECT_EQ(window->subid.toStdString(), sub);
    // The stored row joins main group 2, the chosen sub-group, the window's subid1 and the
    // logged-in user 51.
    EXPECT_EQ(db().scalar("SELECT main_docid || '/' || main1_docid || '/' || main2_docid || ' ' || "
                          "end_userid FROM op_expenses WHERE descriptions = 'Water'"),
              "2/" + sub + "/" + window->subid1.toStdString() + " 51");

    // After a successful add the box is empty, so this types "WATER"; the duplicate check ignores
    // letter case.
    QTest::keyClicks(window->sEdit1, "WATER");
    press(window->sButton1);
    EXPECT_TRUE(window->showsWarning());
    EXPECT_FALSE(window->sButton1->isEnabled());
    EXPECT_EQ(window->ReasonLabel->text(), "\"WATER\" is already in the list.");
    // Any further key clears the warning and enables ADD again.
    QTest::keyClick(window->sEdit1, Qt::Key_S);
    EXPECT_FALSE(window->showsWarning());
    EXPECT_TRUE(window->sButton1->isEnabled());
    // ILIKE counts every case variant, so 1 proves the second add stored nothing.
    EXPECT_EQ(count("op_expenses WHERE descriptions ILIKE 'water'"), "1");
}

TEST_F(ExpensesWindow, ChangeLoadsTheItemAndApplyRenamesItThenAddingResumes) {
    // One expense row names Electricity, which gives the rename question its counts of 1 row, 1
    // month, 1 office.
    db().exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
              "op_expensesid) SELECT 'Electricity', 80, 4, 41, '2024-02-01', op_expensesid FROM "
              "op_expenses WHERE descriptions = 'Electricity'");
    // Water goes in Electricity's sub-group, so renaming Electricity to "water" collides.
    ExpenseItemStore::addItem(
        *DataCon, {"Water", "2", QString::fromStdString(subGroupId("Utility Expenses")), "51"});
    open();
    // Change with no row chosen leaves the window in add mode.
    press(window->sButton2); // no row picked yet
    EXPECT_EQ(window->sButton1->text(), "ADD");

    clickRow("Electricity");
    EXPECT_TRUE(rowButtonsEnabled());
    press(window->sButton2);
    EXPECT_EQ(window->sButton1->text(), "Apply");
    // Change loads the item's groups and locks both boxes, so only the name can change.
    EXPECT_EQ(window->sComboBox1->currentText(), Maintenance);
    EXPECT_EQ(window->sComboBox2->currentText(), "Utility Expenses");
    EXPECT_FALSE(window->sComboBox1->isEnabled());
    EXPECT_FALSE(window->sComboBox2->isEnabled());
    EXPECT_EQ(window->sEdit1->text(), "Electricity");

    retype("water"); // taken in its sub-group
    press(window->sButton1);
    EXPECT_TRUE(window->showsWarning());
    EXPECT_EQ(window->sButton1->text(), "Apply");

    retype("Power");
    {
        // Presses Yes on the real question box 100 ms after it opens and records its text; leaving
        // the scope restores the previous question handler.
        AnswerInRealBox yes(QMessageBox::Yes);
        press(window->sButton1);
        EXPECT_EQ(yes.shown, "Rename Electricity to Power?\n1 expense row of 1 month in 1 office "
                             "keeps its amount and takes the new name.");
    }
    EXPECT_EQ(listed(), (QStringList{"Honoraria", "Power", "Security Services", "Water"}));
    // The rename also relabels the stored expense row.
    EXPECT_EQ(db().scalar("SELECT trans_descrip FROM op_transation"), "Power");
    // After Apply the window returns to add mode: boxes unlocked and cleared, name empty, no row
    // current.
    EXPECT_EQ(window->sButton1->text(), "ADD");
    EXPECT_TRUE(window->sComboBox1->isEnabled());
    EXPECT_TRUE(window->sComboBox2->isEnabled());
    EXPECT_EQ(window->sComboBox1->currentIndex(), -1);
    EXPECT_TRUE(window->sEdit1->text().isEmpty());
    EXPECT_FALSE(rowButtonsEnabled());
}

TEST_F(ExpensesWindow, DeleteWarnsForAnItemInUseAndAsksForTheOthers) {
    db().exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
              "op_expensesid) SELECT 'Honoraria', 80, 4, 41, '2024-02-01', op_expensesid FROM "
              "op_expenses WHERE descriptions = 'Honoraria'");
    open();
    // Records every message; setAnswer(false) answers No to each question.
    NotifierCapture messages;
    messages.setAnswer(false);
    clickRow("Honoraria");
    press(window->sButton3);
    // Honoraria has an expense row, so only a warning appears and no question is asked.
    EXPECT_EQ(messages.messages(),
              (std::vector<NotifierMessage>{
                  {"Unable to delete specific expense data!", "", MessageIcon::Warning}}));

    messages.clear();
    clickRow("Security Services");
    press(window->sButton3);
    EXPECT_EQ(messages.messages(),
              (std::vector<NotifierMessage>{
                  {"Delete the expense item \"Security Services\"?", "", MessageIcon::Question}}));
    // The question was answered No, so nothing is deleted.
    EXPECT_EQ(listed().size(), 3);

    messages.clear();
    messages.setAnswer(true);
    // Security Services is still the current row; this time the answer is Yes.
    press(window->sButton3);
    EXPECT_EQ(listed(), (QStringList{"Electricity", "Honoraria"}));
    // Security Services was seeded as a main1_doc directly under main group 2, and deleting the
    // item removes that row too.
    EXPECT_EQ(count("main1_doc WHERE main1_desc = 'Security Services'"), "0");
    EXPECT_FALSE(rowButtonsEnabled()) << "no row is current after the list ran again";
    press(window->sButton3);
    // With no row current, Delete shows nothing, so only the earlier question is counted.
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST_F(ExpensesWindow, TheExpensesButtonOpensTheWindowModally) {
    QTemporaryDir dir;
    // A temporary ini file, an hour-long clock interval and a no-op terminate function keep the
    // main form isolated and quiet during the test.
    TMainForm::StartOptions options;
    options.data = DataCon;
    options.iniName = dir.filePath("System_Control.ini");
    options.clockInterval = std::chrono::hours(1);
    options.terminate = [] {};
    auto form = std::make_unique<TMainForm>(options);
    MainForm = form.get();
    form->setButtonAction("sSpeedButton4", [] { ShowExpenses_forms(*DataCon); });
    form->showRibbon();
    int mainGroups = 0;
    // The click below opens the window modally and blocks; this timer runs inside that modal loop,
    // checks the window and closes it so the click returns.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TExpenses_forms*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w, Expenses_forms);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        mainGroups = w->sComboBox1->count();
        w->close();
    });
    form->sSpeedButton4->click();
    // Flushes the closed window's deferred delete, after which Expenses_forms is expected to be
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(mainGroups, 3);
    EXPECT_EQ(Expenses_forms, nullptr);
    form.reset();
    MainForm = nullptr;
}

} // namespace
