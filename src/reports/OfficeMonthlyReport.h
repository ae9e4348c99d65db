#pragma once

#include "reports/BandReport.h"
#include "reports/ReportStore.h"

#include <QDate>
#include <QString>

#include <vector>

struct ReportSignatories;

// The monthly income report of an office other than the market office: a row per day, a column
// per category of the office and a TOTAL column, on the landscape "8.5 x 13 in" paper of the
// market office's report. The columns are as wide as their widest amount and the longest word of
// their title (titles wrap over several lines); when they do not fit the page at 9 point, the
// report tries 8 and 7 point, and past that continues the columns on further pages, each
// repeating the day column, so no column is ever cut.
namespace OfficeMonthlyReport {

struct ColumnPlan {
    int column = -1;  // index into the income's columns; -1: TOTAL
    double width = 0; // mm
    QStringList titleLines;
};

struct Plan {
    double pointSize = 9;
    double dayWidth = 0;
    std::vector<std::vector<ColumnPlan>> groups; // one table (and page run) per group
};

inline constexpr double PrintableWidth = 317.5; // 330.2 mm less two margins of 6.35 mm

Plan plan(const ReportStore::MonthlyIncome& income, const QDate& month);

Reports::GeneratedReport generate(const ReportStore::MonthlyIncome& income, const QDate& month,
                                  const QString& officeName, const ReportSignatories& who);

} // namespace OfficeMonthlyReport
