#include "encoding/StatusStore.h"

#include "data/DataConn.h"

#include <QHash>

#include <vector>

namespace StatusStore {

QList<OfficeYear> yearStatus(TDataCon& data, int year) {
    // Two reads in one round trip: the offices, and the year's rows of the office-month summary
    // of op_transation (a row for each office and month with any entry), put together here so that
    // an office without a row still gets its twelve cells.
    const std::vector<PgResult> results = data.UniConnection1().execTogether(
        {{QStringLiteral("SELECT officeid, off_name, EXTRACT(year FROM current_date)::int AS y, "
                         "EXTRACT(month FROM current_date)::int AS m FROM offices "
                         "WHERE officeid <> 5 ORDER BY off_name, officeid"),
          {}},
         {QStringLiteral("SELECT officeid, month, total_rows, collections, expense_rows, expenses "
                         "FROM op_transation_month WHERE year = :year::int "
                         "AND (total_rows <> 0 OR expense_rows <> 0)"),
          {{QStringLiteral("year"), year}}}});
    const PgResult& officeRows = results[0];
    const PgResult& monthRows = results[1];

    QList<OfficeYear> offices;
    if (officeRows.rowCount() == 0)
        return offices;
    // the months that have not begun by the server's date
    OfficeYear blank;
    const int thisYear = officeRows.text(0, 2).toInt();
    const int thisMonth = officeRows.text(0, 3).toInt();
    for (int m = 1; m <= 12; ++m)
        blank.months[m - 1].state = year > thisYear || (year == thisYear && m > thisMonth)
                                        ? MonthState::Future
                                        : MonthState::Nothing;
    QHash<QString, qsizetype> at;
    for (int r = 0; r < officeRows.rowCount(); ++r) {
        OfficeYear office = blank;
        office.officeid = officeRows.text(r, 0);
        office.name = officeRows.text(r, 1);
        at.insert(office.officeid, offices.size());
        offices.append(office);
    }
    for (int r = 0; r < monthRows.rowCount(); ++r) {
        const auto found = at.constFind(monthRows.text(r, 0));
        const int m = monthRows.text(r, 1).toInt();
        if (found == at.constEnd() || m < 1 || m > 12)
            continue;
        MonthStatus& cell = offices[*found].months[m - 1];
        const bool hasTotal = monthRows.text(r, 2).toLongLong() > 0;
        cell.expenseRows = monthRows.text(r, 4).toInt();
        cell.collections = hasTotal ? monthRows.text(r, 3) : QString();
        cell.expenses = cell.expenseRows > 0 ? monthRows.text(r, 5) : QString();
        if (cell.state == MonthState::Future)
            continue;
        if (!hasTotal)
            cell.state = MonthState::Nothing;
        else if (cell.expenseRows > 0)
            cell.state = MonthState::Complete;
        else
            cell.state = MonthState::CollectionsOnly;
    }
    return offices;
}

QList<MonthFigures> officeYearFigures(TDataCon& data, const QString& office, int year,
                                      CollectionsFrom from) {
    const QString collections =
        from == CollectionsFrom::Entries
            ? QStringLiteral("(SELECT amounts FROM op_collection_month c WHERE c.officeid = "
                             ":office::int AND c.year = :year::int AND c.month = m)")
            : QStringLiteral("(SELECT amounts FROM op_transation r WHERE r.officeid = "
                             ":office::int AND r.op_expensesid = 1 AND r.dates = "
                             "make_date(:year::int, m, 1))");
    SqlQuery q(&data.UniConnection1(), QStringLiteral("StatusStore"));
    q.exec(QStringLiteral("SELECT m, coalesce(") + collections +
               QStringLiteral(
                   ", 0) AS collections, coalesce((SELECT sum(amounts) FROM op_transation t WHERE "
                   "t.officeid = :office::int AND t.op_expensesid <> 1 AND t.dates = "
                   "make_date(:year::int, m, 1)), 0) AS expenses FROM generate_series(1, 12) AS m "
                   "ORDER BY m"),
           {{QStringLiteral("office"), office}, {QStringLiteral("year"), year}});
    QList<MonthFigures> months;
    for (q.first(); !q.eof(); q.next())
        months.append({q.fieldAsString(QStringLiteral("collections")),
                       q.fieldAsString(QStringLiteral("expenses"))});
    q.close();
    return months;
}

QList<int> years(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("StatusStore"));
    q.exec(QStringLiteral("SELECT EXTRACT(year FROM current_date)::int AS y"));
    const int current = q.fieldAsInteger(QStringLiteral("y"));
    q.close();
    QList<int> out;
    for (int y = current; y >= 2019; --y)
        out << y;
    return out;
}

} // namespace StatusStore
