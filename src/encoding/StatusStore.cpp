#include "encoding/StatusStore.h"

#include "data/DataConn.h"

namespace StatusStore {

QList<OfficeYear> yearStatus(int year) {
    // The office-month summary of op_transation, crossed with every office and month so that an
    // office without a row still gets its twelve cells: 12 rows an office, however many expense
    // items it enters.
    SqlQuery* q = DataCon->TempQuery2;
    q->exec(QStringLiteral(
                "WITH months AS (SELECT m, make_date(:year::int, m, 1) AS first_day "
                "FROM generate_series(1, 12) AS m) "
                "SELECT o.officeid, o.off_name, months.m, "
                "months.first_day > current_date AS future, "
                "coalesce(e.total_rows > 0, false) AS has_total, "
                "CASE WHEN e.total_rows > 0 THEN e.collections END AS collections, "
                "CASE WHEN e.expense_rows > 0 THEN e.expenses END AS expenses, "
                "coalesce(e.expense_rows, 0) AS expense_rows "
                "FROM offices o CROSS JOIN months "
                "LEFT JOIN op_transation_month e ON e.officeid = o.officeid "
                "AND e.year = :year::int AND e.month = months.m "
                "WHERE o.officeid <> 5 ORDER BY o.off_name, o.officeid, months.m"),
            {{QStringLiteral("year"), year}});
    QList<OfficeYear> offices;
    for (q->first(); !q->eof(); q->next()) {
        const QString id = q->fieldAsString(QStringLiteral("officeid"));
        if (offices.isEmpty() || offices.last().officeid != id) {
            offices.append(OfficeYear{});
            offices.last().officeid = id;
            offices.last().name = q->fieldAsString(QStringLiteral("off_name"));
        }
        const int m = q->fieldAsInteger(QStringLiteral("m"));
        if (m < 1 || m > 12)
            continue;
        MonthStatus& cell = offices.last().months[m - 1];
        cell.collections = q->fieldAsString(QStringLiteral("collections"));
        cell.expenses = q->fieldAsString(QStringLiteral("expenses"));
        cell.expenseRows = q->fieldAsInteger(QStringLiteral("expense_rows"));
        const bool hasTotal = q->fieldAsString(QStringLiteral("has_total")) == QLatin1String("t");
        if (q->fieldAsString(QStringLiteral("future")) == QLatin1String("t"))
            cell.state = MonthState::Future;
        else if (!hasTotal)
            cell.state = MonthState::Nothing;
        else if (cell.expenseRows > 0)
            cell.state = MonthState::Complete;
        else
            cell.state = MonthState::CollectionsOnly;
    }
    q->close();
    return offices;
}

QList<MonthFigures> officeYearFigures(const QString& office, int year, CollectionsFrom from) {
    const QString collections =
        from == CollectionsFrom::Entries
            ? QStringLiteral("(SELECT amounts FROM op_collection_month c WHERE c.officeid = "
                             ":office::int AND c.year = :year::int AND c.month = m)")
            : QStringLiteral("(SELECT amounts FROM op_transation r WHERE r.officeid = "
                             ":office::int AND r.op_expensesid = 1 AND r.dates = "
                             "make_date(:year::int, m, 1))");
    SqlQuery* q = DataCon->TempQuery2;
    q->exec(QStringLiteral("SELECT m, coalesce(") + collections +
                QStringLiteral(
                ", 0) AS collections, coalesce((SELECT sum(amounts) FROM op_transation t WHERE "
                "t.officeid = :office::int AND t.op_expensesid <> 1 AND t.dates = "
                "make_date(:year::int, m, 1)), 0) AS expenses FROM generate_series(1, 12) AS m "
                "ORDER BY m"),
            {{QStringLiteral("office"), office}, {QStringLiteral("year"), year}});
    QList<MonthFigures> months;
    for (q->first(); !q->eof(); q->next())
        months.append({q->fieldAsString(QStringLiteral("collections")),
                       q->fieldAsString(QStringLiteral("expenses"))});
    q->close();
    return months;
}

QList<int> years() {
    SqlQuery* q = DataCon->TempQuery2;
    q->exec(QStringLiteral("SELECT EXTRACT(year FROM current_date)::int AS y"));
    const int current = q->fieldAsInteger(QStringLiteral("y"));
    q->close();
    QList<int> out;
    for (int y = current; y >= 2019; --y)
        out << y;
    return out;
}

} // namespace StatusStore
