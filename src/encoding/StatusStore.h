#pragma once

#include <QList>
#include <QString>

class TDataCon;

// Which offices have entered which months: for office 5, which keeps after the others.
namespace StatusStore {

// How far an office has got with a month.
enum class MonthState {
    Future,          // the month has not begun (by the server's date)
    Nothing,         // no "Total Collection" row yet
    CollectionsOnly, // its "Total Collection" row, no expense
    Complete,        // its "Total Collection" row and at least one expense
};

struct MonthStatus {
    MonthState state = MonthState::Nothing;
    QString collections; // the "Total Collection" amount, server text; empty without one
    QString expenses;    // the sum of the month's expenses, server text; empty without any
    int expenseRows = 0;
};

struct OfficeYear {
    QString officeid;
    QString name;
    MonthStatus months[12];
};

// Every office but 5, by name, with the twelve months of `year`, in one round trip.
QList<OfficeYear> yearStatus(TDataCon& data, int year);

// An office's collections and expenses of one month, as server text ("0" for none).
struct MonthFigures {
    QString collections;
    QString expenses;
};

// Where a month's collections are read: the sum of its collection rows, as the collections year
// table shows them, or its "Total Collection" roll-up row, as the expense year table shows it.
enum class CollectionsFrom { Entries, RollUp };

// The twelve months of `year` of an office: its collections and its expenses (every expense row
// but the "Total Collection" roll-up), from one statement.
QList<MonthFigures> officeYearFigures(TDataCon& data, const QString& office, int year,
                                      CollectionsFrom from);

// The years offered: from the server's current year down to 2019.
QList<int> years(TDataCon& data);

} // namespace StatusStore
