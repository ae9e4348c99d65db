#include "encoding/Status_Frame.h"

#include "app/DataGrid.h"
#include "app/Scaling.h"
#include "app/Vestrel_app.h"
#include "data/AmountFormat.h"
#include "data/DataConn.h"
#include "data/SqlQuery.h"
#include "encoding/EncodingActions.h"
#include "encoding/StatusStore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

namespace {

const QStringList MonthNames{QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                             QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                             QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                             QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};

QLabel* legend(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("background-color: %1; color: black; padding: 2px 6px; "
                                        "border: 1px solid palette(mid);")
                             .arg(colour.name()));
    return label;
}

QStandardItem* monthItem(const StatusStore::MonthStatus& m) {
    using StatusStore::MonthState;
    auto* item = new QStandardItem;
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString collections = AmountFormat::format(m.collections);
    const QString expenses = AmountFormat::format(m.expenses);
    switch (m.state) {
    case MonthState::Future:
        item->setData(QString(), SqlQuery::RawTextRole);
        return item;
    case MonthState::Nothing:
        item->setText(QStringLiteral("\u2014"));
        item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(TStatus_Frames::nothingColor());
        item->setToolTip(QStringLiteral("No Total Collection recorded"));
        item->setData(QStringLiteral("none"), SqlQuery::RawTextRole);
        return item;
    case MonthState::CollectionsOnly:
        item->setText(collections);
        item->setBackground(TStatus_Frames::collectionsOnlyColor());
        item->setToolTip(
            QStringLiteral("Total Collection: %1\nNo expenses recorded").arg(collections));
        item->setData(m.collections, SqlQuery::RawTextRole);
        return item;
    case MonthState::Complete:
        item->setText(collections + QStringLiteral(" / ") + expenses);
        item->setBackground(TStatus_Frames::completeColor());
        item->setToolTip(QStringLiteral("Total Collection: %1\nExpenses: %2 (%3 items)")
                             .arg(collections, expenses)
                             .arg(m.expenseRows));
        item->setData(m.collections + QStringLiteral(" / ") + m.expenses, SqlQuery::RawTextRole);
        return item;
    }
    return item;
}

} // namespace

TStatus_Frames::TStatus_Frames(TDataCon& data, QWidget* owner)
    : TCustomInfoFrame(owner), data_(data) {
    setObjectName(QStringLiteral("Status_Frames"));
    resize(923, 545);
    buildControls();
    const QList<int> years = StatusStore::years(data_);
    for (int y : years)
        sComboBox1->addItem(QString::number(y));
    if (!years.isEmpty()) {
        sComboBox1->setCurrentIndex(0);
        loadYear(years.first());
    }
}

TStatus_Frames::~TStatus_Frames() = default;

void TStatus_Frames::AfterCreation() {}

void TStatus_Frames::buildControls() {
    auto* yearLabel = new QLabel(QStringLiteral("<b>Year : </b>"), this);
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->setFixedWidth(90);
    yearLabel->setBuddy(sComboBox1);

    sLabel2 = new QLabel(this);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    QFont captionFont = TahomaFont(16);
    captionFont.setBold(true);
    sLabel2->setFont(captionFont);
    sLabel2->setAlignment(Qt::AlignCenter);

    sButtonCsv = new QPushButton(QStringLiteral("CSV"), this);
    sButtonCsv->setObjectName(QStringLiteral("sButtonCsv"));
    sButtonCsv->setFixedSize(48, 22);
    sButtonCsv->setCursor(Qt::PointingHandCursor);
    sButtonCsv->setToolTip(tr("Save the status table as a CSV file"));

    auto* top = new QHBoxLayout;
    top->addWidget(yearLabel);
    top->addWidget(sComboBox1);
    top->addSpacing(16);
    top->addWidget(legend(QStringLiteral("Complete"), completeColor(), this));
    top->addWidget(legend(QStringLiteral("Collections only"), collectionsOnlyColor(), this));
    top->addWidget(legend(QStringLiteral("Nothing recorded"), nothingColor(), this));
    top->addWidget(sLabel2, 1);
    top->addWidget(sButtonCsv);

    model_ = new QStandardItemModel(this);
    sDBGrid1 = new TDBGrid(QStringLiteral("sDBGrid1"), this);
    sDBGrid1->setModel(model_);
    sDBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    sDBGrid1->setMinimumSize(300, 200);
    sDBGrid1->setToolTip(QString());

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setVerticalSpacing(6);
    grid->addLayout(top, 0, 0);
    grid->addWidget(sDBGrid1, 1, 0);
    grid->setRowStretch(1, 1);

    connect(sComboBox1, &QComboBox::activated, this, &TStatus_Frames::sComboBox1Click);
    connect(sDBGrid1, &QTableView::doubleClicked, this, &TStatus_Frames::sDBGrid1DblClick);
    connect(sButtonCsv, &QPushButton::clicked, sDBGrid1, &TDBGrid::saveCsvAs);
}

void TStatus_Frames::sComboBox1Click() {
    bool ok = false;
    const int y = sComboBox1->currentText().toInt(&ok);
    if (ok)
        loadYear(y);
}

void TStatus_Frames::loadYear(int year) {
    year_ = year;
    sComboBox1->setCurrentIndex(sComboBox1->findText(QString::number(year)));
    const QList<StatusStore::OfficeYear> offices = StatusStore::yearStatus(data_, year);
    model_->clear();
    model_->setColumnCount(13);
    model_->setHorizontalHeaderLabels(QStringList{QStringLiteral("Office")} + MonthNames);
    for (const StatusStore::OfficeYear& office : offices) {
        QList<QStandardItem*> row;
        auto* name = new QStandardItem(office.name);
        name->setData(office.officeid, Qt::UserRole + 2);
        row << name;
        for (const StatusStore::MonthStatus& m : office.months)
            row << monthItem(m);
        model_->appendRow(row);
    }
    sLabel2->setText(QStringLiteral("OFFICE STATUS %1").arg(year));
    sDBGrid1->setExportName(QStringLiteral("Office status %1").arg(year));
    sDBGrid1->resizeColumnsToContents();
    sDBGrid1->setColumnWidth(0, qMax(sDBGrid1->columnWidth(0), Scaling::scaled(160)));
    for (int c = 1; c < 13; ++c)
        sDBGrid1->setColumnWidth(c, qMax(sDBGrid1->columnWidth(c), Scaling::scaled(64)));
}

void TStatus_Frames::sDBGrid1DblClick(const QModelIndex& index) {
    if (!index.isValid() || index.column() < 1)
        return;
    const QModelIndex cell = model_->index(index.row(), index.column());
    if (model_->data(cell, SqlQuery::RawTextRole).toString().isEmpty())
        return; // a month still to come
    const QString office = model_->index(index.row(), 0).data().toString();
    const int year = year_;
    const int month = index.column();
    // The collections frame replaces this one; it is made once this handler has returned.
    if (!MainForm)
        return;
    QTimer::singleShot(0, MainForm,
                       [office, year, month] { ShowCollectionsFrameAt(office, year, month); });
}
