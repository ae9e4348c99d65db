/*
 * Runs the collection categories dialog: an office's category list with a name box for adding,
 * renaming and deleting. The grid reads the database list through a column-title model and a
 * sorting proxy, so rows are found by the hidden id in column 1 and never by position. The state
 * lives in `status`, `ids` and `renamedName_`; "CHANGE" fills them, and every activation that
 * counts (the first, and each return from a message box) resets them through toAdding and reruns
 * the list. A refused name is flagged by disabling the button, and the next typed key or edit
 * clears that flag.
 */
#include "library/Operate_catForm.h"

#include "data/DataConn.h"
#include "library/CategoryStore.h"
#include "library/LibraryNames.h"
#include "library/LibraryWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/GridSort.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/Shell.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TOperate_catForms* Operate_catForms = nullptr;

TOperate_catForms::TOperate_catForms(TDataCon& data, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      data_(data) {
    setObjectName(QStringLiteral("Operate_catForms"));
    // Together with exec() in ShowOperate_catForms, closing the window deletes it, so nothing may
    // keep this pointer past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(tr("Collection Categories"));
    setFixedSize(427, 447);
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSize(8);
    setFont(base);

    sEdit1 = new QLineEdit(this);
    sEdit1->setObjectName(QStringLiteral("sEdit1"));
    sEdit1->setGeometry(104, 18, 231, 24);
    sEdit1->setFont(TahomaFont(11));
    sEdit1->setMaxLength(80); // the length of a category's name
    sEdit1->setStyleSheet(LibraryBoxStyle(false));
    // The filter lets every keystroke in the box clear a shown refusal.
    sEdit1->installEventFilter(this);
    sEdit1Label = new QLabel(QStringLiteral("<b>Category : </b>"), this);
    sEdit1Label->setObjectName(QStringLiteral("sEdit1Label"));
    sEdit1Label->setGeometry(22, 18, 80, 24);
    sEdit1Label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sEdit1Label->setBuddy(sEdit1);

    sButton1 = LibraryButton("sButton1", QStringLiteral("ADD"), {342, 17, 63, 26}, this);
    // The other buttons are built with autoDefault off, so Enter in the box always lands here.
    sButton1->setDefault(true); // Enter in the box presses it

    sDBGrid1 = new TDBGrid(QStringLiteral("sDBGrid1"), this);
    sDBGrid1->setGeometry(22, 54, 383, 337);
    titles_ =
        new ColumnTitles({{QStringLiteral("descriptions"), QStringLiteral("CATEGORY")}}, this);
    // Chain: database list, then titles_ (column names and captions), then the sort proxy the grid
    // shows.
    titles_->setSourceModel(data_.Category_list);
    // a click on the title sorts the list; the rows are read through the sort
    auto* sorted = new GridSort(this);
    sorted->setSourceModel(titles_);
    sDBGrid1->setModel(sorted);
    SortByTitles(sDBGrid1);
    // A run of the list resets the grid's columns.
    auto applyColumns = [this] {
        // Before the list has run, the model may have fewer columns, and there is then no id
        // column to hide.
        if (titles_->columnCount() > 1) {
            sDBGrid1->setDesignColumnWidth(0, 349);
            sDBGrid1->setColumnHidden(1, true);
        }
    };
    connect(titles_, &QAbstractItemModel::modelReset, this, applyColumns);
    applyColumns();

    ReasonLabel = LibraryReasonLabel({22, 397, 208, 40}, this);

    sButton3 = LibraryButton("sButton3", QStringLiteral("CHANGE"), {236, 403, 82, 28}, this);
    sButton2 = LibraryButton("sButton2", QStringLiteral("DELETE"), {323, 403, 82, 28}, this);

    setTabOrder(sEdit1, sButton1);
    setTabOrder(sButton1, sDBGrid1);
    setTabOrder(sDBGrid1, sButton3);
    setTabOrder(sButton3, sButton2);

    connect(sButton1, &QPushButton::clicked, this, &TOperate_catForms::sButton1Click);
    connect(sButton3, &QPushButton::clicked, this, &TOperate_catForms::sButton3Click);
    connect(sButton2, &QPushButton::clicked, this, &TOperate_catForms::sButton2Click);
    // a paste changes the name as a typed key does
    connect(sEdit1, &QLineEdit::textEdited, this, [this] { sEdit1KeyPress(); });
}

TOperate_catForms::~TOperate_catForms() {
    // The grid is detached from the proxy chain before the children are destroyed.
    sDBGrid1->setModel(nullptr);
    // Only clears the global while it still names this window, so an instance opened later is not
    // forgotten.
    if (Operate_catForms == this)
        Operate_catForms = nullptr;
}

bool TOperate_catForms::showsWarning() const {
    return !sButton1->isEnabled();
}

void TOperate_catForms::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only a show the program asks for centres the window; a show coming from the window system
    // keeps its place.
    if (!e->spontaneous())
        CentreOnMainWindow(this);
    sEdit1->setFocus();
}

bool TOperate_catForms::event(QEvent* e) {
    // The base event handling still runs for every event, counted or not.
    if (activation_.counts(e))
        FormActivate();
    return QDialog::event(e);
}

bool TOperate_catForms::eventFilter(QObject* watched, QEvent* e) {
    // Keys that bring no text, such as arrows or Shift, leave the warning in place; a key that
    // types something clears it.
    if (watched == sEdit1 && e->type() == QEvent::KeyPress &&
        !static_cast<QKeyEvent*>(e)->text().isEmpty())
        sEdit1KeyPress();
    return QDialog::eventFilter(watched, e);
}

void TOperate_catForms::FormActivate() {
    // The caption follows the state, so a renaming left here never saves as "ADD" shows.
    toAdding();
    // The argument is read before the list reruns, so the row that was current stays current
    // afterwards.
    refreshList(currentField(1));
}

void TOperate_catForms::sEdit1KeyPress() {
    setWarning(false);
}

void TOperate_catForms::setWarning(bool on, const QString& reason) {
    ShowRefusal(sEdit1, sButton1, ReasonLabel, on, reason);
}

bool TOperate_catForms::refused(CategoryStore::Outcome outcome) {
    const QString why = RefusalText(outcome, sEdit1->text());
    if (why.isEmpty())
        return false;
    setWarning(true, why);
    return true;
}

void TOperate_catForms::toAdding() {
    status = QStringLiteral("save");
    ids.clear();
    sButton1->setText(QStringLiteral("ADD"));
}

void TOperate_catForms::refreshList(const QString& categoryId) {
    // The rerun replaces the rows under the whole model chain; the grid's model is read only after
    // it.
    CategoryStore::openList(data_, officeid);
    const QAbstractItemModel* list = sDBGrid1->model();
    // With an empty list no row is made current, and currentField then returns empty, so CHANGE
    // and DELETE do nothing.
    if (list->rowCount() == 0)
        return;
    int row = 0;
    // Looks in the sorted view; with no id, or an id no longer listed, row 0 (the first row as
    // sorted) is kept.
    for (int r = 0; r < list->rowCount() && !categoryId.isEmpty(); ++r) {
        if (list->index(r, 1).data().toString() == categoryId) {
            row = r;
            break;
        }
    }
    sDBGrid1->setCurrentIndex(list->index(row, 0));
}

QString TOperate_catForms::currentField(int column) const {
    const QModelIndex current = sDBGrid1->currentIndex();
    // Reads the given column of the current row's sorted position, so a hidden column such as the
    // id can be read too.
    return current.isValid() ? current.siblingAtColumn(column).data().toString() : QString();
}

void TOperate_catForms::sButton1Click() {
    // Only a fully empty box is ignored here; a name of blanks alone reaches the store, which
    // reports its outcome.
    if (sEdit1->text().isEmpty())
        return;
    const bool renaming = status == QLatin1String("edit");
    // The question below hands the window's activation to its box and back, which returns the
    // window to adding: what is being renamed is taken first.
    const QString id = ids;
    const QString oldName = renamedName_;
    const QString typed = sEdit1->text();
    // A rename to the same trimmed name skips the check and the question and goes straight to the
    // store.
    if (renaming && LibraryNames::stored(typed) != oldName) {
        // The check is given the id being renamed as well as the typed name and office.
        if (refused(CategoryStore::check(data_, typed, officeid, id)))
            return;
        const CategoryStore::StoredRows rows = CategoryStore::storedRows(data_, id, officeid);
        // The question is asked only when stored rows carry the name; with none, the rename goes
        // ahead silently.
        if (rows.rows > 0 &&
            !Notifier::ask(LibraryNames::renameQuestion(
                oldName, typed, rows.rows, QStringLiteral("collection"), rows.months))) {
            // not renamed: nothing typed is left to be added by mistake
            toAdding();
            sEdit1->clear();
            return;
        }
    }
    const CategoryStore::Result result = renaming
                                             ? CategoryStore::rename(data_, id, typed, officeid)
                                             : CategoryStore::add(data_, typed, officeid, userid);
    switch (result.outcome) {
    // A blank outcome shows no warning and keeps the state as it is.
    case CategoryStore::Outcome::Blank:
        return;
    case CategoryStore::Outcome::Reserved:
    case CategoryStore::Outcome::Duplicate:
        // Reserved and Duplicate come from the store itself too, for a name that a check skipped
        // or a state that changed after it.
        refused(result.outcome);
        return;
    case CategoryStore::Outcome::NotFound:
        // deleted meanwhile: the name stays in the box, to be added if wanted
        toAdding();
        // An empty id makes the first row current.
        refreshList();
        return;
    case CategoryStore::Outcome::Saved:
        // The saved category becomes the current row, even if the sort puts it somewhere else.
        refreshList(result.categoryId);
        sEdit1->clear();
        toAdding();
        return;
    }
}

void TOperate_catForms::sButton3Click() {
    const QString id = currentField(1);
    if (id.isEmpty())
        return;
    // The window is now renaming until a save or a counted activation; the name is kept so the
    // rename question can show it.
    status = QStringLiteral("edit");
    ids = id;
    renamedName_ = currentField(0);
    sEdit1->setText(renamedName_);
    sButton1->setText(QStringLiteral("SAVE"));
}

void TOperate_catForms::sButton2Click() {
    const QString id = currentField(1);
    if (id.isEmpty())
        return;
    const QString name = currentField(0);
    // One text serves both the check made before asking and the outcome of the delete itself.
    const QString refused =
        tr("Unable to delete the category \"%1\": collections are recorded under it.").arg(name);
    // Checked before the question, so the user is not asked about a delete that would be refused.
    if (CategoryStore::hasCollections(data_, id, officeid)) {
        Notifier::warning(refused);
        return;
    }
    if (!Notifier::ask(tr("Delete the category \"%1\"?").arg(name)))
        return;
    const CategoryStore::DeleteOutcome outcome = CategoryStore::remove(data_, id, officeid);
    // Collections can be recorded between the check and the delete; the store's outcome is what
    // decides.
    if (outcome == CategoryStore::DeleteOutcome::HasCollections) {
        Notifier::warning(refused);
        return;
    }
    // When the deleted category was the one being renamed, the window goes back to adding and the
    // box is emptied, so the old name cannot be saved.
    if (ids == id) {
        toAdding();
        sEdit1->clear();
    }
    refreshList();
}

void TOperate_catForms::closeEvent(QCloseEvent* e) {
    // Cleared here as well as in the destructor, so the global stops naming the window as soon as
    // it closes.
    if (Operate_catForms == this)
        Operate_catForms = nullptr;
    QDialog::closeEvent(e);
}
