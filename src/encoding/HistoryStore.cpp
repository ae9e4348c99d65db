#include "encoding/HistoryStore.h"

#include "data/DataConn.h"
#include "widgets/TableExport.h"

#include <QStringList>

#include <iterator>

namespace HistoryStore {

namespace {

void setClosed(TDataCon& data, const QString& office, const QString& monthStart, bool closing) {
    // Inside a transaction, so the account set for this client's changes reaches the server.
    data.UniConnection1().transaction([&] {
        data.UniConnection1().exec(
            QStringLiteral("SELECT set_month_closed(:office::integer, :month::date, :closing)"),
            {{QStringLiteral("office"), office},
             {QStringLiteral("month"), monthStart},
             {QStringLiteral("closing"),
              closing ? QStringLiteral("true") : QStringLiteral("false")}});
    });
}

} // namespace

bool isMonthClosed(TDataCon& data, const QString& office, const QString& monthStart) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("HistoryStore"));
    q.exec(QStringLiteral("SELECT count(*) as n FROM closed_month WHERE officeid = "
                          ":office::integer and month = date_trunc('month', :month::date)::date"),
           {{QStringLiteral("office"), office}, {QStringLiteral("month"), monthStart}});
    const bool closed = q.fieldAsInteger(QStringLiteral("n")) > 0;
    q.close();
    return closed;
}

QSet<QString> closedMonths(TDataCon& data, const QString& office, const QString& firstMonth,
                           const QString& lastMonth) {
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral("SELECT to_char(month, 'YYYY-MM-DD') FROM closed_month WHERE officeid = "
                       ":office::integer and month >= :first::date and month <= :last::date"),
        {{QStringLiteral("office"), office},
         {QStringLiteral("first"), firstMonth},
         {QStringLiteral("last"), lastMonth}});
    QSet<QString> months;
    for (int row = 0; row < r.rowCount(); ++row)
        months.insert(r.text(row, 0));
    return months;
}

QList<Office> offices(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("HistoryStore"));
    q.exec(QStringLiteral("SELECT officeid, off_name FROM offices ORDER BY officeid"));
    QList<Office> out;
    for (q.first(); !q.eof(); q.next())
        out.append({q.fieldAsString(QStringLiteral("officeid")),
                    q.fieldAsString(QStringLiteral("off_name"))});
    q.close();
    return out;
}

QString closedBy(TDataCon& data, const QString& office, const QString& monthStart) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("HistoryStore"));
    q.exec(QStringLiteral(
               "SELECT concat(to_char(c.closed_at, 'MM/DD/YYYY HH24:MI'), ' by ', "
               "coalesce(nullif(trim(concat(u.end_fname, ' ', u.end_lname)), ''), u.usernames, "
               "'?')) as closed FROM closed_month c LEFT JOIN end_user u ON u.end_userid = "
               "c.end_userid WHERE c.officeid = :office::integer "
               "and c.month = date_trunc('month', :month::date)::date"),
           {{QStringLiteral("office"), office}, {QStringLiteral("month"), monthStart}});
    const QString text =
        q.recordCount() > 0 ? q.fieldAsString(QStringLiteral("closed")) : QString();
    q.close();
    return text;
}

void closeMonth(TDataCon& data, const QString& office, const QString& monthStart) {
    setClosed(data, office, monthStart, true);
}

void reopenMonth(TDataCon& data, const QString& office, const QString& monthStart) {
    setClosed(data, office, monthStart, false);
}

namespace {

// The changes of `f` after `after` (none: from the newest), newest first; at most `limit` rows
// (0: all). Every choice is one range of an index whose last columns are the time of the change
// and its key, read backwards: an office's or every office's month, year or whole history. So
// the rows come in the order listed and the read stops at the page's end, with no sort and no
// walk through other stretches of the history.
QList<Change> readChanges(TDataCon& data, const Filter& f, const Change* after, int limit) {
    SqlParams params;
    QStringList where;
    if (!f.monthStart.isEmpty()) {
        where << QStringLiteral("h.month = :month::date");
        params.emplace_back(QStringLiteral("month"), f.monthStart);
    } else if (f.year > 0) {
        where << QStringLiteral("h.year = :year::smallint");
        params.emplace_back(QStringLiteral("year"), QString::number(f.year));
    }
    if (!f.office.isEmpty()) {
        where << QStringLiteral("h.officeid = :office::integer");
        params.emplace_back(QStringLiteral("office"), f.office);
    }
    if (!f.account.isEmpty()) {
        where << QStringLiteral("h.end_userid = :account::integer");
        params.emplace_back(QStringLiteral("account"), f.account);
    }
    if (after != nullptr) {
        where << QStringLiteral(
            "(h.changed_at, h.change_historyid) < (:at::timestamp, :id::bigint)");
        params.emplace_back(QStringLiteral("at"), after->at);
        params.emplace_back(QStringLiteral("id"), after->id);
    }
    const QString order = QStringLiteral(" ORDER BY h.changed_at DESC, h.change_historyid DESC");
    const QString picked =
        QStringLiteral("SELECT h.change_historyid, h.changed_at, h.end_userid, h.workstation, "
                       "h.action, h.kind, h.officeid, h.dates, h.row_key, h.old_amount, "
                       "h.new_amount FROM change_history h") +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(" AND ")) + order +
        (limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString());
    const QString sql =
        QStringLiteral(
            "SELECT h.change_historyid, h.changed_at::text as at, "
            "to_char(h.changed_at, 'MM/DD/YYYY HH24:MI:SS') as changed, "
            "CASE WHEN h.end_userid IS NULL THEN '' ELSE concat(coalesce(nullif(trim(concat("
            "u.end_fname, ' ', u.end_lname)), ''), u.usernames, '?'), ' (', h.end_userid, ')') "
            "END as account, h.workstation, h.action, h.kind, h.officeid, "
            "to_char(h.dates, 'YYYY-MM-DD') as day, h.row_key, h.old_amount, h.new_amount "
            "FROM (") +
        picked + QStringLiteral(") h LEFT JOIN end_user u ON u.end_userid = h.end_userid") + order;
    // A page's statement is prepared at its first send and its plan made once per session, not
    // again at every send: it is the same index range whatever the office, month, year or place
    // in the list, and planning it with its row policy takes about as long as reading the page.
    // The setting holds for the round trip only (its implicit transaction).
    const std::vector<PgResult> results = data.UniConnection1().execTogether(
        {{QStringLiteral("SELECT set_config('plan_cache_mode', 'force_generic_plan', true)"), {}},
         {sql, params, true}});
    const PgResult& r = results.back();
    // the members in the order of the statement's columns
    static constexpr QString Change::*columns[] = {
        &Change::id,          &Change::at,     &Change::when,      &Change::account,
        &Change::workstation, &Change::action, &Change::kind,      &Change::office,
        &Change::date,        &Change::key,    &Change::oldAmount, &Change::newAmount};
    QList<Change> out;
    out.reserve(r.rowCount());
    for (int row = 0; row < r.rowCount(); ++row) {
        Change c;
        for (int col = 0; col < int(std::size(columns)); ++col)
            c.*columns[col] = r.text(row, col);
        out.append(c);
    }
    return out;
}

} // namespace

QList<Change> changes(TDataCon& data, const Filter& f) {
    return readChanges(data, f, nullptr, 0);
}

Page changesPage(TDataCon& data, const Filter& f, const Change* after, int rows) {
    Page page;
    if (rows <= 0) {
        page.rows = readChanges(data, f, after, 0);
        return page;
    }
    page.rows = readChanges(data, f, after, rows + 1);
    page.more = page.rows.size() > rows;
    if (page.more)
        page.rows.removeLast();
    return page;
}

QList<Account> accountsInHistory(TDataCon& data, const QString& office) {
    // One probe of the (account, office) index per account the user may see, instead of reading
    // the office's whole history for its distinct accounts (the LIMIT keeps each probe a probe:
    // as a semi-join the planner may walk the whole index beside the accounts). Ordering by that
    // index keeps the probe on it: with a plain LIMIT the planner may take the first matching
    // row of a table scan as near at hand (the statistics spread the history evenly over the
    // accounts), and an account without changes then reads the whole history.
    SqlQuery q(&data.UniConnection1(), QStringLiteral("HistoryStore"));
    q.exec(
        QStringLiteral("SELECT u.end_userid, concat(coalesce(nullif(trim(concat(u.end_fname, ' ', "
                       "u.end_lname)), ''), u.usernames, '?'), ' (', u.end_userid, ')') as label "
                       "FROM end_user u CROSS JOIN LATERAL (SELECT 1 FROM change_history h "
                       "WHERE h.end_userid = u.end_userid") +
            (office.isEmpty() ? QString() : QStringLiteral(" AND h.officeid = :office::integer")) +
            QStringLiteral(" ORDER BY h.end_userid, h.officeid LIMIT 1) h ORDER BY label"),
        office.isEmpty() ? SqlParams{} : SqlParams{{QStringLiteral("office"), office}});
    QList<Account> out;
    for (q.first(); !q.eof(); q.next())
        out.append({q.fieldAsString(QStringLiteral("end_userid")),
                    q.fieldAsString(QStringLiteral("label"))});
    q.close();
    return out;
}

QString toCsv(const QList<Change>& rows) {
    QString out = QStringLiteral("When,Account,Workstation,Action,Kind,Office,Date,Category or "
                                 "item,Old amount,New amount\r\n");
    for (const Change& c : rows) {
        const QStringList fields{c.when,   c.account, c.workstation, c.action,    c.kind,
                                 c.office, c.date,    c.key,         c.oldAmount, c.newAmount};
        QStringList quoted;
        for (const QString& f : fields)
            quoted << TableExport::csvField(f);
        out += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

} // namespace HistoryStore
