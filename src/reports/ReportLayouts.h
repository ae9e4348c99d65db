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

// Reads the three classification datasets again, so items added meanwhile are listed, and lays
// the document out.
Reports::GeneratedReport GenerateClassificationDocument(TDataCon& data);

// Positions of the monthly report's table, in mm from the left margin: the rules between and
// around its seven columns.
inline constexpr double MonthlyRules[] = {1.32, 34.7, 73.4, 112.0, 150.6, 189.3, 227.9, 266.4};
inline constexpr const char* MonthlyAmountFields[] = {"TABLES", "ENT. VEGETABLES", "LIGHT",
                                                      "C.R",    "OTHERS / WATER",  "TOTAL"};
// An amount ends this far before its column's right rule.
inline constexpr double MonthlyAmountInset = 1.3;
