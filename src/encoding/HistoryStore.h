#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TDataCon;

// Closed months and the change history. The database keeps both: its triggers record every
// change of a collection, expense or "Total Collection" row and refuse changes of a closed
// office-month; closing and reopening go through set_month_closed, which only an account of
// office 5 may call.
namespace HistoryStore {

// The text of the database's refusal, shown as it is.
inline const QString ClosedMonthText = QStringLiteral("This month is closed for changes.");
// The SQLSTATE of that refusal.
inline constexpr const char* ClosedMonthState = "VD001";

// Whether the office's month starting on monthStart ("yyyy-mm-01"; any day of it will do) is
// closed.
bool isMonthClosed(TDataCon& data, const QString& office, const QString& monthStart);

// The office's closed months from firstMonth to lastMonth (both "yyyy-mm-01"), as "yyyy-mm-01".
QSet<QString> closedMonths(TDataCon& data, const QString& office, const QString& firstMonth,
                           const QString& lastMonth);

// Closes or reopens the office's month on behalf of the account set for this client's changes.
// Throws DbError when the account may not (not of office 5) or the office does not exist.
void closeMonth(TDataCon& data, const QString& office, const QString& monthStart);
void reopenMonth(TDataCon& data, const QString& office, const QString& monthStart);

// Every office, as number and name, in number order.
struct Office {
    QString id;
    QString name;
};
QList<Office> offices(TDataCon& data);

// How a closed month was closed: "MM/dd/yyyy HH:mm by NAME"; empty when the month is open.
QString closedBy(TDataCon& data, const QString& office, const QString& monthStart);

struct Change {
    QString id;      // change_historyid
    QString at;      // the time of the change as the server keeps it (microseconds)
    QString when;    // "MM/dd/yyyy HH:mm:ss"
    QString account; // "NAME (id)", empty when the change named none
    QString workstation;
    QString action;    // insert, update, delete, close, reopen
    QString kind;      // collection, expense, total, month
    QString office;    // office number
    QString date;      // "yyyy-mm-dd"
    QString key;       // category or expense item
    QString oldAmount; // server text, empty for none
    QString newAmount;
};

// Empty members match everything.
struct Filter {
    QString office;
    QString monthStart; // "yyyy-mm-01"
    QString account;    // end_userid
    int year = 0;       // without a month: the changes of this year's days
};

// The changes that match, newest first.
QList<Change> changes(TDataCon& data, const Filter& f);

// How many changes the History window reads at a time.
inline constexpr int PageRows = 300;

// Up to `rows` of the changes that match, newest first, starting after `after` (null: from the
// newest; `rows` 0: all the rest); `more` tells whether older ones follow. Each page reads only its
// own rows: an index gives every choice's changes in time order, so a page costs the same however
// long the history.
struct Page {
    QList<Change> rows;
    bool more = false;
};
Page changesPage(TDataCon& data, const Filter& f, const Change* after, int rows = PageRows);

// The accounts that appear in the history of an office (empty: any office), as "id" and label.
struct Account {
    QString id;
    QString label;
};
QList<Account> accountsInHistory(TDataCon& data, const QString& office);

// Comma-separated values with a header line; fields with a comma, quote or line break are quoted.
QString toCsv(const QList<Change>& rows);

} // namespace HistoryStore
