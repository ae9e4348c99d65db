#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TDataCon;

// The statements of the collection screens, each on a query of its own over the data module given.
//
// Every save and delete runs with the office's month roll-up in one transaction. Writers of one
// office-month are serialised by a transaction-level advisory lock taken before the month is
// summed, so after any interleaving of clerks the "Total Collection" row equals the sum of the
// month's rows. A day's amount of a category and an office's "Monthly" amount are one row each
// (a unique index keeps them so) and are written with upserts.
// The SQLSTATE of a save whose category or expense item was removed or renamed meanwhile.
inline constexpr const char* EntryGoneState = "VD002";

namespace CollectionStore {

// "<OFFICE NAME> COLLECTIONS", the collections frame's caption.
QString officeCaption(TDataCon& data, const QString& office);

// The offices other than office 5, in the server's order.
QStringList otherOfficeNames(TDataCon& data);

// The years an office-5 user may enter for other offices: from the server's current year down to
// 2019, newest first (a month an office left out this year can be entered too).
QStringList pastYears(TDataCon& data);

// "JAN".."DEC": the months of `year` in which the office has no daily collection row in the
// server's current year.
QStringList monthsWithoutDailyRows(TDataCon& data, const QString& office, const QString& year);

// The office's "Monthly" amount of the month starting on monthStart ("yyyy-mm-01"), as the
// server's text; nullopt when it has none.
std::optional<QString> monthlyAmount(TDataCon& data, const QString& office,
                                     const QString& monthStart);

// The office's daily rows of a month: how many, and their sum as the server's text.
struct DailyRows {
    int count = 0;
    QString total;
};
DailyRows dailyRowsOfMonth(TDataCon& data, const QString& office, const QString& monthStart);

// Stores `amount` (a checked amount text) as the category's amount of the day ("yyyy-mm-dd"),
// replacing any amount it had, and rolls the month up. The category must still be one of the
// office's (it is held until the save commits, so a rename or delete waits for it); otherwise a
// DbError with EntryGoneState is thrown and nothing is written.
void saveDaily(TDataCon& data, const QString& office, const QString& category, const QString& day,
               const QString& amount, const QString& user);

// Removes the category's amount of the day and rolls the month up.
void deleteDaily(TDataCon& data, const QString& office, const QString& category, const QString& day,
                 const QString& user);

// Stores `amount` as the office's "Monthly" amount of the month, replacing the one it had, and
// rolls the month up.
void saveMonthly(TDataCon& data, const QString& office, const QString& monthStart,
                 const QString& amount, const QString& user);

// The roll-up itself: the office's "Total Collection" row of the month (expense item 1, dated on
// the first of the month) becomes the sum of every collection row of the office in that month,
// 0 when there is none, stamped with `user` and the time. Joins the caller's transaction.
void rollUp(TDataCon& data, const QString& office, const QString& monthStart, const QString& user);

} // namespace CollectionStore
