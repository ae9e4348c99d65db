/*
 * Keeps a grid's first shown column fixed at the left by laying a second table view over it. The
 * overlay shares the grid's model, selection model and delegate. Signal links copy vertical
 * scrolling, that column's width and row heights, and a title click on the overlay becomes a sort
 * on the grid. follow has to run again after the grid gets a new model, and place keeps the
 * overlay's geometry, look and column in step.
 */
#include "widgets/FrozenColumn.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

FrozenColumn::FrozenColumn(QTableView* grid)
    : QObject(grid), grid_(grid), frozen_(new QTableView(grid)) {
    frozen_->setObjectName(grid->objectName() + QStringLiteral("Frozen"));
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollMode(grid->verticalScrollMode());
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_->setSelectionBehavior(grid->selectionBehavior());
    frozen_->setSelectionMode(grid->selectionMode());
    frozen_->setWordWrap(false);
    frozen_->setFrameShape(QFrame::NoFrame);
    frozen_->setItemDelegate(grid->itemDelegate());
    // The overlay is a child of the grid, and lowering the grid's viewport beneath it lets the
    // overlay paint on top of the column it duplicates.
    grid->viewport()->stackUnder(frozen_);

    // The scroll bars are linked both ways. setValue emits valueChanged only when the value
    // differs, so each change echoes once and stops.
    connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) {
                if (logical == column_) {
                    frozen_->setColumnWidth(column_, size);
                    place();
                }
            });
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int size) { frozen_->setRowHeight(logical, size); });
    connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, &FrozenColumn::place);
    // a click on the frozen column's title sorts as one on the grid's own title would
    frozen_->horizontalHeader()->setSectionsClickable(true);
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!grid_->isSortingEnabled())
            return;
        const QHeaderView* h = grid_->horizontalHeader();
        // A second click on the column already sorted ascending reverses it; any other click sorts
        // ascending.
        const bool again =
            h->sortIndicatorSection() == section && h->sortIndicatorOrder() == Qt::AscendingOrder;
        grid_->sortByColumn(section, again ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    grid->installEventFilter(this);
    follow();
}

void FrozenColumn::follow() {
    // model_ holds the last model taken, so a repeat call with the same model skips this block.
    // UniqueConnection keeps a model that comes back later from being connected twice.
    if (grid_->model() != model_) {
        model_ = grid_->model();
        frozen_->setModel(grid_->model());
        if (grid_->model()) {
            connect(grid_->model(), &QAbstractItemModel::modelReset, this,
                    &FrozenColumn::hideOthers, Qt::UniqueConnection);
            connect(grid_->model(), &QAbstractItemModel::columnsInserted, this,
                    &FrozenColumn::hideOthers, Qt::UniqueConnection);
            connect(grid_->model(), &QAbstractItemModel::layoutChanged, this,
                    &FrozenColumn::hideOthers, Qt::UniqueConnection);
        }
    }
    if (grid_->selectionModel() && frozen_->selectionModel() != grid_->selectionModel())
        frozen_->setSelectionModel(grid_->selectionModel());
    hideOthers();
}

int FrozenColumn::firstShown() const {
    const QHeaderView* h = grid_->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

void FrozenColumn::hideOthers() {
    if (!frozen_->model())
        return;
    // column_ is -1 when every grid column is hidden, and then every overlay column is hidden too.
    // Row heights are copied one by one because each view keeps its own.
    column_ = firstShown();
    for (int c = 0; c < frozen_->model()->columnCount(); ++c)
        frozen_->setColumnHidden(c, c != column_);
    frozen_->setColumnWidth(column_, grid_->columnWidth(column_));
    for (int r = 0; r < frozen_->model()->rowCount(); ++r)
        frozen_->setRowHeight(r, grid_->rowHeight(r));
    place();
}

void FrozenColumn::place() {
    // When the grid's first shown column has changed, hideOthers adopts it and calls place again.
    // By then firstShown equals column_, so the recursion stops after one step.
    if (frozen_->model() && firstShown() != column_) {
        hideOthers(); // comes back here
        return;
    }
    const bool shown = grid_->model() && column_ >= 0 && column_ < grid_->model()->columnCount() &&
                       !grid_->isColumnHidden(column_);
    frozen_->setVisible(shown);
    if (!shown)
        return;
    frozen_->setFont(grid_->font());
    frozen_->setPalette(grid_->palette());
    frozen_->setShowGrid(grid_->showGrid());
    frozen_->horizontalHeader()->setFixedHeight(grid_->horizontalHeader()->height());
    frozen_->horizontalHeader()->setDefaultAlignment(grid_->horizontalHeader()->defaultAlignment());
    frozen_->horizontalHeader()->setFont(grid_->horizontalHeader()->font());
    frozen_->horizontalHeader()->setStyleSheet(grid_->horizontalHeader()->styleSheet());
    // The overlay starts to the right of the grid's frame and row indicator, covers the title and
    // viewport heights, and is one pixel wider than the column.
    const int left = grid_->frameWidth() + grid_->verticalHeader()->width();
    frozen_->setGeometry(left, grid_->frameWidth(), grid_->columnWidth(column_) + 1,
                         grid_->viewport()->height() + grid_->horizontalHeader()->height());
    frozen_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->value());
}

bool FrozenColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            place();
            break;
        default:
            break;
        }
    }
    // Events are observed only, so the grid still receives every one.
    return QObject::eventFilter(watched, event);
}
