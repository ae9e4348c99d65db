#include "encoding/Transaction_Frame.h"

#include "app/SaveFolder.h"
#include "data/OfficeStore.h"
#include "encoding/ChoiceBox.h"

#include "app/DataGrid.h"
#include "app/Notifier.h"
#include "app/Scaling.h"
#include "app/Vestrel_app.h"
#include "data/DataConn.h"
#include "encoding/ExpenseStore.h"
#include "encoding/HistoryStore.h"
#include "encoding/MonthExp_Form.h"
#include "encoding/StatusStore.h"
#include "encoding/YearPanel.h"

#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace {

const QStringList MonthNames{QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                             QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                             QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                             QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};

// The column of a dataset field, or -1.
int fieldColumn(const QAbstractItemModel* model, const QString& field) {
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == field)
            return c;
    }
    return -1;
}

} // namespace

std::function<void(TDataCon&, QWidget*)> TTransaction_Frames::ClassificationPreview;

TTransaction_Frames::TTransaction_Frames(TDataCon& data, QWidget* owner)
    : TCustomInfoFrame(owner), data_(data) {
    setObjectName(QStringLiteral("Transaction_Frames"));
    resize(852, 518);
    buildControls();
    DoCreate();
}

TTransaction_Frames::~TTransaction_Frames() {
    // The datasets outlive the frame; let go of them before the views go.
    sDBGrid1->setModel(nullptr);
}

void TTransaction_Frames::buildControls() {
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("sPanelTop"));
    top->setFixedSize(337, 30);

    auto* monthLabel = new QLabel(QStringLiteral("<b>Month : </b>"), top);
    monthLabel->setObjectName(QStringLiteral("sComboBox2Label"));
    monthLabel->setGeometry(0, 4, 58, 22);
    sComboBox2 = new QComboBox(top);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    sComboBox2->setGeometry(58, 4, 96, 22);
    sComboBox2->addItems(MonthNames);
    sComboBox2->setCurrentIndex(-1);
    sComboBox2->setFocusPolicy(Qt::StrongFocus);
    MakeChoiceOnly(sComboBox2);
    monthLabel->setBuddy(sComboBox2);

    sButton1 = new QPushButton(QStringLiteral("GO"), top);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(160, 3, 60, 24);
    sButton1->setCursor(Qt::PointingHandCursor);

    sButton2 = new QPushButton(QStringLiteral("DOC"), top);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(277, 3, 60, 24);
    sButton2->setCursor(Qt::PointingHandCursor);
    sButton2->setToolTip(tr("Preview the expenditure classification document"));

    sDBGrid1 = new TDBGrid(QStringLiteral("sDBGrid1"), this);
    yearPanel_ = new YearPanel(this);
    yearPanel_->placeIn(this, top, sButton2, sDBGrid1);
    sLabel2 = yearPanel_->title();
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

    monthTitles_ = new ColumnTitles({{QStringLiteral("descriptions"), QStringLiteral("Expenses")},
                                     {QStringLiteral("amounts"), QStringLiteral("Amount")}},
                                    this);
    monthTitles_->setSourceModel(data_.Expenses_oplist);
    // A refresh by the entry window resets the list; it keeps its columns and its current item.
    connect(data_.Expenses_oplist, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex current = sDBGrid1->currentIndex();
        currentItem_ =
            current.isValid()
                ? data_.Expenses_oplist->textAt(current.row(), QStringLiteral("op_expensesid"))
                : QString();
    });
    connect(data_.Expenses_oplist, &QAbstractItemModel::modelReset, this,
            &TTransaction_Frames::applyMonthColumns);

    yearPanel_->setDataset(data_.Exp_tranlist,
                           {{QStringLiteral("trans_descrip"), QStringLiteral("Expenses")}},
                           {{QStringLiteral("trans_descrip"), 100}});
    yearPanel_->setFigureSource([this] {
        const int year = QDate::currentDate().year();
        return YearPanel::Figures{QStringLiteral("COLLECTIONS AND EXPENSES %1").arg(year),
                                  StatusStore::officeYearFigures(
                                      data_, officeid, year, StatusStore::CollectionsFrom::RollUp)};
    });
}

void TTransaction_Frames::AfterCreation() {}

void TTransaction_Frames::DoCreate() {
    if (FOnCreate)
        FOnCreate();
    unbindMonthList();
    data_.Exp_tranlist->setParam(QStringLiteral("office"), officeid);
    data_.Exp_tranlist->open();
    sDBGrid2->setExportName(SaveFolder::exportName(OfficeStore::nameById(data_, officeid),
                                                   QStringLiteral("expenses"),
                                                   QDate::currentDate().year(), {}));
    yearPanel_->fitColumns();
}

void TTransaction_Frames::DoDestroy() {
    if (FOnDestroy)
        FOnDestroy();
}

void TTransaction_Frames::sComboBox2Click() {
    s = QDate::currentDate().toString(QStringLiteral("yyyy"));
    unbindMonthList();
    const QString month = sComboBox2->currentText();
    if (month.isEmpty())
        return;
    const qsizetype i = MonthNames.indexOf(month);
    if (i >= 0)
        s1 = s + QStringLiteral("-%1-01").arg(i + 1, 2, 10, QLatin1Char('0'));
    sButton1->setEnabled(true);
}

void TTransaction_Frames::sButton1Click() {
    const QString month = sComboBox2->currentText();
    if (month.isEmpty() || s1.isEmpty())
        return;
    if (!ExpenseStore::hasTotalCollection(data_, officeid, s1)) {
        Notifier::information(QStringLiteral("No Collection in the month of ") + month);
        return;
    }
    data_.Expenses_oplist->setParam(QStringLiteral("office"), officeid);
    data_.Expenses_oplist->setParam(QStringLiteral("dates"), s1);
    data_.Expenses_oplist->open();
    sDBGrid1->setExportName(QStringLiteral("Expenses ") + s1.left(7));
    sButton1->setEnabled(false);
    bindMonthList();
}

void TTransaction_Frames::sButton2Click() {
    if (ClassificationPreview)
        ClassificationPreview(data_, window());
}

void TTransaction_Frames::sDBGrid1CellClick(const QModelIndex& index) {
    if (!sDBGrid1->model() || !index.isValid() || !MonthExp_Forms)
        return;
    // A closed month takes no change; say so before anything is typed.
    if (HistoryStore::isMonthClosed(data_, officeid, s1)) {
        Notifier::warning(HistoryStore::ClosedMonthText);
        return;
    }
    const SqlQuery* list = data_.Expenses_oplist;
    const int row = index.row();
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
    entry.threeLevels = list->textAt(row, QStringLiteral("main2_docid")).toInt() != 0;
    connect(MonthExp_Forms, &AmountPopup::saved, this, &TTransaction_Frames::refreshMonth,
            Qt::UniqueConnection);
    connect(MonthExp_Forms, &AmountPopup::removed, this, &TTransaction_Frames::refreshMonth,
            Qt::UniqueConnection);
    MonthExp_Forms->editMonth(entry, QCursor::pos());
}

void TTransaction_Frames::refreshMonth() {
    SqlQuery::openTogether({data_.Exp_tranlist, data_.Expenses_oplist});
}

void TTransaction_Frames::unbindMonthList() {
    sDBGrid1->setModel(nullptr);
}

void TTransaction_Frames::bindMonthList() {
    sDBGrid1->setModel(monthTitles_);
    applyMonthColumns();
}

void TTransaction_Frames::applyMonthColumns() {
    if (sDBGrid1->model() != monthTitles_)
        return;
    const QAbstractItemModel* list = data_.Expenses_oplist;
    QHeaderView* header = sDBGrid1->horizontalHeader();
    // Shown: the description, then the amount; the item and classification numbers are hidden.
    const int description = fieldColumn(list, QStringLiteral("descriptions"));
    const int amount = fieldColumn(list, QStringLiteral("amounts"));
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
            sDBGrid1->setCurrentIndex(monthTitles_->index(r, description));
            break;
        }
    }
}

bool TTransaction_Frames::chartShown() const {
    return yearPanel_->chartShown();
}

void TTransaction_Frames::showChart(bool on) {
    yearPanel_->showChart(on);
}

void TTransaction_Frames::refreshChart() {
    yearPanel_->refreshChart();
}
