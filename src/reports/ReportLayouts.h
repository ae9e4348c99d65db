#pragma once

#include "reports/BandReport.h"

#include <QDate>
#include <QString>

class TDataCon;

// The two report definitions the data module holds: the monthly income report
// Zuvezizu_MonReport over Zuvezizu_MonthlyDBPipeline, and the expenditure classification
// document TempletReport over Main_docDBPipeline, Main1_docDBPipeline and Main2_docDBPipeline.

// Builds both definitions, owned by `data`, and adds them, their bands and elements to its
// components.
void AddReportComponents(TDataCon& data);

// Has every data module made from now on hold the report definitions.
void RegisterReportComponents();

// The definitions held by `data`.
Reports::BandReport* Zuvezizu_MonReport(TDataCon& data);
Reports::BandReport* TempletReport(TDataCon& data);

// Band hooks of TempletReport (`templet`): a group without second-level rows, and a second-level
// row without third-level rows, print no sub-report (and so no empty lines).
void ppDetailBand1BeforeGenerate(Reports::Generation& g, Reports::BandReport& templet);
void ppDetailBand4BeforeGenerate(Reports::Generation& g, Reports::BandReport& templet);

// The signature block of the monthly report, from [Report] of the configuration file.
struct ReportSignatories {
    QString preparedBy;
    QString notedBy;
    QString notedByTitle;

    static ReportSignatories read(const QString& iniName);
};

// English month name in upper case, whatever the workstation's language: "MARCH".
QString UpperMonthName(const QDate& date);

// Runs Zuvezizu_Monthly of `data` for the month of `month`, sets the captions ("MARCH INCOME 2026",
// "MARCH") and the signature block, and lays the report out.
Reports::GeneratedReport GenerateMonthlyReport(TDataCon& data, const QDate& month,
                                               const QString& iniName);

// The monthly income report of any office: the market office's (office "4") in its own layout,
// every other office's with a column per category (OfficeMonthlyReport). The document's title
// names the report, the month and the office.
Reports::GeneratedReport GenerateMonthlyReport(TDataCon& data, const QString& office,
                                               const QDate& month, const QString& iniName);

// "Public Market income March 2026": the title of a monthly report, and the name its PDF is
// offered under.
QString MonthlyReportTitle(const QString& officeName, const QDate& month);

// Reads the three classification datasets again, so items added meanwhile are listed, and lays
// the document out; every page's foot carries the day it was made and "Page n of m".
Reports::GeneratedReport
GenerateClassificationDocument(TDataCon& data, const QDate& printed = QDate::currentDate());

// Positions of the monthly report's table, in mm from the left margin: the rules between and
// around its seven columns.
inline constexpr double MonthlyRules[] = {1.32, 34.7, 73.4, 112.0, 150.6, 189.3, 227.9, 266.4};
inline constexpr const char* MonthlyAmountFields[] = {"TABLES", "ENT. VEGETABLES", "LIGHT",
                                                      "C.R",    "OTHERS / WATER",  "TOTAL"};
// An amount ends this far before its column's right rule.
inline constexpr double MonthlyAmountInset = 1.3;
