#pragma once

class TDataCon;

class QObject;
class QString;
class QWidget;

// The "Collections" ribbon button: the main window's frame host replaces the current frame by a
// new collections frame.
void ShowCollectionsFrame(QObject* sender);

// The "Transaction" ribbon button: the main window's frame host replaces the current frame by a
// new transaction frame.
void ShowTransactionFrame(QObject* sender);

// The "Status" ribbon button (office 5 only): the frame host shows which offices have entered
// which months.
void ShowStatusFrame(QObject* sender);

// Creates the daily collection entry window that lives for the whole run (Daily_opForms), owned
// by `owner` (the main window). The program calls it once at start, after the data module.
void CreateDaily_opForms(TDataCon& data, QWidget* owner);

// Creates the monthly expense entry window that lives for the whole run (MonthExp_Forms), owned
// by `owner` (the main window). The program calls it once at start, after the daily one.
void CreateMonthExp_Forms(TDataCon& data, QWidget* owner);
