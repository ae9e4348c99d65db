#pragma once

#include "encoding/HistoryStore.h"

#include <QDialog>
#include <QHash>
#include <QString>

class TDataCon;

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The change history ("History" of the main menu): an office-month's changes, newest first and
// read a page at a time as the list is scrolled, with who made them from which workstation,
// filtered by office, month, account and any text, sorted by a click on a column's title, and
// exported as CSV. Office 5 sees every office; the other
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
    QLabel* sLabelCount;    // how many changes are listed, and whether older ones follow

    HistoryStore::Filter filter() const;
    const QList<HistoryStore::Change>& rows() const { return rows_; }
    // Whether older changes than those listed are still to be read.
    bool hasMore() const { return more_; }

    // Writes the listed changes to `path`; false (with a message) when the file cannot be written.
    bool exportCsv(const QString& path);

public slots:
    void refresh();
    void sButton1Click();
    // The next page of older changes (scrolling to the end of the list reads it).
    void loadMore();
    // Every change of the choice: before a sort by a title, a text filter or an export, which
    // must see them all.
    void loadAll();

private:
    void fillAccounts();
    void applyTextFilter();
    void appendRows(const QList<HistoryStore::Change>& rows);
    void showCount();

    QList<HistoryStore::Change> rows_;
    QHash<QString, QString> officeNames_;
    bool sortIsClerks_ = false; // a sort the clerk chose is kept through reloads
    bool more_ = false;

private:
    TDataCon& data_;
};

// Creates the window for the logged-in user's office and shows it modally.
void ShowHistory_forms(TDataCon& data, QWidget* owner);
