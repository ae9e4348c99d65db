#pragma once

#include "EncodingFixture.h"
#include "support/GridClicks.h"

#include "encoding/EntryMonths.h"
#include "encoding/MonthExp_Form.h"
#include "encoding/Transaction_Frame.h"
#include "reports/ReportActions.h"
#include "reports/ReportLayouts.h"

#include <QHeaderView>

namespace enctest {

// The month the expense tests enter: March of the workstation's year.
inline std::string march() {
    return currentYear() + "-03-01";
}

// Three expense items beside the reserved item 1: "Electricity" (10) under the sub-group
// "Utility Expenses", so with a third level; "Honoraria" (11) and "Janitor's Services" (12) each
// with a second-level node of their own. Office 4 has its March "Total Collection"; the monthly
// expense window is created as at program start.
class ExpenseTest : public EncodingTest {
protected:
    void SetUp() override {
        // the classification document of "DOC" is one of the data module's reports
        RegisterReportComponents();
        TTransaction_Frames::ClassificationPreview = &ShowClassificationDocument;
        EncodingTest::SetUp();
        db().exec("DELETE FROM op_expenses WHERE op_expensesid <> 1;"
                  "DELETE FROM main2_doc; DELETE FROM main1_doc WHERE main1_docid >= 20;"
                  "INSERT INTO main1_doc (main1_docid, main1_desc, main_docid) OVERRIDING SYSTEM "
                  "VALUE VALUES (20, 'Honoraria', 1), (21, 'Janitor''s Services', 2);"
                  "INSERT INTO main2_doc (main2_docid, main2_descrip, main_docid, main1_docid) "
                  "OVERRIDING SYSTEM VALUE SELECT 30, 'Electricity', 2, main1_docid FROM "
                  "main1_doc WHERE main1_desc = 'Utility Expenses';"
                  "INSERT INTO op_expenses (op_expensesid, descriptions, main_docid, main1_docid, "
                  "main2_docid) OVERRIDING SYSTEM VALUE SELECT 10, 'Electricity', 2, main1_docid, "
                  "30 FROM main1_doc WHERE main1_desc = 'Utility Expenses';"
                  "INSERT INTO op_expenses (op_expensesid, descriptions, main_docid, main1_docid, "
                  "main2_docid) OVERRIDING SYSTEM VALUE VALUES (11, 'Honoraria', 1, 20, 0), "
                  "(12, 'Janitor''s Services', 2, 21, 0);" +
                  totalCollection("4", march(), "5000"));
        MonthExp_Forms = new TMonthExp_Forms(*DataCon);
        // The month box offers the last twelve months: from December on, those are the
        // workstation's year's.
        previousClock_ =
            EntryMonths::setToday([] { return QDate(QDate::currentDate().year(), 12, 15); });
    }

    void TearDown() override {
        EntryMonths::setToday(previousClock_);
        delete MonthExp_Forms;
        MonthExp_Forms = nullptr;
        TTransaction_Frames::ClassificationPreview = nullptr;
        EncodingTest::TearDown();
    }

    static std::string totalCollection(const std::string& office, const std::string& month,
                                       const std::string& amount) {
        return "INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
               "op_expensesid) VALUES ('Total Collection', " +
               amount + ", " + office + ", 41, '" + month + "', 1);";
    }

    static std::string expense(const std::string& item, const std::string& text,
                               const std::string& office, const std::string& month,
                               const std::string& amount) {
        return "INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
               "op_expensesid) VALUES ('" +
               text + "', " + amount + ", " + office + ", 41, '" + month + "', " + item + ");";
    }

    // The expense rows (not the roll-up) as item, text, amount, office, user, month.
    static pgtest::Rows expenseRows() {
        return db().rows("SELECT op_expensesid::text, trans_descrip, amounts::text, "
                         "officeid::text, end_userid::text, dates::text FROM op_transation "
                         "WHERE op_expensesid <> 1 ORDER BY op_expensesid, officeid, dates");
    }

    std::function<QDate()> previousClock_;

    std::unique_ptr<TTransaction_Frames> openTransactionFrame() {
        auto frame = std::make_unique<TTransaction_Frames>(*DataCon);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        return frame;
    }
};

// Chooses the month and presses "GO".
inline void loadMonth(TTransaction_Frames& frame, const QString& month) {
    pickMonth(frame.sComboBox2, month);
    click(frame.sButton1);
}

// The month list's rows as "description=amount", in the order shown.
inline QStringList monthRows(const TTransaction_Frames& frame) {
    QStringList rows;
    const QTableView* grid = frame.sDBGrid1;
    const QAbstractItemModel* m = grid->model();
    if (!m)
        return rows;
    const QHeaderView* header = grid->horizontalHeader();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                cells << m->index(r, c).data().toString();
        }
        rows << cells.join(u'=');
    }
    return rows;
}

// Clicks an item's row in the month list.
inline void clickItem(TTransaction_Frames& frame, const QString& name) {
    pgtest::clickRow(frame.sDBGrid1, name);
}

// Replaces the amount box's text by `keys` the way a clerk does (select all, type).
inline void retype(QLineEdit* box, const QString& keys) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, keys);
}

} // namespace enctest
