#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TDataCon;

// The statements of the report frame.
namespace ReportStore {

// The years in which `office` has collections, newest first, from the month summary.
QStringList collectionYears(TDataCon& data, const QString& office);

struct Office {
    QString id;
    QString name;
};

// The offices the account may report on: every office for office 5, its own for the others (the
// server's row policies decide).
QList<Office> reportOffices(TDataCon& data);

// An office's name ("" when the account may not read it).
QString officeName(TDataCon& data, const QString& office);

// One amount column of an office's monthly income report.
struct IncomeColumn {
    QString key;   // the category's number, or "name:" and a row's text that no category claims
    QString title; // the category's name as it reads now
};

// An office's income of one month by day and category. Rows go to the column of their category
// (joined by the office and the category's name, which a rename writes into the rows too), so a
// renamed category keeps its column and its past income. A "Monthly" amount is one row of its
// own after the days.
struct MonthlyIncome {
    QList<IncomeColumn> columns; // every category of the office, in the order they were made
    struct Day {
        QString label;       // the day of the month ("1" to "31"), or "Monthly"
        QStringList amounts; // per column, the server's numeric text ("" for none)
        QString total;       // the day's sum
    };
    QList<Day> days;
};

MonthlyIncome monthlyIncome(TDataCon& data, const QString& office, const QDate& month);

} // namespace ReportStore
