#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTableWidget;

// The accounts of every office ("Office" of the Library tab, office 5): office, name,
// designation, whether the account is logged in now, on which workstation and since when.
namespace OfficeAccounts {

struct Row {
    QString office; // office name
    QString name;   // full name, or the log-in name when it has none
    QString designation;
    bool loggedIn = false; // its recorded session is alive on the server
    QString workstation;   // where it logged in last; empty when never recorded
    QString since;         // "MM/dd/yyyy HH:mm"
};

// Every account, by office number and name.
QList<Row> list();

} // namespace OfficeAccounts

class TOffice_forms : public QDialog {
public:
    explicit TOffice_forms(QWidget* owner = nullptr);
    QTableWidget* sDBGrid1;
    void refresh();
};

void ShowOffice_forms(QWidget* owner);
