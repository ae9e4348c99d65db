/*
 * Tests the transaction frame of office 4's encoding screen against seeded expense and collection
 * rows. Building a frame shows the office's year table (hidden office id, item name, then JAN to
 * DEC, so month m sits in column m + 1) and an empty month list. Picking a month in sComboBox2 and
 * pressing "GO" fills sDBGrid1, and clicking an item there arranges the shared MonthExp_Forms
 * pop-up. "DOC" opens one reused preview window, and the main window's action hosts one fresh
 * frame at a time.
 */
#include "ExpenseFixture.h"

#include "encoding/EncodingActions.h"

#include <QPointer>
#include <QTemporaryDir>

using namespace enctest;

namespace {

class TransactionFrame : public ExpenseTest {};

TEST_F(TransactionFrame, StartsWithTheOfficesYearTableAndAnEmptyMonthList) {
    // Office 4 gets March Electricity 1234.5 and December Honoraria 10, while office 2 gets its
    // own Electricity and total. Only office 4's rows may reach the table.
    db().exec(expense("10", "Electricity", "4", march(), "1234.5") +
              expense("10", "Electricity", "2", march(), "99") +
              totalCollection("2", march(), "1") +
              expense("11", "Honoraria", "4", currentYear() + "-12-01", "10"));
    NotifierCapture messages;
    // The capture starts before the frame is built, so any message raised while it loads would
    // show up in the last check.
    TTransaction_Frames frame(*DataCon); // not shown: the design widths stay as they are

    // No month is chosen yet, so the month list has no model at all rather than an empty one.
    EXPECT_EQ(frame.sDBGrid1->model(), nullptr);
    EXPECT_TRUE(frame.sButton1->isEnabled());
    EXPECT_EQ(frame.sButton1->text(), "GO");
    EXPECT_EQ(frame.sButton2->text(), "DOC");
    EXPECT_EQ(frame.sLabel2->text().toStdString(), "MONTHLY REPORTS " + currentYear());
    // Index -1 means no month is preselected. All twelve entries carry the current year, e.g. "JAN
    // 2025" in a 2025 run.
    EXPECT_EQ(frame.sComboBox2->currentIndex(), -1);
    EXPECT_EQ(frame.sComboBox2->count(), 12);
    EXPECT_EQ(frame.sComboBox2->itemText(0).toStdString(), "JAN " + currentYear());
    EXPECT_EQ(frame.sComboBox2->itemText(11).toStdString(), "DEC " + currentYear());

    // office 4 only: its total above its expenses
    const QTableView* grid = frame.sDBGrid2;
    const QAbstractItemModel* table = grid->model();
    // Three rows: the total, then office 4's two items. Office 2's 99 and its total of 1 are
    // filtered out.
    ASSERT_EQ(table->rowCount(), 3);
    ASSERT_EQ(table->columnCount(), 14);
    const int descrip = 1;
    EXPECT_TRUE(grid->isColumnHidden(0)); // officeid
    EXPECT_EQ(table->headerData(descrip, Qt::Horizontal).toString(), "Expenses");
    EXPECT_EQ(grid->columnWidth(descrip), 100);
    EXPECT_EQ(table->headerData(2, Qt::Horizontal).toString(), "JAN");
    EXPECT_EQ(table->headerData(13, Qt::Horizontal).toString(), "DEC");
    EXPECT_EQ(grid->columnWidth(4), 64);
    // The 5,000.00 March total is not seeded in this test, so it comes from the fixture's own
    // data.
    EXPECT_EQ(table->index(0, descrip).data().toString(), "Total Collection");
    EXPECT_EQ(table->index(0, 4).data().toString(), "5,000.00");
    EXPECT_EQ(table->index(1, descrip).data().toString(), "Electricity");
    EXPECT_EQ(table->index(1, 4).data().toString(), "1,234.50");
    // Electricity has no February row, so its cell is an empty string, not "0.00".
    EXPECT_EQ(table->index(1, 3).data().toString(), "");
    EXPECT_EQ(table->index(2, 13).data().toString(), "10.00");

    // "GO" without a month does nothing
    click(frame.sButton1);
    // With index -1 the button returns before reading anything: no model and no message.
    EXPECT_EQ(frame.sDBGrid1->model(), nullptr);
    EXPECT_TRUE(messages.messages().empty());
}

// Item 13 is named "TOTAL COLLECTION" but is an expense, so office 4's April still counts as
// having no total. Office 2's real total for April does not count for office 4.
TEST_F(TransactionFrame, AMonthWithoutItsTotalCollectionIsNotListed) {
    // April: office 2 has its total, and office 4 only an expense item named like the total
    db().exec("INSERT INTO op_expenses (op_expensesid, descriptions, main_docid) OVERRIDING "
              "SYSTEM VALUE VALUES (13, 'TOTAL COLLECTION', 2);" +
              expense("13", "TOTAL COLLECTION", "4", currentYear() + "-04-01", "7") +
              totalCollection("2", currentYear() + "-04-01", "1"));
    auto frame = openTransactionFrame();
    // The capture begins after the frame opens, so only messages from loading April are counted.
    NotifierCapture messages;
    loadMonth(*frame, QStringLiteral("APR"));

    // Exactly one information message with an empty title. After it the list stays unbound and
    // "GO" stays enabled.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0],
              (NotifierMessage{QString::fromStdString(
                                   "No Collection in the month of APR " + currentYear() +
                                   ". Enter the month's collections first, or ask the Central "
                                   "Accounting Office."),
                               "", MessageIcon::Information}));
    EXPECT_EQ(frame->sDBGrid1->model(), nullptr);
    EXPECT_TRUE(frame->sButton1->isEnabled());
}

// Office 4's March amount is stored under the description "Power" but listed as "Electricity", so
// the list takes its names from the item number. Office 2's 99 and April's 8 stay out of March.
TEST_F(TransactionFrame, GoListsTheItemsWithTheMonthsAmountsByItemNumber) {
    // Electricity was entered under its former name; office 2's amount and April's stay apart.
    db().exec(expense("10", "Power", "4", march(), "1500.5") +
              expense("10", "Electricity", "2", march(), "99") +
              expense("11", "Honoraria", "4", currentYear() + "-04-01", "8"));
    auto frame = openTransactionFrame();
    pickMonth(frame->sComboBox2, QStringLiteral("MAR"));
    // s1 holds the chosen month's first day in ISO form, which is what march() returns.
    EXPECT_EQ(frame->s1.toStdString(), march());
    click(frame->sButton1);

    // amounts in the display format, right-aligned like every amount
    EXPECT_EQ(monthRows(*frame),
              (QStringList{"Electricity=1,500.50", "Honoraria=", "Janitor's Services="}));
    // GO stays ready to read the month again, and the keyboard is on the list
    EXPECT_TRUE(frame->sButton1->isEnabled());
    EXPECT_TRUE(frame->sDBGrid1->hasFocus());
    const QHeaderView* header = frame->sDBGrid1->horizontalHeader();
    const QAbstractItemModel* m = frame->sDBGrid1->model();
    // Headers and widths are read by visual position through logicalIndex, so the check holds even
    // if the header has moved its sections.
    EXPECT_EQ(m->headerData(header->logicalIndex(0), Qt::Horizontal).toString(), "Expenses");
    EXPECT_EQ(m->headerData(header->logicalIndex(1), Qt::Horizontal).toString(), "Amount");
    EXPECT_EQ(frame->sDBGrid1->columnWidth(header->logicalIndex(0)), 201);
    EXPECT_EQ(frame->sDBGrid1->columnWidth(header->logicalIndex(1)), 101);
    // The alignment role is a flag set, so the right-alignment bit is tested on its own.
    EXPECT_TRUE(m->index(0, header->logicalIndex(1)).data(Qt::TextAlignmentRole).toInt() &
                Qt::AlignRight);

    // any month choice, the shown one too, empties the list and offers "GO" again
    pickMonth(frame->sComboBox2, QStringLiteral("MAR"));
    // Re-picking the month already shown also drops the model.
    EXPECT_EQ(frame->sDBGrid1->model(), nullptr);
    EXPECT_TRUE(frame->sButton1->isEnabled());
    pickMonth(frame->sComboBox2, QStringLiteral("JUN"));
    // June maps to the first of June of the current year.
    EXPECT_EQ(frame->s1.toStdString(), currentYear() + "-06-01");
    // a click on the unbound list opens nothing
    QTest::mouseClick(frame->sDBGrid1->viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    // With no model, a click on the viewport has no index to open, so the pop-up stays hidden.
    EXPECT_FALSE(MonthExp_Forms->isVisible());
}

TEST_F(TransactionFrame, AClickArrangesThePopUpForTwoOrThreeClassificationLines) {
    db().exec(expense("10", "Electricity", "4", march(), "1500.5"));
    auto frame = openTransactionFrame();
    loadMonth(*frame, QStringLiteral("MAR"));
    // Before any click the pop-up has a border and is 383 wide. After the first click each case
    // expects no border and a width of 379.
    ASSERT_TRUE(MonthExp_Forms->hasBorder());
    EXPECT_EQ(MonthExp_Forms->width(), 383);

    // Electricity sits under "Utility Expenses", so it needs three label lines: height 130, input
    // row at 88. Janitor's Services sits directly under the main heading: height 100, row at 51,
    // third label hidden and empty. Electricity comes again to check that going from two lines
    // back to three restores the taller layout.
    struct Case {
        const char* item;
        int height;
        bool thirdLine;
        int rowTop;
        QStringList lines;
        const char* ids;
        const char* amount;
    } const cases[] = {
        {"Electricity",
         130,
         true,
         88,
         {"MAINTENANCE AND OTHER OPERATING EXPENSES", "Utility Expenses", "Electricity"},
         "10",
         "1500.50"},
        {"Janitor's Services",
         100,
         false,
         51,
         {"MAINTENANCE AND OTHER OPERATING EXPENSES", "Janitor's Services", ""},
         "12",
         ""},
        {"Electricity",
         130,
         true,
         88,
         {"MAINTENANCE AND OTHER OPERATING EXPENSES", "Utility Expenses", "Electricity"},
         "10",
         "1500.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        clickItem(*frame, c.item);
        TMonthExp_Forms* w = MonthExp_Forms;
        ASSERT_TRUE(w->isVisible());
        EXPECT_FALSE(w->hasBorder());
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::Popup));
        // the border goes on the first click; later clicks leave the width alone
        EXPECT_EQ(w->size(), QSize(379, c.height));
        EXPECT_EQ(w->sLabel3->isVisibleTo(w), c.thirdLine);
        EXPECT_EQ((QStringList{w->sLabel1->text(), w->sLabel2->text(), w->sLabel3->text()}),
                  c.lines);
        EXPECT_EQ(w->sEdit1->y(), c.rowTop);
        EXPECT_EQ(w->sSpeedButton1->y(), c.rowTop);
        EXPECT_EQ(w->sSpeedButton2->y(), c.rowTop);
        EXPECT_LE(w->sEdit1->geometry().bottom(), c.height);
        // The pop-up carries the item number and the raw amount "1500.50", without the thousands
        // grouping the list shows.
        EXPECT_EQ(w->ids, c.ids);
        EXPECT_EQ(w->descpri, c.item);
        EXPECT_EQ(w->amount_op, c.amount);
        EXPECT_EQ(w->sEdit1->text(), c.amount);
        w->close();
        // Closing clears amount_op, so the next click does not start from the previous item's
        // amount.
        EXPECT_TRUE(w->amount_op.isEmpty());
    }
}

TEST_F(TransactionFrame, DocPreviewsTheClassificationDocument) {
    auto frame = openTransactionFrame();
    click(frame->sButton2);
    auto* preview = frame->window()->findChild<QWidget*>(QStringLiteral("ClassificationPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    // a second press brings the same window back instead of opening another
    preview->hide();
    click(frame->sButton2);
    EXPECT_EQ(
        frame->window()->findChildren<QWidget*>(QStringLiteral("ClassificationPreview")).size(), 1);
    EXPECT_TRUE(preview->isVisible());
    preview->close();
    // Delivering deferred deletions removes the preview now if closing scheduled its deletion. The
    // third press must then still produce a visible preview.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(frame->sButton2);
    auto* again = frame->window()->findChild<QWidget*>(QStringLiteral("ClassificationPreview"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    again->close();
}

// The "Transaction" ribbon action hosts the frame in the main window's content area.
TEST_F(TransactionFrame, TheTransactionButtonHostsAFreshFrame) {
    QTemporaryDir dir;
    TMainForm::StartOptions options;
    options.data = DataCon;
    // The settings file lives in a temporary folder, the one-hour clock interval keeps the clock
    // from firing during the test, and terminate does nothing, so the window can be built and
    // destroyed freely.
    options.iniName = dir.filePath("System_Control.ini");
    options.clockInterval = std::chrono::hours(1);
    options.terminate = [] {};
    auto form = std::make_unique<TMainForm>(options);
    // The action functions reach the window through the MainForm global, so it is set before they
    // run.
    MainForm = form.get();

    ShowTransactionFrame(form->sSpeedButton5);
    auto* first = dynamic_cast<TTransaction_Frames*>(form->currentFrame());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), form->PanelContainer);
    // Only the fixture's data is present, so the year table has a single row.
    EXPECT_EQ(first->sDBGrid2->model()->rowCount(), 1);
    // the keyboard starts in the frame's month box
    EXPECT_EQ(form->focusWidget(), first->sComboBox2);
    // A month is picked on the first frame. The second action must replace it with a new frame
    // showing no month, leaving one frame in the container.
    pickMonth(first->sComboBox2, QStringLiteral("MAR"));
    ShowTransactionFrame(form->sSpeedButton5);
    auto* second = dynamic_cast<TTransaction_Frames*>(form->currentFrame());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->sComboBox2->currentIndex(), -1);
    EXPECT_EQ(form->PanelContainer->findChildren<TTransaction_Frames*>().size(), 1);

    // The form is destroyed first, then the global is cleared, so later tests do not see a pointer
    // to a deleted window.
    form.reset();
    MainForm = nullptr;
}

} // namespace
