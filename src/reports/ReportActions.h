#pragma once

class QObject;
class QWidget;
class TDataCon;
class Shell;

// Has the "Reports" ribbon button (sSpeedButton7) host the report frame. The report definitions
// join the data module through RegisterReportComponents(), called before the module is created.
void RegisterReports(Shell& mainForm);

// The "Reports" ribbon button: the main window's frame host replaces the current frame by a new
// report frame.
void ShowReportFrame(QObject* sender);

// The expenditure classification document, read afresh from `data`, in a preview window
// of its own with print and "Save as PDF". The window belongs to `parent` and frees itself when
// closed; it is returned shown.
QWidget* ShowClassificationDocument(TDataCon& data, QWidget* parent);
