/*
 * Runs the expense items window. Two combo boxes pick a main group and a sub-group, an edit box
 * and its button add an item or apply a change, and a sorted grid lists Expenses_list. CHANGE and
 * DELETE act on the grid's current row. CHANGE switches the button from "ADD" to "Apply" and loads
 * expid, changedName_ and the boxes from the row; toAdding() switches back. The fields mainid,
 * subid and expid carry the choices from the boxes and from change mode to addItem() and
 * applyChange(). Each activation reruns the list and reloads the main groups, which clears the
 * choices made so far.
 */
#include "library/Expenses_form.h"

#include "data/DataConn.h"
#include "library/ExpenseItemStore.h"
#include "library/LibraryNames.h"
#include "library/LibraryWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/GridSort.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/Shell.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

// Points at the open window. The destructor and closeEvent() clear it only when it points at this
// one.
TExpenses_forms* Expenses_forms = nullptr;

namespace {

// Builds a fixed-width, right-aligned caption at `top`, left of the box it names; the buddy gets
// the focus from the caption's shortcut.
QLabel* makeLabel(const char* name, const QString& html, int top, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(html, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(10, top, 76, 24);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setBuddy(buddy);
    return l;
}

} // namespace

TExpenses_forms::TExpenses_forms(TDataCon& data, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      data_(data) {
    setObjectName(QStringLiteral("Expenses_forms"));
    // Closing deletes the window, and its destructor then clears Expenses_forms.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(427, 447);
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSize(8);
    setFont(base);

    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->setGeometry(90, 14, 317, 24);
    sComboBox1Label =
        makeLabel("sComboBox1Label", QStringLiteral("<b>Main : </b>"), 14, sComboBox1, this);
    sComboBox2 = new QComboBox(this);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    sComboBox2->setGeometry(90, 44, 317, 24);
    sComboBox2Label =
        makeLabel("sComboBox2Label", QStringLiteral("<b>Sub : </b>"), 44, sComboBox2, this);
    // Key presses reach eventFilter() both from each box and from its open popup list.
    for (QComboBox* box : {sComboBox1, sComboBox2}) {
        box->setMaxVisibleItems(15);
        // Choose with the mouse or the list keys; typed characters are ignored.
        box->installEventFilter(this);
        box->view()->installEventFilter(this);
    }

    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setGeometry(90, 74, 245, 24);
    sEdit1->setFont(TahomaFont(11));
    sEdit1->setStyleSheet(LibraryBoxStyle(false));
    sEdit1Label = makeLabel("sEdit1Label", QStringLiteral("<b>Expenses : </b>"), 74, sEdit1, this);
    sButton1 = LibraryButton("sButton1", QStringLiteral("ADD"), {342, 73, 65, 26}, this);
    sButton1->setDefault(true); // Enter in the box presses it

    sDBGrid1 = new TDBGrid(QStringLiteral("sDBGrid1"), this);
    sDBGrid1->setGeometry(22, 108, 383, 292);
    titles_ =
        new ColumnTitles({{QStringLiteral("descriptions"), QStringLiteral("EXPENSES")}}, this);
    // The chain is Expenses_list, then titles_, then GridSort, then the grid. Row numbers and
    // currentField() therefore follow the sorted order, not the stored one.
    titles_->setSourceModel(data_.Expenses_list);
    // a click on the title sorts the list; the rows are read through the sort
    auto* sorted = new GridSort(this);
    sorted->setSourceModel(titles_);
    sDBGrid1->setModel(sorted);
    SortByTitles(sDBGrid1);
    // Until the list has run, the model has fewer than five columns and nothing is laid out. After
    // that only the description shows; column 1 (the item id), columns 2 and 3 (main and sub ids)
    // and column 4 stay hidden.
    auto applyColumns = [this] {
        if (titles_->columnCount() < 5)
            return;
        sDBGrid1->setDesignColumnWidth(0, 349);
        for (int c = 1; c <= 4; ++c)
            sDBGrid1->setColumnHidden(c, true);
    };
    // A run of the list leaves no current row, so nothing is changed or deleted by chance.
    connect(titles_, &QAbstractItemModel::modelReset, this, [this, applyColumns] {
        applyColumns();
        setRowButtons(false);
    });
    applyColumns();

    ReasonLabel = LibraryReasonLabel({22, 403, 208, 40}, this);

    sButton3 = LibraryButton("sButton3", QStringLiteral("DELETE"), {236, 409, 82, 28}, this);
    sButton2 = LibraryButton("sButton2", QStringLiteral("CHANGE"), {323, 409, 82, 28}, this);
    setRowButtons(false);

    setTabOrder(sComboBox1, sComboBox2);
    setTabOrder(sComboBox2, sEdit1);
    setTabOrder(sEdit1, sButton1);
    setTabOrder(sButton1, sDBGrid1);
    setTabOrder(sDBGrid1, sButton3);
    setTabOrder(sButton3, sButton2);

    // activated: the user's choice (mouse or list keys), not the list being refilled
    connect(sComboBox1, &QComboBox::activated, this, &TExpenses_forms::sComboBox1Click);
    connect(sComboBox2, &QComboBox::activated, this, &TExpenses_forms::sComboBox2Click);
    connect(sEdit1, &QLineEdit::textChanged, this, [this] { sEdit1Change(); });
    connect(sButton1, &QPushButton::clicked, this, &TExpenses_forms::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TExpenses_forms::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &TExpenses_forms::sButton3Click);
    connect(sDBGrid1, &QTableView::clicked, this, &TExpenses_forms::sDBGrid1CellClick);
    // moving through the list with the keyboard picks a row as a click does
    connect(sDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The focus test keeps current-row changes made by the program, not by the
                // keyboard, from enabling CHANGE and DELETE.
                if (current.isValid() && sDBGrid1->hasFocus())
                    sDBGrid1CellClick();
            });
}

TExpenses_forms::~TExpenses_forms() {
    sDBGrid1->setModel(nullptr);
    if (Expenses_forms == this)
        Expenses_forms = nullptr;
}

bool TExpenses_forms::showsWarning() const {
    // The warning state is read back from the edit box's style sheet rather than kept in a field.
    return sEdit1->styleSheet() == LibraryBoxStyle(true);
}

void TExpenses_forms::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only for shows made by the program, not for the window system's own, such as a restore.
    if (!e->spontaneous())
        CentreOnMainWindow(this);
}

bool TExpenses_forms::event(QEvent* e) {
    // activation_ decides which events count. Each counted one reruns FormActivate(), which resets
    // the group choices.
    if (activation_.counts(e))
        FormActivate();
    return QDialog::event(e);
}

bool TExpenses_forms::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress &&
        (watched == sComboBox1 || watched == sComboBox2 || watched == sComboBox1->view() ||
         watched == sComboBox2->view())) {
        const QString text = static_cast<QKeyEvent*>(e)->text();
        // Keys without printable text, such as the arrows, Enter and Escape, still reach the box,
        // so the list keys keep working.
        if (!text.isEmpty() && text.at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TExpenses_forms::FormActivate() {
    ExpenseItemStore::openList(data_);
    sComboBox1->clear();
    sComboBox2->clear();
    mainid.clear();
    subid.clear();
    loadMainGroups();
}

void TExpenses_forms::loadMainGroups() {
    sComboBox1->clear();
    for (const ExpenseItemStore::Group& g : ExpenseItemStore::mainGroups(data_))
        sComboBox1->addItem(g.name, g.id);
    // Index -1 shows no choice. addItem() refuses while the main box has none.
    sComboBox1->setCurrentIndex(-1);
}

void TExpenses_forms::loadSubGroups(const QString& mainId) {
    sComboBox2->clear();
    for (const ExpenseItemStore::Group& g : ExpenseItemStore::subGroups(data_, mainId))
        sComboBox2->addItem(g.name, g.id);
    sComboBox2->setCurrentIndex(-1);
}

void TExpenses_forms::sComboBox1Click() {
    // The sub box stays disabled while it is cleared and refilled for the new main group.
    sComboBox2->setEnabled(false);
    sComboBox2->clear();
    mainid = sComboBox1->currentData().toString();
    subid.clear();
    // A refusal warning stays on screen; any other text on the label goes.
    if (!showsWarning())
        ReasonLabel->clear();
    loadSubGroups(mainid);
    sComboBox2->setEnabled(true);
}

void TExpenses_forms::sComboBox2Click() {
    subid = sComboBox2->currentData().toString();
}

void TExpenses_forms::sEdit1Change() {
    setWarning(false);
}

void TExpenses_forms::setWarning(bool on, const QString& reason) {
    ShowRefusal(sEdit1, sButton1, ReasonLabel, on, reason);
}

bool TExpenses_forms::refused(ExpenseItemStore::Outcome outcome) {
    // An empty text means the outcome is not a refusal; nothing is shown and the caller goes on.
    const QString why = RefusalText(outcome, sEdit1->text());
    if (why.isEmpty())
        return false;
    setWarning(true, why);
    return true;
}

void TExpenses_forms::setRowButtons(bool enabled) {
    sButton2->setEnabled(enabled);
    sButton3->setEnabled(enabled);
}

void TExpenses_forms::sDBGrid1CellClick() {
    // A row without an id in column 1 leaves CHANGE and DELETE off.
    if (!currentField(1).isEmpty())
        setRowButtons(true);
}

QString TExpenses_forms::currentField(int column) const {
    const QModelIndex current = sDBGrid1->currentIndex();
    return current.isValid() ? current.siblingAtColumn(column).data().toString() : QString();
}

void TExpenses_forms::sButton1Click() {
    // The button's caption is the mode: "Apply" is set only by sButton2Click().
    if (sButton1->text() == QLatin1String("ADD"))
        addItem();
    else
        applyChange();
}

void TExpenses_forms::addItem() {
    sButton1->setEnabled(false);
    bool keepDisabled = false;
    // Re-enables the button on every return except a refusal, which leaves it off beside the
    // warning.
    const auto enableAgain = qScopeGuard([&] {
        if (!keepDisabled)
            sButton1->setEnabled(true);
    });
    // Read when the button is pressed. No sub-group chosen stores "0".
    subid =
        sComboBox2->currentIndex() < 0 ? QStringLiteral("0") : sComboBox2->currentData().toString();
    subid1 = QStringLiteral("0");
    if (sComboBox1->currentIndex() < 0) {
        // the description stays as typed, the button ready once a group is chosen
        ReasonLabel->setText(QStringLiteral("Choose a main group first."));
        sComboBox1->setFocus();
        return;
    }
    const ExpenseItemStore::AddResult result =
        ExpenseItemStore::addItem(data_, {sEdit1->text(), mainid, subid, userid});
    switch (result.outcome) {
    case ExpenseItemStore::Outcome::Saved: {
        // subid1 keeps the new main2 node's id only for an item under a sub-group, and stays "0"
        // otherwise.
        if (subid != QLatin1String("0"))
            subid1 = result.nodeId;
        ExpenseItemStore::openList(data_);
        const QAbstractItemModel* list = sDBGrid1->model();
        // Finds the new item by its id in column 1 and scrolls to it without making it current, so
        // CHANGE and DELETE stay off.
        for (int r = 0; r < list->rowCount(); ++r) {
            if (list->index(r, 1).data().toString() == result.itemId) {
                sDBGrid1->scrollTo(list->index(r, 0));
                break;
            }
        }
        sEdit1->clear();
        return;
    }
    case ExpenseItemStore::Outcome::Reserved:
    case ExpenseItemStore::Outcome::Duplicate:
        keepDisabled = true;
        refused(result.outcome);
        return;
    case ExpenseItemStore::Outcome::NoGroup:
        // the sub-group was removed meanwhile: offer the main group's current ones
        sComboBox1Click();
        return;
    case ExpenseItemStore::Outcome::Blank:
    case ExpenseItemStore::Outcome::NotFound:
        return;
    }
}

void TExpenses_forms::applyChange() {
    // taken before the question, whose box hands the window's activation away and back
    const QString id = expid;
    const QString oldName = changedName_;
    const QString typed = sEdit1->text();
    // Compares the trimmed text with the name shown when CHANGE was pressed. "Fuel " against
    // "Fuel" counts as unchanged, so neither the check nor the question runs, yet renameItem()
    // still runs.
    if (LibraryNames::stored(typed) != oldName) {
        if (refused(ExpenseItemStore::checkRename(data_, id, typed)))
            return;
        const ExpenseItemStore::StoredRows rows = ExpenseItemStore::storedRows(data_, id);
        // The question is asked only when expense rows would be relabelled. Declining leaves
        // change mode.
        if (rows.rows > 0 &&
            !Notifier::ask(LibraryNames::renameQuestion(
                oldName, typed, rows.rows, QStringLiteral("expense"), rows.months, rows.offices))) {
            toAdding(); // not renamed: back to adding, nothing typed left behind
            return;
        }
    }
    // renameItem() tests again under the lock, so a refusal can still come back here.
    const ExpenseItemStore::Outcome outcome = ExpenseItemStore::renameItem(data_, id, typed);
    switch (outcome) {
    case ExpenseItemStore::Outcome::Blank:
    case ExpenseItemStore::Outcome::NoGroup:
        return;
    case ExpenseItemStore::Outcome::Reserved:
    case ExpenseItemStore::Outcome::Duplicate:
        refused(outcome);
        return;
    case ExpenseItemStore::Outcome::Saved:
    // An item deleted meanwhile is handled like a saved one: the list is rerun and the window goes
    // back to adding.
    case ExpenseItemStore::Outcome::NotFound:
        ExpenseItemStore::openList(data_);
        toAdding();
        return;
    }
}

void TExpenses_forms::toAdding() {
    expid.clear();
    mainid.clear();
    subid.clear();
    sButton1->setText(QStringLiteral("ADD"));
    // Index -1 clears the main choice; the sub box is emptied until a main group is picked again.
    sComboBox1->setCurrentIndex(-1);
    sComboBox2->clear();
    sComboBox1->setEnabled(true);
    sComboBox2->setEnabled(true);
    sEdit1->clear();
    setWarning(false);
}

void TExpenses_forms::sButton2Click() {
    const QString id = currentField(1);
    if (id.isEmpty())
        return;
    sButton1->setText(QStringLiteral("Apply"));
    // The groups are shown but locked, because a rename never moves an item to another group.
    sComboBox1->setEnabled(false);
    sComboBox2->setEnabled(false);
    // The boxes show the item's main group and, when it has one, its sub-group.
    mainid = currentField(2);
    // findData gives -1 for an id not in the list. An item with no sub-group holds its own node id
    // in column 3, and loadSubGroups() lists only status-1 sub-groups, so its sub box shows
    // nothing.
    sComboBox1->setCurrentIndex(sComboBox1->findData(mainid));
    loadSubGroups(mainid);
    subid = currentField(3);
    sComboBox2->setCurrentIndex(sComboBox2->findData(subid));
    expid = id;
    changedName_ = currentField(0);
    sEdit1->setText(changedName_);
}

void TExpenses_forms::sButton3Click() {
    const QString id = currentField(1);
    if (id.isEmpty())
        return;
    const QString inUse = QStringLiteral("Unable to delete specific expense data!");
    // An early check, so a used item is refused before the question. deleteItem() checks again
    // afterwards.
    if (ExpenseItemStore::inUse(data_, id)) {
        Notifier::warning(inUse);
        return;
    }
    if (!Notifier::ask(tr("Delete the expense item \"%1\"?").arg(currentField(0))))
        return;
    // NotFound, meaning the item was already gone, is treated like Deleted: the list is rerun.
    if (ExpenseItemStore::deleteItem(data_, id) == ExpenseItemStore::DeleteOutcome::InUse) {
        Notifier::warning(inUse);
        return;
    }
    // If the deleted item was the one being changed, change mode ends with it.
    if (expid == id)
        toAdding();
    ExpenseItemStore::openList(data_);
}

void TExpenses_forms::closeEvent(QCloseEvent* e) {
    // Cleared here as well as in the destructor, so the pointer stops referring to the window as
    // soon as it closes.
    if (Expenses_forms == this)
        Expenses_forms = nullptr;
    QDialog::closeEvent(e);
}
