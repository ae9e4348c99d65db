#pragma once

#include "encoding/HistoryStore.h"

#include <QDialog>
#include <QHash>
#include <QString>

class TDataCon;

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The change history ("History" of the main menu): an office-month's changes, newest first, with
// who made them from which workstation, filtered by office, month, account and any text, sorted
// by a click on a column's title, and exported as CSV. Office 5 sees every office; the other
// offices see their own.
class THistory_forms : public QDialog {
    Q_OBJECT
public:
    // `office` is the user's office.
    explicit THistory_forms(TDataCon& data, const QString& office, QWidget* owner = nullptr);

    QComboBox* sComboBox3;  // office ("All offices" for office 5)
    QComboBox* sComboBox1;  // year ("All years")
    QComboBox* sComboBox2;  // month ("All months")
    QComboBox* sComboBox4;  // account ("All accounts")
    QTableWidget* sDBGrid1; // the changes
    QPushButton* sButton1;  // "Export CSV..."
    QLineEdit* sEditFilter; // shows only the rows holding its text

    HistoryStore::Filter filter() const;
    const QList<HistoryStore::Change>& rows() const { return rows_; }

    // Writes the listed changes to `path`; false (with a message) when the file cannot be written.
    bool exportCsv(const QString& path);

public slots:
    void refresh();
    void sButton1Click();

private:
    void fillAccounts();
    void applyTextFilter();

    QList<HistoryStore::Change> rows_;
    QHash<QString, QString> officeNames_;
    bool sortIsClerks_ = false; // a sort the clerk chose is kept through reloads

private:
    TDataCon& data_;
};

// Creates the window for the logged-in user's office and shows it modally.
void ShowHistory_forms(TDataCon& data, QWidget* owner);
