/*
 * Lets an office pick a month from the last twelve and press GO to load that month's expense items
 * into sDBGrid1. A click or Enter on an item opens the MonthExp_Forms popup for its amount. The
 * list reaches the grid through ColumnTitles and GridSort, so grid rows are mapped back to dataset
 * rows before any field is read. A save or removal reopens the month list and the year table
 * together, and the reset handlers keep the shown columns and the item just edited. A YearPanel
 * shows the chosen year's table and chart.
 */
#include "encoding/Transaction_Frame.h"

#include "data/OfficeStore.h"
#include "encoding/ChoiceBox.h"
#include "widgets/SaveFolder.h"

#include "appearance/Scaling.h"
#include "data/DataConn.h"
#include "encoding/EntryMonths.h"
#include "encoding/ExpenseStore.h"
#include "encoding/HistoryStore.h"
#include "encoding/MonthCycleBar.h"
#include "encoding/MonthExp_Form.h"
#include "encoding/StatusStore.h"
#include "encoding/YearPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/GridSort.h"
#include "widgets/KeyboardSteps.h"
#include "widgets/Notifier.h"
#include "widgets/Shell.h"

#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace {

// The column of a dataset field, or -1.
int fieldColumn(const QAbstractItemModel* model, const QString& field) {
    // Returns the first column whose horizontal header text equals the field name.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == field)
            return c;
    }
    return -1;
}

} // namespace

// While this is empty, the DOC button opens nothing.
std::function<QWidget*(TDataCon&, QWidget*)> TTransaction_Frames::ClassificationPreview;

// buildControls must run before DoCreate, which fills the boxes it creates.
TTransaction_Frames::TTransaction_Frames(TDataCon& data, QWidget* owner)
    : TCustomInfoFrame(owner), data_(data) {
    setObjectName(QStringLiteral("Transaction_Frames"));
    resize(852, 518);
    buildControls();
    DoCreate();
    // an office submits its months here or in the collections frame; office 5 decides on them
    if (officeid != QLatin1String("5"))
        static_cast<QGridLayout*>(layout())->addWidget(new MonthCycleBar(data_, this), 3, 0);
}

TTransaction_Frames::~TTransaction_Frames() {
    // The datasets outlive the frame; let go of them before the views go.
    sDBGrid1->setModel(nullptr);
}

// Puts the pickers, GO and DOC in a fixed 337 by 58 panel and hands it, with both grids, to
// YearPanel, which supplies the title, year table, buttons and chart. The month list's model chain
// and reset handlers are set up once here.
void TTransaction_Frames::buildControls() {
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("sPanelTop"));
    top->setFixedSize(337, 58);

    auto* monthLabel = new QLabel(QStringLiteral("<b>Month : </b>"), top);
    monthLabel->setObjectName(QStringLiteral("sComboBox2Label"));
    monthLabel->setGeometry(0, 4, 58, 22);
    sComboBox2 = new QComboBox(top);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    sComboBox2->setGeometry(58, 4, 150, 22);
    sComboBox2->setFocusPolicy(Qt::StrongFocus);
    MakeChoiceOnly(sComboBox2);
    monthLabel->setBuddy(sComboBox2);

    sButton1 = new QPushButton(QStringLiteral("GO"), top);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(214, 3, 56, 24);
    sButton1->setCursor(Qt::PointingHandCursor);

    sButton2 = new QPushButton(QStringLiteral("DOC"), top);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(277, 3, 60, 24);

    // the year of the year table
    auto* yearLabel = new QLabel(QStringLiteral("<b>Year : </b>"), top);
    yearLabel->setObjectName(QStringLiteral("sComboBoxYearLabel"));
    yearLabel->setGeometry(0, 32, 58, 22);
    sComboBoxYear = new QComboBox(top);
    sComboBoxYear->setObjectName(QStringLiteral("sComboBoxYear"));
    sComboBoxYear->setGeometry(58, 32, 150, 22);
    sComboBoxYear->setFocusPolicy(Qt::StrongFocus);
    MakeChoiceOnly(sComboBoxYear);
    yearLabel->setBuddy(sComboBoxYear);
    sButton2->setCursor(Qt::PointingHandCursor);
    sButton2->setToolTip(tr("Preview the expenditure classification document"));

    sDBGrid1 = new TDBGrid(QStringLiteral("sDBGrid1"), this);
    yearPanel_ = new YearPanel(this);
    yearPanel_->placeIn(this, top, sComboBoxYear, sDBGrid1);
    sLabel2 = yearPanel_->title();
    // showYear replaces this with the year's title.
    sLabel2->setText(QStringLiteral("MONTHLY REPORTS"));
    sLabel2->setFont(TahomaFont(16));
    sDBGrid2 = yearPanel_->table();
    sButtonCsv = yearPanel_->csvButton();
    sButtonChart = yearPanel_->chartButton();
    sButtonTable = yearPanel_->tableButton();
    sChart1 = yearPanel_->chart();

    connect(sComboBox2, &QComboBox::activated, this, &TTransaction_Frames::sComboBox2Click);
    connect(sButton1, &QPushButton::clicked, this, &TTransaction_Frames::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TTransaction_Frames::sButton2Click);
    connect(sDBGrid1, &QTableView::clicked, this, &TTransaction_Frames::sDBGrid1CellClick);
    // Enter on a row acts like a click.
    OpenRowOnEnter(sDBGrid1, [this](const QModelIndex& index) { sDBGrid1CellClick(index); });
    connect(sComboBoxYear, &QComboBox::activated, this, [this] { showYear(chosenYear()); });

    sClosedNote = new QLabel(this);
    sClosedNote->setObjectName(QStringLiteral("sClosedNote"));
    sClosedNote->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    sClosedNote->setWordWrap(true);
    sClosedNote->hide();
    static_cast<QGridLayout*>(layout())->addWidget(sClosedNote, 2, 0);

    monthTitles_ = new ColumnTitles({{QStringLiteral("descriptions"), QStringLiteral("Expenses")},
                                     {QStringLiteral("amounts"), QStringLiteral("Amount")}},
                                    this);
    monthTitles_->setSourceModel(data_.Expenses_oplist);
    // a click on a title sorts the month's list; its rows are the dataset's through the sort
    monthSort_ = new GridSort(this);
    monthSort_->setSourceModel(monthTitles_);
    SortByTitles(sDBGrid1);
    // A refresh by the entry window resets the list; it keeps its columns and its current item.
    connect(data_.Expenses_oplist, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = sDBGrid1->currentIndex();
        currentItem_ = current.isValid() ? data_.Expenses_oplist->textAt(
                                               datasetRow(current), QStringLiteral("op_expensesid"))
                                         : QString();
    });
    connect(data_.Expenses_oplist, &QAbstractItemModel::modelReset, this,
            &TTransaction_Frames::applyMonthColumns);

    yearPanel_->setDataset(data_.Exp_tranlist,
                           {{QStringLiteral("trans_descrip"), QStringLiteral("Expenses")}},
                           {{QStringLiteral("trans_descrip"), 100}});
    // The chart reads the chosen year when it is drawn. Collections come from the Total Collection
    // roll-up.
    yearPanel_->setFigureSource([this] {
        const int year = chosenYear();
        return YearPanel::Figures{QStringLiteral("COLLECTIONS AND EXPENSES %1").arg(year),
                                  StatusStore::officeYearFigures(
                                      data_, officeid, year, StatusStore::CollectionsFrom::RollUp)};
    });
}

void TTransaction_Frames::AfterCreation() {
    // Placed by the host: the keyboard starts in the frame's first box.
    sComboBox2->setFocus(Qt::OtherFocusReason);
}

// Runs the FOnCreate hook and empties the month grid. Then it fills the month box, marking the
// months HistoryStore reports closed in the twelve-month span, and the year box from this year
// down to the office's first expense year.
void TTransaction_Frames::DoCreate() {
    if (FOnCreate)
        FOnCreate();
    unbindMonthList();
    // The last twelve months, across the turn of the year; the closed ones say so.
    const QList<QDate> months = EntryMonths::lastTwelve();
    closedMonths_ =
        HistoryStore::closedMonths(data_, officeid, EntryMonths::isoMonth(months.first()),
                                   EntryMonths::isoMonth(months.last()));
    EntryMonths::fill(sComboBox2, months, true, closedMonths_);
    // The year table's years: this year and back to the office's first year of expenses.
    sComboBoxYear->clear();
    const int thisYear = EntryMonths::today().year();
    // If firstYear is after thisYear nothing is added here; showYear below then adds thisYear
    // itself.
    for (int y = thisYear; y >= ExpenseStore::firstYear(data_, officeid, thisYear); --y)
        sComboBoxYear->addItem(QString::number(y), y);
    showYear(thisYear);
}

int TTransaction_Frames::chosenYear() const {
    return sComboBoxYear->currentIndex() >= 0 ? sComboBoxYear->currentData().toInt()
                                              : EntryMonths::today().year();
}

// Adds the year to the combo if it is missing, so a month's year older than the listed years can
// still be shown. Then it reopens the year table and refreshes the chart only while it is shown.
void TTransaction_Frames::showYear(int year) {
    int at = sComboBoxYear->findData(year);
    if (at < 0) {
        sComboBoxYear->addItem(QString::number(year), year);
        at = sComboBoxYear->count() - 1;
    }
    sComboBoxYear->setCurrentIndex(at);
    sLabel2->setText(QStringLiteral("MONTHLY REPORTS %1").arg(year));
    data_.Exp_tranlist->setParam(QStringLiteral("office"), officeid);
    data_.Exp_tranlist->setParam(QStringLiteral("year"), QString::number(year));
    data_.Exp_tranlist->open();
    sDBGrid2->setExportName(SaveFolder::exportName(OfficeStore::nameById(data_, officeid),
                                                   QStringLiteral("expenses"), year, {}));
    yearPanel_->fitColumns();
    if (chartShown())
        refreshChart();
}

void TTransaction_Frames::DoDestroy() {
    if (FOnDestroy)
        FOnDestroy();
}

// A new choice empties the grid and hides the note, so the previous month's list does not stay
// under it until GO. s holds the year as text and s1 the month.
void TTransaction_Frames::sComboBox2Click() {
    unbindMonthList();
    showClosedNote(QString());
    const QDate month = EntryMonths::chosen(sComboBox2);
    if (!month.isValid())
        return;
    s = QString::number(month.year());
    s1 = EntryMonths::isoMonth(month);
    sButton1->setEnabled(true);
}

void TTransaction_Frames::showClosedNote(const QString& text) {
    sClosedNote->setText(text);
    sClosedNote->setVisible(!text.isEmpty());
}

// Refuses a month without a Total Collection row, then loads and binds the month's items and
// checks the closed state with the server. It also moves the year table to the month's year.
void TTransaction_Frames::sButton1Click() {
    const QDate month = EntryMonths::chosen(sComboBox2);
    if (!month.isValid() || s1.isEmpty())
        return;
    const QString name = EntryMonths::names().at(month.month() - 1) + QLatin1Char(' ') +
                         QString::number(month.year());
    if (!ExpenseStore::hasTotalCollection(data_, officeid, s1)) {
        Notifier::information(QStringLiteral("No Collection in the month of ") + name +
                              QStringLiteral(". Enter the month's collections first, or ask the "
                                             "Central Accounting Office."));
        return;
    }
    data_.Expenses_oplist->setParam(QStringLiteral("office"), officeid);
    data_.Expenses_oplist->setParam(QStringLiteral("dates"), s1);
    data_.Expenses_oplist->open();
    // The first seven characters of s1 name the export.
    sDBGrid1->setExportName(QStringLiteral("Expenses ") + s1.left(7));
    bindMonthList();
    // The closed state shows before anything is typed; the year table shows the month's year.
    const bool closed = HistoryStore::isMonthClosed(data_, officeid, s1);
    // (closed or reopened by office 5 since the box was filled)
    if (closed != closedMonths_.contains(s1)) {
        if (closed)
            closedMonths_.insert(s1);
        else
            closedMonths_.remove(s1);
        EntryMonths::markClosed(sComboBox2, true, closedMonths_);
    }
    showClosedNote(closed ? tr("%1 is closed for changes.").arg(EntryMonthText(s1)) : QString());
    if (chosenYear() != month.year())
        showYear(month.year());
    // GO stays ready to read the month again; the keyboard goes on in the list.
    QAbstractItemModel* list = sDBGrid1->model();
    // Only when nothing is current, so a reload keeps the chosen item.
    if (list->rowCount() > 0 && !sDBGrid1->currentIndex().isValid())
        sDBGrid1->setCurrentIndex(
            list->index(0, fieldColumn(data_.Expenses_oplist, QStringLiteral("descriptions"))));
    sDBGrid1->setFocus();
}

void TTransaction_Frames::sButton2Click() {
    // One preview: a press while it is open brings it to the front.
    if (preview_) {
        preview_->show();
        preview_->raise();
        preview_->activateWindow();
        return;
    }
    if (ClassificationPreview)
        preview_ = ClassificationPreview(data_, window());
}

// Checks the closed state with the server on every click, so a month closed since GO is refused.
// The popup's signals use Qt::UniqueConnection so repeated clicks don't stack refreshes.
void TTransaction_Frames::sDBGrid1CellClick(const QModelIndex& index) {
    if (!sDBGrid1->model() || !index.isValid() || !MonthExp_Forms)
        return;
    // A closed month takes no change; say so before anything is typed.
    if (HistoryStore::isMonthClosed(data_, officeid, s1)) {
        Notifier::warning(HistoryStore::ClosedMonthText);
        return;
    }
    const SqlQuery* list = data_.Expenses_oplist;
    const int row = datasetRow(index);
    MonthEntry entry;
    entry.office = officeid;
    entry.month = s1;
    entry.item = list->textAt(row, QStringLiteral("op_expensesid"));
    entry.description = list->textAt(row, QStringLiteral("descriptions")).trimmed();
    // The server's own text: a plain number with a full stop, whatever the locale.
    entry.stored = list->textAt(row, QStringLiteral("amounts"));
    const ExpenseStore::Classification levels = ExpenseStore::classification(data_, entry.item);
    entry.levels[0] = levels.main;
    entry.levels[1] = levels.second;
    entry.levels[2] = levels.third;
    // A non-zero main2_docid marks a three-level classification.
    entry.threeLevels = list->textAt(row, QStringLiteral("main2_docid")).toInt() != 0;
    connect(MonthExp_Forms, &AmountPopup::saved, this, &TTransaction_Frames::refreshMonth,
            Qt::UniqueConnection);
    connect(MonthExp_Forms, &AmountPopup::removed, this, &TTransaction_Frames::refreshMonth,
            Qt::UniqueConnection);
    MonthExp_Forms->editMonth(entry, PopupPlaceFor(sDBGrid1, index));
}

// Once sorted, grid rows differ from dataset rows, so every field read goes through this mapping.
int TTransaction_Frames::datasetRow(const QModelIndex& index) const {
    return monthSort_->mapToSource(index).row();
}

// Reopens both datasets together so each shows the saved amount; the list's reset then restores
// its columns and current item.
void TTransaction_Frames::refreshMonth() {
    SqlQuery::openTogether({data_.Exp_tranlist, data_.Expenses_oplist});
}

// While unbound, the grid is empty and applyMonthColumns skips resets.
void TTransaction_Frames::unbindMonthList() {
    sDBGrid1->setModel(nullptr);
}

void TTransaction_Frames::bindMonthList() {
    sDBGrid1->setModel(monthSort_);
    applyMonthColumns();
}

// Dataset column numbers are used on the grid's header, so this depends on the proxies keeping the
// dataset's column order.
void TTransaction_Frames::applyMonthColumns() {
    if (sDBGrid1->model() != monthSort_)
        return;
    const QAbstractItemModel* list = data_.Expenses_oplist;
    QHeaderView* header = sDBGrid1->horizontalHeader();
    // Shown: the description, then the amount; the item and classification numbers are hidden.
    const int description = fieldColumn(list, QStringLiteral("descriptions"));
    const int amount = fieldColumn(list, QStringLiteral("amounts"));
    // Moves by visual index: description first, amount second, the rest hidden. A missing field
    // gives -1 and is skipped.
    if (description >= 0 && header->visualIndex(description) != 0)
        header->moveSection(header->visualIndex(description), 0);
    if (amount >= 0 && header->visualIndex(amount) != 1)
        header->moveSection(header->visualIndex(amount), 1);
    for (int c = 0; c < list->columnCount(); ++c)
        sDBGrid1->setColumnHidden(c, c != description && c != amount);
    if (description >= 0)
        sDBGrid1->setDesignColumnWidth(description, 201);
    if (amount >= 0)
        sDBGrid1->setDesignColumnWidth(amount, 101);

    // After a save the list stays on the item just entered.
    for (int r = 0; r < list->rowCount() && !currentItem_.isEmpty(); ++r) {
        if (data_.Expenses_oplist->textAt(r, QStringLiteral("op_expensesid")) == currentItem_) {
            sDBGrid1->setCurrentIndex(
                monthSort_->mapFromSource(monthTitles_->index(r, description)));
            break;
        }
    }
}

// These chart calls pass straight to YearPanel.
bool TTransaction_Frames::chartShown() const {
    return yearPanel_->chartShown();
}

void TTransaction_Frames::showChart(bool on) {
    yearPanel_->showChart(on);
}

void TTransaction_Frames::refreshChart() {
    yearPanel_->refreshChart();
}
