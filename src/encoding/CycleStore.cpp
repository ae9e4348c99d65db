/*
 * Each month-cycle step is one SELECT of a server function on the data module's first connection,
 * with office, month and reason bound as named parameters and cast inside the statement. The
 * functions keep no state here between calls. ownMonths turns the cycle rows of two years into
 * OwnMonth values, and today reads the server's cycle date.
 */
#include "encoding/CycleStore.h"

#include "data/DataConn.h"
#include "data/PgSession.h"

namespace CycleStore {

void submitMonth(TDataCon& data, const QString& monthStart, bool nothingToReport) {
    // The flag travels as the text true or false, and the statement's ::boolean cast turns it back
    // into a boolean.
    data.UniConnection1().exec(
        QStringLiteral("SELECT vestrel_submit_month(:month::date, :nothing::boolean)"),
        {{QStringLiteral("month"), monthStart},
         {QStringLiteral("nothing"),
          nothingToReport ? QStringLiteral("true") : QStringLiteral("false")}});
}

void acceptMonth(TDataCon& data, const QString& office, const QString& monthStart) {
    data.UniConnection1().exec(
        QStringLiteral("SELECT vestrel_accept_month(:office::integer, :month::date)"),
        {{QStringLiteral("office"), office}, {QStringLiteral("month"), monthStart}});
}

void returnMonth(TDataCon& data, const QString& office, const QString& monthStart,
                 const QString& reason) {
    data.UniConnection1().exec(
        QStringLiteral("SELECT vestrel_return_month(:office::integer, :month::date, :reason)"),
        {{QStringLiteral("office"), office},
         {QStringLiteral("month"), monthStart},
         {QStringLiteral("reason"), reason}});
}

void reopenMonth(TDataCon& data, const QString& office, const QString& monthStart,
                 const QString& reason, const QString& until) {
    // nullif turns an empty until into NULL before the date cast, so an empty string means no end
    // date rather than a failed cast.
    data.UniConnection1().exec(
        QStringLiteral("SELECT vestrel_reopen_month(:office::integer, :month::date, :reason, "
                       "nullif(:until, '')::date)"),
        {{QStringLiteral("office"), office},
         {QStringLiteral("month"), monthStart},
         {QStringLiteral("reason"), reason},
         {QStringLiteral("until"), until}});
}

QList<OwnMonth> ownMonths(TDataCon& data, int year) {
    // The lateral call runs the cycle function once per year of the series: for year 2025 that is
    // 2024 and 2025, ordered by year then month so the oldest month comes first. The fifth column
    // is true when any of collections, total_collection or expenses is set.
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral(
            "SELECT to_char(make_date(y, month, 1), 'YYYY-MM-DD'), state, late, changed, "
            "collections IS NOT NULL OR total_collection IS NOT NULL OR expenses IS NOT NULL, "
            "to_char(due, 'YYYY-MM-DD'), coalesce(reason, ''), "
            "coalesce(to_char(reopen_until, 'YYYY-MM-DD'), '') "
            "FROM generate_series(:year::int - 1, :year::int) AS y, "
            "LATERAL vestrel_month_cycle(y) WHERE state <> 'future' "
            "AND officeid = (SELECT vestrel_office()) ORDER BY y, month"),
        {{QStringLiteral("year"), year}});
    QList<OwnMonth> out;
    for (int i = 0; i < r.rowCount(); ++i) {
        OwnMonth m;
        m.monthStart = r.text(i, 0);
        m.state = r.text(i, 1);
        // Booleans arrive in PostgreSQL's text form, so only "t" reads as true and any other text
        // as false.
        m.late = r.text(i, 2) == QLatin1String("t");
        m.changed = r.text(i, 3) == QLatin1String("t");
        m.hasEntries = r.text(i, 4) == QLatin1String("t");
        m.due = r.text(i, 5);
        m.reason = r.text(i, 6);
        m.reopenUntil = r.text(i, 7);
        out.append(m);
    }
    return out;
}

QString today(TDataCon& data) {
    return data.UniConnection1()
        .exec(QStringLiteral("SELECT to_char(vestrel_today(), 'YYYY-MM-DD')"))
        .text(0, 0);
}

} // namespace CycleStore
