#pragma once

#include <QList>
#include <QModelIndexList>
#include <QString>

class QAbstractItemModel;
class QModelIndex;

// Turns what a grid shows into text for other programs: CSV files for a spreadsheet and
// tab-separated text for the clipboard. No widgets: the grid says which columns it shows.
namespace TableExport {

// A cell as a spreadsheet should read it: the server's own text where the model keeps it (amounts
// plain with a full stop, dates yyyy-mm-dd), a date value as yyyy-mm-dd, else the text shown.
QString cellText(const QModelIndex& index);

// A cell a spreadsheet would run as a formula (one starting with =, +, -, @, a tab or a carriage
// return) with a single quote in front, so it is read as the text it is. A plain number ("-12.50",
// an amount as the server writes it) stays as it is, so it is still read as a number.
QString neutralised(const QString& text);

// One CSV field: neutralised, then quoted, with its quotes doubled, when it holds a comma, a quote
// or a line break (or starts or ends with a space, which some readers would trim).
QString csvField(const QString& text);

// The model's rows under a header of the column titles as shown, in `columns` order; lines end
// in CR LF.
QString toCsv(const QAbstractItemModel& model, const QList<int>& columns);

// The selected cells as rows of tab-separated text, one line per row, in row and column order.
// Cells are taken at their rows' and columns' crossings (a gap in a row is an empty cell); tabs
// and line breaks inside a cell become spaces.
QString toTsv(const QModelIndexList& selected);

// Writes `csv` as UTF-8 with a byte-order mark, by which spreadsheets know the encoding.
// Replaces the file only once the whole text is written; false with `error` set on failure.
bool writeCsvFile(const QString& path, const QString& csv, QString* error = nullptr);

} // namespace TableExport
