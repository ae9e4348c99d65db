/*
 * Runs the expense screens' statements on the data module's first connection, some through a named
 * SqlQuery closed before returning and some through a direct exec. saveAmount and removeAmount
 * write the one op_transation row keyed by item, office and month; the lookups read that table,
 * op_transation_month and the item's classification tables.
 */
#include "encoding/ExpenseStore.h"

#include "data/DataConn.h"
#include "data/DbError.h"
#include "encoding/CollectionStore.h"

namespace ExpenseStore {

bool hasTotalCollection(TDataCon& data, const QString& office, const QString& monthStart) {
    // The month's roll-up row is the office's row of item 1, whatever its text says: an expense
    // item named like it must not open the month.
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseStore"));
    // Both sides are cast to date, so a row whose dates holds a time on the month's first day
    // still matches.
    q.exec(QStringLiteral("SELECT op_transationid from op_transation WHERE officeid = :office "
                          "and dates::date = :dates::date and op_expensesid = 1"),
           {{QStringLiteral("office"), office}, {QStringLiteral("dates"), monthStart}});
    const bool found = q.recordCount() > 0;
    q.close();
    return found;
}

int firstYear(TDataCon& data, const QString& office, int orElse) {
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral("SELECT min(year) FROM op_transation_month WHERE officeid = "
                       ":office::integer AND (total_rows > 0 OR expense_rows > 0)"),
        {{QStringLiteral("office"), office}});
    // An empty result text gives orElse; otherwise the earlier year wins: a found 2019 with orElse
    // 2024 gives 2019, a found 2026 gives 2024.
    const QString year = r.rowCount() > 0 ? r.text(0, 0) : QString();
    return year.isEmpty() ? orElse : qMin(orElse, year.toInt());
}

Classification classification(TDataCon& data, const QString& itemId) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseStore"));
    // Each level is a scalar subquery whose result column takes the inner column's name, which the
    // fieldAsString calls read.
    q.exec(QStringLiteral(
               "SELECT (SELECT main_descrip from main_doc WHERE main_docid = "
               "op_expenses.main_docid),(SELECT main1_desc from main1_doc WHERE main1_docid = "
               "op_expenses.main1_docid),(SELECT main2_descrip from main2_doc WHERE main2_docid "
               "= op_expenses.main2_docid) from op_expenses WHERE op_expensesid = :item"),
           {{QStringLiteral("item"), itemId}});
    Classification c;
    // An unknown item id leaves all three texts empty.
    if (q.recordCount() > 0) {
        c.main = q.fieldAsString(QStringLiteral("main_descrip"));
        c.second = q.fieldAsString(QStringLiteral("main1_desc"));
        c.third = q.fieldAsString(QStringLiteral("main2_descrip"));
    }
    q.close();
    return c;
}

void saveAmount(TDataCon& data, const QString& office, const QString& itemId,
                const QString& /*description*/, const QString& monthStart, const QString& amount,
                const QString& user) {
    // The row takes the item's name as the item list holds it now: a list loaded before office
    // 5 renamed the item must not write the old name back.
    const PgResult done = data.UniConnection1().exec(
        QStringLiteral("Insert into op_transation(trans_descrip,amounts,officeid,end_userid,dates,"
                       "date_encode,op_expensesid) SELECT e.descriptions,:amount,:office,:user,"
                       ":dates,now(),e.op_expensesid FROM op_expenses e WHERE e.op_expensesid = "
                       ":ids::integer ON CONFLICT (op_expensesid, officeid, dates) DO UPDATE SET "
                       "trans_descrip = excluded.trans_descrip, amounts = excluded.amounts, "
                       "end_userid = excluded.end_userid, date_encode = excluded.date_encode"),
        {{QStringLiteral("amount"), amount},
         {QStringLiteral("office"), office},
         {QStringLiteral("user"), user},
         {QStringLiteral("dates"), monthStart},
         {QStringLiteral("ids"), itemId}});
    // The insert draws its row from op_expenses, so a deleted item yields zero rows; an insert or
    // a conflict update both count one.
    if (done.commandTuples() == QLatin1String("0"))
        throw DbError("The expense item is no longer in the list.", EntryGoneState);
}

void removeAmount(TDataCon& data, const QString& office, const QString& itemId,
                  const QString& monthStart) {
    // No matching row is no error: the month simply had no amount for the item.
    data.UniConnection1().exec(
        QStringLiteral("Delete from op_transation WHERE op_expensesid = :ids AND officeid = "
                       ":office AND dates = :dates::date AND op_expensesid <> 1"),
        {{QStringLiteral("ids"), itemId},
         {QStringLiteral("office"), office},
         {QStringLiteral("dates"), monthStart}});
}

} // namespace ExpenseStore
