#include "encoding/StatusStore.h"

#include "data/DataConn.h"
#include "data/PgSession.h"
#include "data/SqlQuery.h"

namespace StatusStore {

namespace {

Cycle cycleOf(const QString& state, bool late, bool nothing) {
    if (state == QLatin1String("future"))
        return Cycle::Future;
    if (state == QLatin1String("accepted"))
        return Cycle::Accepted;
    if (state == QLatin1String("reopened"))
        return Cycle::Reopened;
    if (state == QLatin1String("submitted"))
        return nothing ? Cycle::Nothing : Cycle::Submitted;
    // a returned month past its due day still reads as returned; its tooltip says it is due
    if (state == QLatin1String("returned"))
        return Cycle::Returned;
    return late ? Cycle::Late : Cycle::Open;
}

} // namespace

QList<OfficeYear> yearStatus(TDataCon& data, int year) {
    // The database decides each month's state by its own date and the account's office, and
    // takes the figures from the one view every output reads.
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral(
            "SELECT officeid, off_name, month, state, late, nothing_to_report, changed, "
            "to_char(due, 'YYYY-MM-DD'), coalesce(reason, ''), "
            "coalesce(to_char(reopen_until, 'YYYY-MM-DD'), ''), collections, total_collection, "
            "expenses, expense_rows, submitted_collections, submitted_expenses, on_time, "
            // the day asked once, not for each of the grid's cells
            "due < (SELECT vestrel_today()) OR on_time FROM vestrel_month_cycle(:year::int)"),
        {{QStringLiteral("year"), year}});
    QList<OfficeYear> offices;
    for (int i = 0; i < r.rowCount(); ++i) {
        if (offices.isEmpty() || offices.last().officeid != r.text(i, 0)) {
            OfficeYear o;
            o.officeid = r.text(i, 0);
            o.name = r.text(i, 1);
            offices.append(o);
        }
        OfficeYear& office = offices.last();
        const int m = r.text(i, 2).toInt();
        if (m < 1 || m > 12)
            continue;
        const auto flag = [&](int col) { return r.text(i, col) == QLatin1String("t"); };
        MonthStatus& cell = office.months[m - 1];
        cell.cycle = cycleOf(r.text(i, 3), flag(4), flag(5));
        cell.changed = flag(6);
        cell.due = r.text(i, 7);
        cell.reason = r.text(i, 8);
        cell.reopenUntil = r.text(i, 9);
        cell.entries = r.text(i, 10);
        cell.collections = r.text(i, 11);
        cell.expenses = r.text(i, 12);
        cell.expenseRows = r.text(i, 13).toInt();
        cell.submittedCollections = r.text(i, 14);
        cell.submittedExpenses = r.text(i, 15);
        if (flag(17)) {
            ++office.monthsDue;
            if (flag(16))
                ++office.submittedOnTime;
        }
        if (cell.cycle == Cycle::Future)
            cell.state = MonthState::Future;
        else if (cell.collections.isEmpty())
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
    // office_month_figures: the figures every screen, export and report reads
    const QString collections = from == CollectionsFrom::Entries
                                    ? QStringLiteral("collections")
                                    : QStringLiteral("total_collection");
    SqlQuery q(&data.UniConnection1(), QStringLiteral("StatusStore"));
    q.exec(QStringLiteral("SELECT m, coalesce(f.") + collections +
               QStringLiteral(", 0) AS collections, coalesce(f.expenses, 0) AS expenses FROM "
                              "generate_series(1, 12) AS m LEFT JOIN office_month_figures f ON "
                              "f.officeid = :office::int AND f.year = :year::int AND f.month = m "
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
