#include "encoding/HistoryStore.h"

#include "app/TableExport.h"
#include "data/DataConn.h"

#include <QDate>
#include <QStringList>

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

QList<Change> changes(TDataCon& data, const Filter& f) {
    // Only the conditions that are set go into the statement, each a range or an equality an
    // index serves: (office, day) for an office, the day for every office, the account for an
    // account; so a month or a year reads that stretch of the history, however long it is.
    // Newest first by the time of the change: no index gives that order, so the rows found are
    // sorted, never found by walking the whole history backwards in the order of its key.
    QString from;
    QString to;
    if (!f.monthStart.isEmpty()) {
        const QDate m = QDate::fromString(f.monthStart, QStringLiteral("yyyy-MM-dd"));
        from = f.monthStart;
        to = m.addMonths(1).toString(QStringLiteral("yyyy-MM-dd"));
    } else if (f.year > 0) {
        from = QDate(f.year, 1, 1).toString(QStringLiteral("yyyy-MM-dd"));
        to = QDate(f.year + 1, 1, 1).toString(QStringLiteral("yyyy-MM-dd"));
    }
    QStringList where;
    SqlParams params;
    if (!f.office.isEmpty())
        params.emplace_back(QStringLiteral("office"), f.office);
    if (!from.isEmpty()) {
        params.emplace_back(QStringLiteral("from"), from);
        params.emplace_back(QStringLiteral("to"), to);
    }
    if (!f.office.isEmpty() && !from.isEmpty())
        // An office's days as one range of the (office, day) index: written as row comparisons,
        // which only that index serves, so the planner does not walk every office's days by the
        // day index and drop the other offices' rows.
        where << QStringLiteral("(h.officeid, h.dates) >= (:office::integer, :from::date) AND "
                                "(h.officeid, h.dates) < (:office::integer, :to::date)");
    else if (!f.office.isEmpty())
        where << QStringLiteral("h.officeid = :office::integer");
    else if (!from.isEmpty())
        where << QStringLiteral("h.dates >= :from::date AND h.dates < :to::date");
    if (!f.account.isEmpty()) {
        where << QStringLiteral("h.end_userid = :account::integer");
        params.emplace_back(QStringLiteral("account"), f.account);
    }
    SqlQuery q(&data.UniConnection1(), QStringLiteral("HistoryStore"));
    q.exec(QStringLiteral(
               "SELECT to_char(h.changed_at, 'MM/DD/YYYY HH24:MI:SS') as changed, "
               "CASE WHEN h.end_userid IS NULL THEN '' ELSE concat(coalesce(nullif(trim(concat("
               "u.end_fname, ' ', u.end_lname)), ''), u.usernames, '?'), ' (', h.end_userid, ')') "
               "END as account, h.workstation, h.action, h.kind, h.officeid, "
               "to_char(h.dates, 'YYYY-MM-DD') as day, h.row_key, h.old_amount, h.new_amount "
               "FROM change_history h LEFT JOIN end_user u ON u.end_userid = h.end_userid ") +
               (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(" AND ")) +
               QStringLiteral(" ORDER BY h.changed_at DESC, h.change_historyid DESC"),
           params);
    QList<Change> out;
    for (q.first(); !q.eof(); q.next()) {
        Change c;
        c.when = q.fieldAsString(QStringLiteral("changed"));
        c.account = q.fieldAsString(QStringLiteral("account"));
        c.workstation = q.fieldAsString(QStringLiteral("workstation"));
        c.action = q.fieldAsString(QStringLiteral("action"));
        c.kind = q.fieldAsString(QStringLiteral("kind"));
        c.office = q.fieldAsString(QStringLiteral("officeid"));
        c.date = q.fieldAsString(QStringLiteral("day"));
        c.key = q.fieldAsString(QStringLiteral("row_key"));
        c.oldAmount = q.fieldAsString(QStringLiteral("old_amount"));
        c.newAmount = q.fieldAsString(QStringLiteral("new_amount"));
        out.append(c);
    }
    q.close();
    return out;
}

QList<Account> accountsInHistory(TDataCon& data, const QString& office) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("HistoryStore"));
    q.exec(QStringLiteral(
               "SELECT DISTINCT h.end_userid, concat(coalesce(nullif(trim(concat(u.end_fname, "
               "' ', u.end_lname)), ''), u.usernames, '?'), ' (', h.end_userid, ')') as label "
               "FROM change_history h LEFT JOIN end_user u ON u.end_userid = h.end_userid "
               "WHERE h.end_userid IS NOT NULL "
               "AND (:office::integer IS NULL OR h.officeid = :office::integer) ORDER BY label"),
           {{QStringLiteral("office"), office.isEmpty() ? QVariant() : QVariant(office)}});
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
