/*
 * Shows every account read from AccountStore in a filterable, sortable grid and lets an approver
 * run one decision at a time on the selected row. refresh() replaces accounts_ and updates the
 * pending count in the filter, then fillGrid() rebuilds shown_ and the rows and tries to choose
 * the previously chosen account again. Selection changes, and the end of each fill, reach
 * updateButtons(), which enables only the decisions that fit the chosen account's state. Each
 * button handler goes through decide(), which asks first, runs the AccountStore call inside
 * guarded() so a DbError is reported instead of thrown, and then reads the list again. Each row's
 * first cell stores an index into accounts_, so every replacement of accounts_ must be followed by
 * a fill of the grid.
 */
#include "accounts/Office_form.h"

#include "data/DataConn.h"
#include "data/DbError.h"
#include "widgets/GridSort.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using AccountStore::Account;
using AccountStore::State;

namespace {

// the row's account, as an index into the accounts read
constexpr int AccountRole = Qt::UserRole + 1;

// Title of every question, of the not-approver warning and of the one-time password notice this
// window shows.
const QString Caption = QStringLiteral("Accounts");

// Grid column positions, in the order of the header labels set in the constructor; fillGrid hides
// and narrows columns by these values, so the enum and the labels must stay in step.
enum Column {
    ColOffice,
    ColName,
    ColLogin,
    ColDesignation,
    ColState,
    ColLoggedIn,
    ColWorkstation,
    ColSince,
    ColRequested,
};
// Upper bound in pixels for the name, log-in and designation columns after they are sized to their
// contents; a narrower column keeps its own width, so 120 stays 120 while 240 becomes 180.
constexpr int MaxTextColumnWidth = 180;

// Text of the State column. An Active account with mustChangePassword set reads "Active, password
// reset", so an account whose reset password has not yet been changed can be seen in the grid.
QString stateText(const Account& a) {
    switch (a.state) {
    case State::Pending:
        return QStringLiteral("Pending request");
    case State::Refused:
        return QStringLiteral("Refused");
    case State::Disabled:
        return QStringLiteral("Disabled");
    case State::Active:
        // Active leaves the switch and is told apart below by its password flag.
        break;
    }
    return a.mustChangePassword ? QStringLiteral("Active, password reset")
                                : QStringLiteral("Active");
}

// Whether the filter value held by the combo box admits the account. AllAccounts, and any value
// not listed here, admits every account.
bool shownBy(int filter, const Account& a) {
    switch (filter) {
    case TOffice_forms::PendingRequests:
        return a.state == State::Pending;
    case TOffice_forms::ActiveAccounts:
        return a.state == State::Active;
    case TOffice_forms::DisabledAccounts:
        return a.state == State::Disabled;
    case TOffice_forms::RefusedRequests:
        return a.state == State::Refused;
    default:
        return true;
    }
}

// Creates a named button parented to the dialog; the layouts built in the constructor place it.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter in the grid or the filter must never press a decision.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// Default prompt: a non-editable list of office names with the account's current office
// preselected, or the first one when its officeId matches none. Cancel gives nullopt; otherwise
// the chosen name is mapped back to an id by its position in names, which follows offices one to
// one.
TOffice_forms::OfficePrompt TOffice_forms::officePrompt =
    [](QWidget* parent, const QList<AccountStore::Office>& offices,
       const Account& account) -> std::optional<int> {
    QStringList names;
    int current = 0;
    for (const AccountStore::Office& o : offices) {
        if (o.id == account.officeId)
            current = int(names.size());
        names << o.name;
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        parent, QStringLiteral("Move to office"),
        QStringLiteral("Office of %1:").arg(account.label()), names, current, false, &ok);
    if (!ok)
        return std::nullopt;
    // A chosen name that is missing from names gives nullopt rather than an out-of-range index
    // into offices.
    const qsizetype i = names.indexOf(chosen);
    return i < 0 ? std::nullopt : std::optional<int>(offices[i].id);
};

// Builds the widgets, reads the accounts and opens on the pending requests when there are any. The
// first read is not guarded, so a DbError leaves the constructor; ShowOffice_forms catches it.
TOffice_forms::TOffice_forms(TDataCon& data, QWidget* owner) : QDialog(owner), data_(data) {
    setObjectName(QStringLiteral("Office_forms"));
    setWindowTitle(QStringLiteral("Offices and accounts"));
    // done(), which Close, Escape and the title bar all reach, deletes a dialog with this flag
    // set, so ShowOffice_forms never deletes the window itself.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 560);

    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    // Each entry carries its Filter as item data. setFilter, updateFilterCounts and fillGrid find
    // entries by that data rather than by position.
    sComboBox1->addItem(QStringLiteral("All accounts"), AllAccounts);
    sComboBox1->addItem(QStringLiteral("Pending requests"), PendingRequests);
    sComboBox1->addItem(QStringLiteral("Active"), ActiveAccounts);
    sComboBox1->addItem(QStringLiteral("Disabled"), DisabledAccounts);
    sComboBox1->addItem(QStringLiteral("Refused requests"), RefusedRequests);
    auto* showLabel = new QLabel(QStringLiteral("&Show:"), this);
    // Alt+S moves focus to the filter.
    showLabel->setBuddy(sComboBox1);

    sDBGrid1 = new QTableWidget(this);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    // Nine columns, matching the Column enum and the header labels.
    sDBGrid1->setColumnCount(9);
    sDBGrid1->setHorizontalHeaderLabels({"Office", "Name", "Log-in name", "Designation", "State",
                                         "Logged in", "Workstation", "Since", "Requested"});
    sDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    sDBGrid1->verticalHeader()->hide();
    // With tab navigation off, Tab leaves the grid for the buttons instead of stepping through its
    // cells.
    sDBGrid1->setTabKeyNavigation(false);
    sDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // a click on a title sorts; each row knows its account, wherever the sort puts it
    SortByTitles(sDBGrid1);

    sButtonApprove = makeButton(this, "sButtonApprove", QStringLiteral("&Approve"));
    sButtonRefuse = makeButton(this, "sButtonRefuse", QStringLiteral("Re&fuse"));
    sButtonDisable = makeButton(this, "sButtonDisable", QStringLiteral("&Disable"));
    sButtonEnable = makeButton(this, "sButtonEnable", QStringLiteral("&Enable"));
    sButtonReset = makeButton(this, "sButtonReset", QStringLiteral("Reset &password..."));
    sButtonMove = makeButton(this, "sButtonMove", QStringLiteral("&Move to office..."));
    sButton1 = makeButton(this, "sButton1", QStringLiteral("&Refresh"));
    sButtonClose = makeButton(this, "sButtonClose", QStringLiteral("&Close"));

    auto* top = new QHBoxLayout;
    top->addWidget(showLabel);
    top->addWidget(sComboBox1);
    top->addStretch(1);

    // Under the grid, so the grid has the window's width: the request's two decisions, then the
    // account's, then the window's own.
    auto separator = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    auto* actions = new QHBoxLayout;
    actions->addWidget(sButtonApprove);
    actions->addWidget(sButtonRefuse);
    actions->addWidget(separator());
    actions->addWidget(sButtonDisable);
    actions->addWidget(sButtonEnable);
    actions->addWidget(sButtonReset);
    actions->addWidget(sButtonMove);
    actions->addStretch(1);
    actions->addWidget(sButton1);
    actions->addWidget(sButtonClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sDBGrid1, 1);
    layout->addLayout(actions);

    // Tab goes from the filter to the grid, then through the buttons left to right as they are
    // laid out under the grid.
    setTabOrder(sComboBox1, sDBGrid1);
    QWidget* previous = sDBGrid1;
    for (QWidget* w : {sButtonApprove, sButtonRefuse, sButtonDisable, sButtonEnable, sButtonReset,
                       sButtonMove, sButton1, sButtonClose}) {
        setTabOrder(previous, w);
        previous = w;
    }

    // A change of filter refills the grid from accounts_ without reading the database again.
    // setCurrentIndex on the entry already current emits nothing, which is why refresh() fills the
    // grid on its own.
    connect(sComboBox1, &QComboBox::currentIndexChanged, this, [this] { fillGrid(); });
    connect(sDBGrid1, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(sButtonApprove, &QPushButton::clicked, this, [this] { sButtonApproveClick(); });
    connect(sButtonRefuse, &QPushButton::clicked, this, [this] { sButtonRefuseClick(); });
    connect(sButtonDisable, &QPushButton::clicked, this, [this] { sButtonDisableClick(); });
    connect(sButtonEnable, &QPushButton::clicked, this, [this] { sButtonEnableClick(); });
    connect(sButtonReset, &QPushButton::clicked, this, [this] { sButtonResetClick(); });
    connect(sButtonMove, &QPushButton::clicked, this, [this] { sButtonMoveClick(); });
    connect(sButton1, &QPushButton::clicked, this, &TOffice_forms::refresh);
    // reject() ends exec() and, through WA_DeleteOnClose, deletes the dialog.
    connect(sButtonClose, &QPushButton::clicked, this, &QDialog::reject);

    refresh();
    // The requests are what an approver opens the window for, when there are any.
    const bool anyPending = std::any_of(accounts_.cbegin(), accounts_.cend(),
                                        [](const Account& a) { return a.state == State::Pending; });
    // Before this call the combo is on its first entry, AllAccounts, so choosing that filter emits
    // nothing and the fill already done by refresh() stands.
    setFilter(anyPending ? PendingRequests : AllAccounts);
    // The first fill had no earlier selection to restore, so the first row in the displayed
    // (sorted) order is chosen here, and the buttons reflect an account from the start.
    if (sDBGrid1->rowCount() > 0)
        sDBGrid1->selectRow(0);
    // Focus on the grid lets the arrow keys move through the accounts at once.
    sDBGrid1->setFocus();
}

// Replaces accounts_ wholesale; the indexes stored in the grid's rows point into the new list only
// after fillGrid has run.
void TOffice_forms::refresh() {
    accounts_ = AccountStore::list(data_);
    updateFilterCounts();
    fillGrid();
}

// Finds the entry by its Filter data; a change of index emits currentIndexChanged, which refills
// the grid.
void TOffice_forms::setFilter(Filter filter) {
    sComboBox1->setCurrentIndex(sComboBox1->findData(filter));
}

// With three pending requests the entry reads "Pending requests (3)"; with none it goes back to
// the bare text.
void TOffice_forms::updateFilterCounts() {
    const auto pending = std::count_if(accounts_.cbegin(), accounts_.cend(),
                                       [](const Account& a) { return a.state == State::Pending; });
    const int i = sComboBox1->findData(PendingRequests);
    sComboBox1->setItemText(i, pending > 0 ? QStringLiteral("Pending requests (%1)").arg(pending)
                                           : QStringLiteral("Pending requests"));
}

// Rebuilds the rows for the current filter: shown_ gets, in list order, the indexes of the
// accounts that shownBy admits. Each row's first cell keeps its index under AccountRole, so a sort
// cannot detach a row from its account. Columns that do not fit the filter are hidden.
void TOffice_forms::fillGrid() {
    // The selection is read before the rows are replaced, so that it can be chosen again
    // afterwards.
    const std::optional<Account> chosen = selectedAccount();
    const int filter = sComboBox1->currentData().toInt();
    shown_.clear();
    for (int i = 0; i < accounts_.size(); ++i)
        if (shownBy(filter, accounts_[i]))
            shown_.append(i);

    // With the grid's signals held, clearing and refilling do not call updateButtons on every
    // change; it is called once at the end.
    const QSignalBlocker quiet(sDBGrid1);
    sDBGrid1->clearSelection();
    // (filled unsorted, then sorted as the clerk last asked)
    sDBGrid1->setSortingEnabled(false);
    // Also drops the rows left over from a longer previous fill.
    sDBGrid1->setRowCount(int(shown_.size()));
    for (int r = 0; r < shown_.size(); ++r) {
        const Account& a = accounts_[shown_[r]];
        // Where and since when only for a live session: a past one is history, not a holder.
        const QStringList cells{a.office,
                                a.name,
                                a.login,
                                a.designation,
                                stateText(a),
                                a.loggedIn ? QStringLiteral("Yes") : QStringLiteral("No"),
                                a.loggedIn ? a.workstation : QString(),
                                a.loggedIn ? a.since : QString(),
                                a.requested};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]); // the whole text of a narrowed column
            if (c == 0)
                item->setData(AccountRole, shown_[r]);
            sDBGrid1->setItem(r, c, item);
        }
    }
    sDBGrid1->setSortingEnabled(true);
    // A request has no session to show, an account no request time once decided.
    const bool requests = filter == PendingRequests || filter == RefusedRequests;
    for (int c : {ColLoggedIn, ColWorkstation, ColSince})
        sDBGrid1->setColumnHidden(c, requests);
    sDBGrid1->setColumnHidden(ColRequested, !requests);
    sDBGrid1->resizeColumnsToContents();
    // Long names and log-in names are cut short (their tooltip has them whole), so the grid fits
    // the window without scrolling sideways.
    for (int c : {ColName, ColLogin, ColDesignation})
        sDBGrid1->setColumnWidth(c, std::min(sDBGrid1->columnWidth(c), MaxTextColumnWidth));
    // When the chosen account is no longer shown, for example a request just approved while the
    // filter is on Pending requests, the first row is chosen instead. When nothing was chosen
    // before, nothing is chosen now.
    if (chosen && !selectAccount(chosen->id) && sDBGrid1->rowCount() > 0)
        sDBGrid1->selectRow(0);
    updateButtons();
}

// Walks the rows in their current sorted order, maps each through column 0's AccountRole into
// accounts_, and selects the first row whose account id matches. setCurrentCell also moves the
// keyboard's current cell there.
bool TOffice_forms::selectAccount(int id) {
    for (int r = 0; r < sDBGrid1->rowCount(); ++r) {
        if (accounts_[sDBGrid1->item(r, 0)->data(AccountRole).toInt()].id == id) {
            sDBGrid1->selectRow(r);
            sDBGrid1->setCurrentCell(r, 0);
            return true;
        }
    }
    return false;
}

// With single row selection, every selected item is in the same row, so the first item's row is
// enough. The account is returned by value, so it stays usable after accounts_ is replaced.
std::optional<Account> TOffice_forms::selectedAccount() const {
    const QList<QTableWidgetItem*> items = sDBGrid1->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    const int r = items.first()->row();
    if (r < 0 || r >= sDBGrid1->rowCount())
        return std::nullopt;
    return accounts_[sDBGrid1->item(r, 0)->data(AccountRole).toInt()];
}

// For example, another account's pending request enables Approve, Refuse and Move; another active
// account enables Disable, Reset and Move; a disabled one enables Enable, Reset and Move; a
// refused one, or no selection, enables none.
void TOffice_forms::updateButtons() {
    const std::optional<Account> a = selectedAccount();
    const bool pending = a && a->state == State::Pending;
    // The account this program is logged in as is not the approver's to lock out or move away
    // from the approvers' office; its own password is changed from the main menu.
    const bool other = a && !a->self;
    sButtonApprove->setEnabled(pending);
    sButtonRefuse->setEnabled(pending);
    sButtonDisable->setEnabled(other && a->state == State::Active);
    sButtonEnable->setEnabled(other && a->state == State::Disabled);
    sButtonReset->setEnabled(other && (a->state == State::Active || a->state == State::Disabled));
    sButtonMove->setEnabled(other && a->state != State::Refused);
}

namespace {

// The database's refusal of someone who is not an approver is said plainly; any other (a request
// another approver decided meanwhile) is shown as the application shows errors.
void report(const DbError& e) {
    if (e.sqlState() == "42501")
        Notifier::warning(TOffice_forms::NotApproverText, Caption);
    else
        ApplicationErrorReport(e);
}

// Only a DbError is caught and reported; any other exception leaves the function.
void guarded(const std::function<void()>& work) {
    try {
        work();
    } catch (const DbError& e) {
        report(e);
    }
}

} // namespace

// The account is copied before the question is asked, so both the message and the action use the
// row chosen at that moment. The refresh has its own guard and runs even after a failed action, so
// a failure of either step is reported separately and the grid then shows what the database holds.
void TOffice_forms::decide(const std::function<QString(const Account&)>& question,
                           const std::function<void(const Account&)>& action) {
    const std::optional<Account> a = selectedAccount();
    // With no selection, or with No as the answer, nothing is changed and nothing is read again.
    if (!a || !Notifier::ask(question(*a), Caption))
        return;
    guarded([&] { action(*a); });
    guarded([this] { refresh(); });
}

void TOffice_forms::sButtonApproveClick() {
    decide(
        [](const Account& a) {
            return QStringLiteral("Approve the sign-up request of %1 for %2?\nThe account can log "
                                  "in once approved.")
                .arg(a.label(), a.office);
        },
        [this](const Account& a) { AccountStore::decideRequest(data_, a.id, true); });
}

void TOffice_forms::sButtonRefuseClick() {
    decide(
        [](const Account& a) {
            return QStringLiteral("Refuse the sign-up request of %1 for %2?\nThe account will not "
                                  "be able to log in.")
                .arg(a.label(), a.office);
        },
        [this](const Account& a) { AccountStore::decideRequest(data_, a.id, false); });
}

void TOffice_forms::sButtonDisableClick() {
    decide(
        [](const Account& a) {
            return QStringLiteral("Disable the account of %1?\nIt will not be able to log in "
                                  "until it is enabled again.")
                .arg(a.label());
        },
        [this](const Account& a) { AccountStore::setEnabled(data_, a.id, false); });
}

void TOffice_forms::sButtonEnableClick() {
    decide(
        [](const Account& a) {
            return QStringLiteral("Enable the account of %1?\nIt will be able to log in again.")
                .arg(a.label());
        },
        [this](const Account& a) { AccountStore::setEnabled(data_, a.id, true); });
}

void TOffice_forms::sButtonResetClick() {
    decide(
        [](const Account& a) {
            return QStringLiteral("Reset the password of %1?\nA one-time password will be shown "
                                  "once; the account must change it at its next login.")
                .arg(a.label());
        },
        [this](const Account& a) {
            // If resetPassword throws, no password is shown and guarded reports the DbError.
            const QString password = AccountStore::resetPassword(data_, a);
            // Shown before anything else can fail: the server keeps only its verifier.
            Notifier::information(
                QStringLiteral("The one-time password of %1 is:\n\n%2\n\nIt is not shown again: "
                               "hand it over in person. The account must change it at its next "
                               "login.")
                    .arg(a.label(), password),
                Caption);
        });
}

// Unlike the other handlers, the offices are read and the target is chosen before decide() asks
// for confirmation. A failed read (already reported), an empty list, a cancel or the account's
// current office each end the handler with no question asked and no refresh.
void TOffice_forms::sButtonMoveClick() {
    const std::optional<Account> a = selectedAccount();
    if (!a)
        return;
    QList<AccountStore::Office> offices;
    guarded([&] { offices = AccountStore::offices(data_); });
    if (offices.isEmpty())
        return;
    const std::optional<int> office = officePrompt(this, offices, *a);
    if (!office || *office == a->officeId)
        return;
    QString to;
    // The name of the chosen office, used only in the question.
    for (const AccountStore::Office& o : offices)
        if (o.id == *office)
            to = o.name;
    // The lambdas capture to and office by reference; decide() runs them before this function
    // returns, so the references stay valid.
    decide(
        [&](const Account& chosen) {
            return QStringLiteral("Move %1 from %2 to %3?").arg(chosen.label(), chosen.office, to);
        },
        [&](const Account& chosen) { AccountStore::moveToOffice(data_, chosen.id, *office); });
}

// A DbError while the window is built, that is during the first read of the accounts, is reported
// and no window is shown. Otherwise the window is centred and run modally, and it deletes itself
// when closed.
void ShowOffice_forms(TDataCon& data, QWidget* owner) {
    TOffice_forms* w = nullptr;
    try {
        w = new TOffice_forms(data, owner);
    } catch (const DbError& e) {
        report(e);
        return;
    }
    CentreOnMainWindow(w);
    w->exec();
}
