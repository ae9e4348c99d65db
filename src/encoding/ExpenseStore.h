#pragma once

#include <QString>

class TDataCon;

// The statements of the expense screens, each on a query of its own over the data module given.
//
// An office's amount for an expense item in a month is one op_transation row, found by the item's
// number, the office and the month's first day (a unique index keeps it so); its trans_descrip
// only carries the item's name for the year table. Saves are upserts, so a clerk whose list was
// stale, or two clerks saving the same item at once, still leave one row holding the last amount.
namespace ExpenseStore {

// Whether the office has its "Total Collection" row (expense item 1) for the month starting on
// monthStart ("yyyy-mm-01"); a month's expenses are entered only once it has.
bool hasTotalCollection(TDataCon& data, const QString& office, const QString& monthStart);

// The first year in which the office has an expense or Total Collection row; `orElse` when it
// has none.
int firstYear(TDataCon& data, const QString& office, int orElse);

// The three classification texts of an expense item: main group, then the sub-group or the
// item's own node, then the item's own node under a sub-group. Empty where a level is missing.
struct Classification {
    QString main;
    QString second;
    QString third;
};
Classification classification(TDataCon& data, const QString& itemId);

// Stores `amount` (a checked amount text) as the office's amount of the item in the month,
// replacing the amount it had, stamped with `user` and the server's time. The row takes the
// item's current description (`description` is not used for it); an item deleted meanwhile
// throws a DbError with EntryGoneState.
void saveAmount(TDataCon& data, const QString& office, const QString& itemId,
                const QString& description, const QString& monthStart, const QString& amount,
                const QString& user);

// Removes the office's amount of the item in the month, if there is one. The roll-up row (item
// 1) is never removed here.
void removeAmount(TDataCon& data, const QString& office, const QString& itemId,
                  const QString& monthStart);

} // namespace ExpenseStore
