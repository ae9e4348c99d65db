#pragma once

#include "accounts/AccountStore.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TDataCon;

class QComboBox;
class QPushButton;
class QTableWidget;

// The approver's accounts window ("Office" of the Library tab): every office's accounts with
// their state and where each is logged in, the sign-up requests to approve or refuse, and for
// the chosen account disable or enable, a one-time password, a move to another office. Each
// decision is asked first (No is the default); the database checks that the caller is an
// approver (the window cannot even be opened by anyone else).
class TOffice_forms : public QDialog {
    Q_OBJECT
public:
    explicit TOffice_forms(TDataCon& data, QWidget* owner = nullptr);

    // Which accounts the grid shows.
    enum Filter { AllAccounts, PendingRequests, ActiveAccounts, DisabledAccounts, RefusedRequests };

    QComboBox* sComboBox1;  // the filter; "Pending requests (n)" counts the open requests
    QTableWidget* sDBGrid1; // office, name, log-in name, designation, state, logged in,
                            // workstation, since, requested
    QPushButton* sButtonApprove;
    QPushButton* sButtonRefuse;
    QPushButton* sButtonDisable;
    QPushButton* sButtonEnable;
    QPushButton* sButtonReset; // "Reset password..."
    QPushButton* sButtonMove;  // "Move to office..."
    QPushButton* sButton1;     // "Refresh"
    QPushButton* sButtonClose;

    // Shown when the database refuses an account that is not an approver's.
    static inline const QString NotApproverText =
        QStringLiteral("Only an approver can manage the accounts; nothing was changed.");

    // Reads the accounts again; the chosen account stays chosen while the filter shows it.
    void refresh();
    void setFilter(Filter filter);
    // Chooses the account in the grid; false when the filter does not show it.
    bool selectAccount(int id);
    // The chosen account, or none.
    std::optional<AccountStore::Account> selectedAccount() const;

    // Asks for the office to move `account` to; none for a cancel. A list of the offices by
    // default; tests put their own in its place.
    using OfficePrompt = std::function<std::optional<int>(
        QWidget* parent, const QList<AccountStore::Office>& offices,
        const AccountStore::Account& account)>;
    static OfficePrompt officePrompt;

private:
    void sButtonApproveClick();
    void sButtonRefuseClick();
    void sButtonDisableClick();
    void sButtonEnableClick();
    void sButtonResetClick();
    void sButtonMoveClick();
    void fillGrid();
    void updateFilterCounts();
    void updateButtons();
    // Runs one decision on the chosen account once the approver said Yes; a refusal of the
    // database is shown, and the list is read again either way.
    void decide(const std::function<QString(const AccountStore::Account&)>& question,
                const std::function<void(const AccountStore::Account&)>& action);

    QList<AccountStore::Account> accounts_;
    QList<int> shown_; // indexes into accounts_ of the rows shown, in the order read

private:
    TDataCon& data_;
};

void ShowOffice_forms(TDataCon& data, QWidget* owner);
