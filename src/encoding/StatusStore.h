#pragma once

#include <QList>
#include <QString>

class TDataCon;

// Which offices have entered which months: for office 5, which keeps after the others.
namespace StatusStore {

// How far an office has got with entering a month.
enum class MonthState {
    Future,          // the month has not begun (by the cycle's date)
    Nothing,         // no "Total Collection" row yet
    CollectionsOnly, // its "Total Collection" row, no expense
    Complete,        // its "Total Collection" row and at least one expense
};

// Where the month stands in the cycle (vestrel_month_cycle).
enum class Cycle {
    Future,
    Open,      // not submitted, not yet due
    Late,      // not submitted (or returned) after its due day
    Submitted, // waiting for office 5
    Nothing,   // submitted as "nothing to report"
    Returned,  // sent back to the office with a reason
    Reopened,  // accepted, then reopened by office 5
    Accepted,  // accepted: closed
};

struct MonthStatus {
    MonthState state = MonthState::Nothing;
    Cycle cycle = Cycle::Open;
    bool changed = false; // changed since it was submitted
    QString due;          // yyyy-mm-dd
    QString reason;       // of a return or reopening
    QString reopenUntil;  // yyyy-mm-dd, or empty
    // the month's figures (office_month_figures), server text; empty where it has none
    QString entries;     // the sum of its collection rows
    QString collections; // its "Total Collection" roll-up
    QString expenses;    // the sum of its expenses
    int expenseRows = 0;
    bool onTime = false; // first submitted by its due day
    // as submitted, where they differ from the month's own (changed); empty otherwise
    QString submittedCollections;
    QString submittedExpenses;
};

struct OfficeYear {
    QString officeid;
    QString name;
    MonthStatus months[12];
    int monthsDue = 0; // months whose due day has passed, or submitted before it
    int submittedOnTime = 0;
};

// The offices the account sees (office 5: every office but 5), by name, with the twelve months of
// `year`, in one round trip.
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
