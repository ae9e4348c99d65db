#pragma once

#include <QString>

// The collection roll-up: recomputes the office's "Total Collection" row in op_transation for the
// month that starts on monthStart ("yyyy-mm-01"), so that it holds the sum of every op_collection
// row of the office in that calendar month, daily and "Monthly" rows alike. The row is dated on
// the first of the month, tied to expense item 1 and stamped with `user` and the time. A month
// without collection rows holds 0.
//
// Runs in one transaction with whatever the caller is doing in its own transaction (a save or a
// delete), so the collection rows and their total never disagree.
void RollUpCollections(const QString& office, const QString& monthStart, const QString& user);
