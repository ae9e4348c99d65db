#pragma once

#include <QStringList>

class TDataCon;

// The statements of the report frame.
namespace ReportStore {

// The years in which `office` has collections, newest first, from the month summary.
QStringList collectionYears(TDataCon& data, const QString& office);

} // namespace ReportStore
