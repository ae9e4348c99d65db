#include "encoding/StatusStore.h"

#include "data/DataConn.h"
#include "data/PgSession.h"
#include "data/SqlQuery.h"

#include <QHash>
#include <QMap>

namespace StatusStore {

namespace {

// The grid's state of a month (vestrel_status_grid).
Cycle cycleOf(const QString& state) {
    static const QHash<QString, Cycle> cycles{
        {QStringLiteral("future"), Cycle::Future},
        {QStringLiteral("open"), Cycle::Open},
        {QStringLiteral("late"), Cycle::Late},
        {QStringLiteral("submitted"), Cycle::Submitted},
        {QStringLiteral("nothing"), Cycle::Nothing},
        // a returned month past its due day still reads as returned; its tooltip says it is due
        {QStringLiteral("returned"), Cycle::Returned},
        {QStringLiteral("reopened"), Cycle::Reopened},
        {QStringLiteral("accepted"), Cycle::Accepted},
    };
    return cycles.value(state, Cycle::Open);
}

} // namespace

QList<OfficeYear> yearStatus(TDataCon& data, int year) {
    // The database decides each month's state by its own date and the account's office. It
    // sends the offices with their places by name, each month's due day and the state of a month
    // of which it stores nothing, and the office-months it stores, so a year of every office is
    // one range of one index and a month nobody touched costs nothing.
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral(
            "SELECT officeid, place, off_name, month, state, due_passed, "
            "to_char(due, 'YYYY-MM-DD'), on_time, changed, reason, "
            "to_char(reopen_until, 'YYYY-MM-DD'), entries, collections, expenses, expense_rows, "
            "submitted_collections, submitted_expenses FROM vestrel_status_grid(:year::int)"),
        {{QStringLiteral("year"), year}});
    enum {
        Office,
        Place,
        Name,
        Month,
        State,
        DuePassed,
        Due,
        OnTime,
        Changed,
        Reason,
        Until,
        Entries,
        Collections,
        Expenses,
        ExpenseRows,
        SubmittedCollections,
        SubmittedExpenses
    };
    // the offices in their places by name
    QMap<qint64, OfficeYear> byPlace;
    for (int i = 0; i < r.rowCount(); ++i) {
        if (!r.isNull(i, Month))
            continue;
        OfficeYear o;
        o.officeid = r.text(i, Office);
        o.name = r.text(i, Name);
        byPlace.insert(r.text(i, Place).toLongLong(), o);
    }
    QList<OfficeYear> offices = byPlace.values();
    QHash<QString, qsizetype> officeAt;
    for (qsizetype k = 0; k < offices.size(); ++k)
        officeAt.insert(offices[k].officeid, k);

    const auto flag = [&](int row, int col) { return r.text(row, col) == QLatin1String("t"); };
    const auto fill = [&](MonthStatus& cell, int i) {
        cell.cycle = cycleOf(r.text(i, State));
        cell.changed = flag(i, Changed);
        cell.onTime = flag(i, OnTime);
        // a reason and the end of a reopening belong to a returned or reopened month
        if (cell.cycle == Cycle::Returned || cell.cycle == Cycle::Reopened)
            cell.reason = r.text(i, Reason);
        if (cell.cycle == Cycle::Reopened)
            cell.reopenUntil = r.text(i, Until);
        cell.entries = r.text(i, Entries);
        cell.collections = r.text(i, Collections);
        cell.expenses = r.text(i, Expenses);
        cell.expenseRows = r.text(i, ExpenseRows).toInt();
        cell.submittedCollections = r.text(i, SubmittedCollections);
        cell.submittedExpenses = r.text(i, SubmittedExpenses);
        if (cell.cycle == Cycle::Future)
            cell.state = MonthState::Future;
        else if (cell.collections.isEmpty())
            cell.state = MonthState::Nothing;
        else if (cell.expenseRows > 0)
            cell.state = MonthState::Complete;
        else
            cell.state = MonthState::CollectionsOnly;
    };
    // the months: how a month without a stored row stands, for every office, and whether its due
    // day has passed
    MonthStatus blank[12];
    bool duePassed[12] = {};
    for (int i = 0; i < r.rowCount(); ++i) {
        const int m = r.text(i, Month).toInt();
        if (!r.isNull(i, Office) || m < 1 || m > 12)
            continue;
        fill(blank[m - 1], i);
        blank[m - 1].due = r.text(i, Due);
        duePassed[m - 1] = flag(i, DuePassed);
        for (OfficeYear& o : offices)
            o.months[m - 1] = blank[m - 1];
    }
    // the stored office-months
    for (int i = 0; i < r.rowCount(); ++i) {
        const int m = r.text(i, Month).toInt();
        if (r.isNull(i, Office) || r.isNull(i, Month) || m < 1 || m > 12)
            continue;
        const auto at = officeAt.constFind(r.text(i, Office));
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
            if (duePassed[m] || o.months[m].onTime) {
                ++o.monthsDue;
                if (o.months[m].onTime)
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
