#include "encoding/StatusStore.h"

#include "data/DataConn.h"
#include "data/PgSession.h"
#include "data/SqlQuery.h"

#include <QHash>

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
    // The database decides each month's state by its own date and the account's office. It
    // sends the offices by name, then each month's due day and the state of a month of which it
    // stores nothing, then the office-months it stores, so a year of every office is one range
    // of one index and a month nobody touched costs nothing.
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral(
            "SELECT officeid, off_name, month, state, late, nothing_to_report, changed, "
            "to_char(due, 'YYYY-MM-DD'), coalesce(reason, ''), "
            "coalesce(to_char(reopen_until, 'YYYY-MM-DD'), ''), collections, total_collection, "
            "expenses, expense_rows, submitted_collections, submitted_expenses, on_time "
            "FROM vestrel_status_grid(:year::int)"),
        {{QStringLiteral("year"), year}});
    QList<OfficeYear> offices;
    QHash<QString, qsizetype> officeAt;
    MonthStatus blank[12];
    // a month row's late flag: its due day has passed (a month not yet begun is not due either)
    bool duePassed[12] = {};
    const auto flag = [&](int row, int col) { return r.text(row, col) == QLatin1String("t"); };
    const auto fill = [&](MonthStatus& cell, int i) {
        cell.cycle = cycleOf(r.text(i, 3), flag(i, 4), flag(i, 5));
        cell.changed = flag(i, 6);
        cell.reason = r.text(i, 8);
        cell.reopenUntil = r.text(i, 9);
        cell.entries = r.text(i, 10);
        cell.collections = r.text(i, 11);
        cell.expenses = r.text(i, 12);
        cell.expenseRows = r.text(i, 13).toInt();
        cell.submittedCollections = r.text(i, 14);
        cell.submittedExpenses = r.text(i, 15);
        cell.onTime = flag(i, 16);
        if (cell.cycle == Cycle::Future)
            cell.state = MonthState::Future;
        else if (cell.collections.isEmpty())
            cell.state = MonthState::Nothing;
        else if (cell.expenseRows > 0)
            cell.state = MonthState::Complete;
        else
            cell.state = MonthState::CollectionsOnly;
    };
    for (int i = 0; i < r.rowCount(); ++i) {
        const bool noOffice = r.isNull(i, 0);
        const bool noMonth = r.isNull(i, 2);
        if (noMonth) { // an office, in name order
            OfficeYear o;
            o.officeid = r.text(i, 0);
            o.name = r.text(i, 1);
            officeAt.insert(o.officeid, offices.size());
            offices.append(o);
            continue;
        }
        const int m = r.text(i, 2).toInt();
        if (m < 1 || m > 12)
            continue;
        if (noOffice) { // the month: its due day, and how a month without a stored row stands
            MonthStatus& cell = blank[m - 1];
            fill(cell, i);
            cell.due = r.text(i, 7);
            duePassed[m - 1] = flag(i, 4);
            for (OfficeYear& o : offices)
                o.months[m - 1] = cell;
            continue;
        }
        const auto at = officeAt.constFind(r.text(i, 0));
        if (at == officeAt.constEnd())
            continue;
        MonthStatus& cell = offices[*at].months[m - 1];
        fill(cell, i);
        cell.due = blank[m - 1].due;
    }
    // a month counts towards timeliness once its due day has passed, or once it was submitted
    // in time before that
    for (OfficeYear& o : offices) {
        for (int m = 0; m < 12; ++m) {
            const MonthStatus& cell = o.months[m];
            if (duePassed[m] || cell.onTime) {
                ++o.monthsDue;
                if (cell.onTime)
                    ++o.submittedOnTime;
            }
        }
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
