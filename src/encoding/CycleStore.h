#pragma once

#include <QList>
#include <QString>

class TDataCon;

// The month cycle's decisions. Each is one call of the database's function, which checks the
// account of the session and the month's state and refuses with a message of its own.
namespace CycleStore {

// Submits the session's office's month (monthStart: yyyy-mm-01) as its entries stand, or as
// "nothing to report" when it has none.
void submitMonth(TDataCon& data, const QString& monthStart, bool nothingToReport);
// Office 5.
void acceptMonth(TDataCon& data, const QString& office, const QString& monthStart);
void returnMonth(TDataCon& data, const QString& office, const QString& monthStart,
                 const QString& reason);
// `until` yyyy-mm-dd, or empty: until office 5 accepts it again.
void reopenMonth(TDataCon& data, const QString& office, const QString& monthStart,
                 const QString& reason, const QString& until);

// A month of the session's own office that needs its attention.
struct OwnMonth {
    QString monthStart; // yyyy-mm-01
    QString state;      // 'open', 'submitted', 'returned', 'reopened', 'accepted'
    bool late = false;
    bool changed = false;
    bool hasEntries = false;
    QString due;    // yyyy-mm-dd
    QString reason; // of a return or reopening
    QString reopenUntil;
};

// The session's office's months of `year` and the year before that have begun by the cycle's
// date, oldest first.
QList<OwnMonth> ownMonths(TDataCon& data, int year);

// The cycle's date (yyyy-mm-dd).
QString today(TDataCon& data);

} // namespace CycleStore
