#include "encoding/YearPanel.h"

#include "encoding/YearChart.h"
#include "widgets/AdjustColumnWidths.h"
#include "widgets/DataGrid.h"
#include "widgets/FrozenColumn.h"
#include "widgets/GridSort.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPushButton* captionButton(const QString& name, const QString& text, const char* tip,
                           QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumSize(48, 22);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(QCoreApplication::translate("YearPanel", tip));
    return b;
}

} // namespace

YearPanel::YearPanel(QWidget* frame) : QWidget(frame) {
    setObjectName(QStringLiteral("sPanelYear"));
    // The caption is the frame's child, placed in the frame's top row, so the caption's buttons
    // read (and take the focus) after the frame's top row and before the lists.
    caption_ = new QWidget(frame);
    caption_->setObjectName(QStringLiteral("sPanelCaption"));
    auto* row = new QHBoxLayout(caption_);
    row->setContentsMargins(0, 0, 0, 0);
    // as wide an empty space on the left keeps the caption centred over the table
    row->addSpacing(102);
    title_ = new QLabel(caption_);
    title_->setObjectName(QStringLiteral("sLabel2"));
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    row->addWidget(title_, 1);
    chartButton_ = captionButton(QStringLiteral("sButtonChart"), QStringLiteral("Chart"),
                                 "Show the year as a chart", caption_);
    tableButton_ = captionButton(QStringLiteral("sButtonTable"), QStringLiteral("Table"),
                                 "Show the year table", caption_);
    tableButton_->hide();
    csv_ = captionButton(QStringLiteral("sButtonCsv"), QStringLiteral("CSV"),
                         "Save the year table as a CSV file", caption_);
    filter_ = new QLineEdit(caption_);
    filter_->setObjectName(QStringLiteral("sEditFilter"));
    filter_->setPlaceholderText(QCoreApplication::translate("YearPanel", "Filter"));
    filter_->setToolTip(
        QCoreApplication::translate("YearPanel", "Show only the rows holding this text"));
    filter_->setClearButtonEnabled(true);
    filter_->setMaximumWidth(110);
    row->addWidget(filter_, 0, Qt::AlignBottom);
    row->addWidget(chartButton_, 0, Qt::AlignBottom);
    row->addWidget(tableButton_, 0, Qt::AlignBottom);
    row->addWidget(csv_, 0, Qt::AlignBottom);

    table_ = new TDBGrid(QStringLiteral("sDBGrid2"), this);
    table_->setMinimumSize(300, 200);
    table_->setOddRowShading(true);
    sort_ = new GridSort(this);
    SortByTitles(table_);
    chart_ = new TYearChart(QStringLiteral("sChart1"), this);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(table_);
    stack_->addWidget(chart_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stack_);

    connect(csv_, &QPushButton::clicked, table_, &TDBGrid::saveCsvAs);
    connect(filter_, &QLineEdit::textChanged, sort_, &GridSort::setFilterText);
    connect(chartButton_, &QPushButton::clicked, this, [this] { showChart(true); });
    connect(tableButton_, &QPushButton::clicked, this, [this] { showChart(false); });
}

YearPanel::~YearPanel() {
    // The datasets outlive the frame; let go of them before the view goes.
    table_->setModel(nullptr);
}

void YearPanel::setDataset(QAbstractItemModel* dataset, const QHash<QString, QString>& titles,
                           const QHash<QString, int>& designWidths) {
    dataset_ = dataset;
    designWidths_ = designWidths;
    if (titles.isEmpty()) {
        sort_->setSourceModel(dataset);
    } else {
        auto* titled = new ColumnTitles(titles, this);
        titled->setSourceModel(dataset);
        sort_->setSourceModel(titled);
    }
    table_->setModel(sort_);
    if (!frozen_)
        frozen_ = new FrozenColumn(table_);
    frozen_->follow();
    connect(dataset, &QAbstractItemModel::modelReset, this, &YearPanel::fitColumns);
    // a chart on show follows every refresh of the year's figures
    connect(dataset, &QAbstractItemModel::modelReset, this, [this] {
        if (chartShown())
            refreshChart();
    });
}

namespace {

constexpr int ListWidth = 337;
constexpr int Margin = 8;
constexpr int Spacing = 10;
// the frames' own rows under the list ("Close / reopen a month...", the closed-month note, the
// month's sign-off)
constexpr int FrameRow = 2;
constexpr int FrameRows = 2;

} // namespace

void YearPanel::placeIn(QWidget* frame, QWidget* top, QWidget* lastTopControl, TDBGrid* list) {
    frame_ = frame;
    top_ = top;
    list_ = list;
    list->setMinimumHeight(120);

    lastTopControl_ = lastTopControl;
    grid_ = new QGridLayout(frame);
    grid_->setContentsMargins(Margin, 4, Margin, Margin);
    grid_->setHorizontalSpacing(Spacing);
    grid_->setVerticalSpacing(6);
    arrange();
    frame->installEventFilter(this);
}

void YearPanel::orderTabs() {
    // by rows: beside the list, the caption's controls follow the top row; under it, they
    // follow the list and the frame's controls that come after the list
    // the frame's own controls in the rows under the list, row by row (a widget that takes no
    // focus itself brings its controls that do)
    QList<QWidget*> frameControls;
    for (int r = FrameRow; r < FrameRow + FrameRows; ++r) {
        for (int i = 0; i < grid_->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid_->getItemPosition(i, &row, &column, &rows, &columns);
            QWidget* w = grid_->itemAt(i)->widget();
            if (row != r || !w)
                continue;
            if (w->focusPolicy() & Qt::TabFocus) {
                frameControls.append(w);
                continue;
            }
            for (QWidget* child : w->findChildren<QWidget*>()) {
                if (child->focusPolicy() & Qt::TabFocus)
                    frameControls.append(child);
            }
        }
    }
    const auto chain = [&frameControls](QWidget* after) {
        for (QWidget* w : frameControls) {
            QWidget::setTabOrder(after, w);
            after = w;
        }
        return after;
    };
    QWidget* before = lastTopControl_;
    if (stacked_) {
        QWidget::setTabOrder(lastTopControl_, list_);
        before = chain(list_);
    }
    QWidget::setTabOrder(before, filter_);
    QWidget::setTabOrder(filter_, chartButton_);
    QWidget::setTabOrder(chartButton_, tableButton_);
    QWidget::setTabOrder(tableButton_, csv_);
    if (stacked_) {
        QWidget::setTabOrder(csv_, stack_);
    } else {
        QWidget::setTabOrder(csv_, list_);
        QWidget::setTabOrder(list_, stack_);
        chain(stack_);
    }
}

int YearPanel::neededTableWidth() const {
    int width = 0;
    int shown = 0;
    for (int c = 0; c < table_->horizontalHeader()->count(); ++c) {
        if (table_->isColumnHidden(c))
            continue;
        width += ContentWidth(table_, c);
        ++shown;
    }
    if (table_->showGrid())
        width += shown;
    width += table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    if (!table_->verticalHeader()->isHidden())
        width += table_->verticalHeader()->width() + 1;
    return width + 2 * table_->frameWidth() + 4;
}

void YearPanel::arrange() {
    if (!grid_)
        return;
    // beside the list while every column fits there; under it, across the frame, otherwise
    const int beside = frame_->width() - 2 * Margin - Spacing - ListWidth;
    const bool stack = dataset_ && neededTableWidth() > beside;
    if (arranged_ && stack == stacked_) {
        orderTabs(); // the frame may have added controls of its own since
        return;
    }
    arranged_ = true;
    stacked_ = stack;
    for (QWidget* w : {top_, caption_, static_cast<QWidget*>(list_), static_cast<QWidget*>(this)})
        grid_->removeWidget(w);
    for (int r = 0; r <= FrameRow + FrameRows + 1; ++r)
        grid_->setRowStretch(r, 0);
    grid_->setColumnStretch(0, 0);
    grid_->setColumnStretch(1, 0);
    if (!stack) {
        list_->setFixedWidth(ListWidth);
        grid_->addWidget(top_, 0, 0);
        grid_->addWidget(caption_, 0, 1);
        grid_->addWidget(list_, 1, 0);
        grid_->addWidget(this, 1, 1);
        grid_->setColumnStretch(1, 1);
        grid_->setRowStretch(1, 1);
    } else {
        list_->setMinimumWidth(0);
        list_->setMaximumWidth(QWIDGETSIZE_MAX);
        grid_->addWidget(top_, 0, 0, 1, 2);
        grid_->addWidget(list_, 1, 0, 1, 2);
        grid_->addWidget(caption_, FrameRow + FrameRows, 0, 1, 2);
        grid_->addWidget(this, FrameRow + FrameRows + 1, 0, 1, 2);
        grid_->setColumnStretch(1, 1);
        grid_->setRowStretch(1, 1);
        grid_->setRowStretch(FrameRow + FrameRows + 1, 1);
    }
    orderTabs();
}

bool YearPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Resize)
        arrange();
    return QWidget::eventFilter(watched, event);
}

bool YearPanel::chartShown() const {
    return stack_->currentWidget() == chart_;
}

void YearPanel::showChart(bool on) {
    if (on)
        refreshChart();
    stack_->setCurrentIndex(on ? 1 : 0);
    chartButton_->setVisible(!on);
    tableButton_->setVisible(on);
    csv_->setEnabled(!on);
    if (!on)
        fitColumns();
}

void YearPanel::refreshChart() {
    if (!figures_)
        return;
    const Figures f = figures_();
    chart_->setFigures(f.title, f.months);
}

void YearPanel::fitColumns() {
    // Fitted from the design widths each time: fitting fitted widths again would let the hidden
    // officeid column soak up width and rounding drift build up with every resize.
    setDesignWidths();
    arrange();
    if (table_->isVisible())
        AdjustColumnWidthsReadable(table_);
}

void YearPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setDesignWidths();
    AdjustColumnWidthsReadable(table_);
}

void YearPanel::setDesignWidths() {
    if (!dataset_)
        return;
    for (int c = 0; c < dataset_->columnCount(); ++c) {
        const QString field = dataset_->headerData(c, Qt::Horizontal).toString();
        // officeid is never shown, so it takes no share of the grid's width
        const bool hidden = field == QLatin1String("officeid");
        table_->setColumnWidth(c, hidden ? 0 : designWidths_.value(field, 64));
        table_->setColumnHidden(c, hidden);
    }
}
