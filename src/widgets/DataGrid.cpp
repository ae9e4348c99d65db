/*
 * Builds the read-only table view that the entry frames share. It adds a narrow header that marks
 * the current row, a delegate that shades alternate rows and shows clipped text as a tool tip, and
 * Copy and Save as CSV actions. The delegate finds the grid through its parent, and the header
 * keeps a pointer to it, so both are created with the grid as owner. Design widths are remembered
 * and applied again on every scale change. Both exports take their columns from shownColumns.
 */
#include "widgets/DataGrid.h"

#include "appearance/Scaling.h"
#include "widgets/Notifier.h"
#include "widgets/SaveFolder.h"
#include "widgets/TableExport.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// The grid installs this delegate with itself as parent; under any other parent the cast gives
// null and no row is shaded.
class OddRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // only grids that shade their odd rows, and a cell with a colour of its own keeps it
        const auto* grid = qobject_cast<const TDBGrid*>(parent());
        // Model rows 0, 2 and 4 are the first, third and fifth rows as the user counts them, so an
        // even row index is the one shaded.
        if (grid != nullptr && grid->oddRowShading() && index.row() % 2 == 0 &&
            !index.data(Qt::BackgroundRole).isValid())
            option->backgroundBrush = grid->oddRowColor();
    }

    // A cell too narrow for its text shows the whole text as its tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            const QString text = index.data().toString();
            const int room = option.rect.width() - 8;
            // Empty text never gets a tip, and text that fits within the cell's width less 8
            // pixels falls through to the default handling.
            if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) > room) {
                QToolTip::showText(event->globalPos(), text, view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

// The row indicator: a narrow column that marks the current row with a small triangle.
class IndicatorHeader : public QHeaderView {
public:
    // Fixed sizes stop rows from being resized through this column, and the stored grid is read on
    // each paint to find the current row.
    explicit IndicatorHeader(QTableView* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {
        setFixedWidth(12);
        setSectionResizeMode(QHeaderView::Fixed);
        setDefaultSectionSize(18);
        setMinimumSectionSize(10);
        setHighlightSections(false);
        // below the last row the indicator column is blank grid, not a header
        setStyleSheet(QStringLiteral("QHeaderView { background-color: palette(base); }"));
    }

protected:
    // Each section is drawn as a plain header cell with its row number cleared. Only on the
    // current row, a triangle pointing right is added, 4 pixels wide and 8 tall around the
    // section's centre.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        opt.text.clear();
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        if (grid_->currentIndex().isValid() && grid_->currentIndex().row() == logicalIndex) {
            const QPoint c = rect.center();
            const QPolygon arrow{QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                                 QPoint(c.x() - 2, c.y() + 4)};
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette().color(QPalette::WindowText));
            painter->drawPolygon(arrow);
            painter->restore();
        }
    }

private:
    QTableView* grid_;
};

} // namespace

// The unscaled width is stored so a scale change recomputes from it rather than from an already
// scaled width. A second call for the same column replaces the stored value.
void TDBGrid::setDesignColumnWidth(int column, int width) {
    designWidths_.insert(column, width);
    setColumnWidth(column, Scaling::scaled(width));
}

TDBGrid::TDBGrid(const QString& name, QWidget* parent) : QTableView(parent) {
    setObjectName(name);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    // the arrow keys move between cells; Tab moves on to the next control of the window
    setTabKeyNavigation(false);
    connect(Scaling::notifier(), &ScaleNotifier::changed, this, [this] {
        for (auto it = designWidths_.cbegin(); it != designWidths_.cend(); ++it)
            setColumnWidth(it.key(), Scaling::scaled(it.value()));
    });
    setItemDelegate(new OddRowDelegate(this));
    setVerticalHeader(new IndicatorHeader(this));

    const QFont f = TahomaFont(11);
    setFont(f);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    QFont bold = f;
    bold.setBold(true);
    titles->setFont(bold);
    titles->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 palette(light), stop:1 palette(button)); border: none; "
        "border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); "
        "padding: 2px 3px; font-weight: bold; }"));

    copyAction_ = new QAction(tr("Copy"), this);
    copyAction_->setObjectName(QStringLiteral("copyAction"));
    copyAction_->setShortcut(QKeySequence::Copy);
    // With WidgetShortcut, Ctrl+C copies only while this grid has focus, so several grids in one
    // window do not compete for it. The addAction call below registers the shortcut on the widget.
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction_, &QAction::triggered, this, &TDBGrid::copySelection);
    addAction(copyAction_);
    saveCsvAction_ = new QAction(tr("Save as CSV\u2026"), this);
    saveCsvAction_->setObjectName(QStringLiteral("saveCsvAction"));
    connect(saveCsvAction_, &QAction::triggered, this, &TDBGrid::saveCsvAs);
    addAction(saveCsvAction_);
}

// As a static member, one assignment replaces the prompt for every grid.
TDBGrid::PathPrompt TDBGrid::csvPathPrompt = [](QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, TDBGrid::tr("Save as CSV"), suggested,
                                        TDBGrid::tr("CSV files (*.csv)"));
};

QString TDBGrid::exportName() const {
    return exportName_.isEmpty() ? objectName() : exportName_;
}

// Walks the header in visual order and maps each position back to its model column. For example,
// with column 2 dragged to the front and column 1 hidden, the result is {2, 0}.
QList<int> TDBGrid::shownColumns() const {
    QList<int> columns;
    if (!model())
        return columns;
    const QHeaderView* titles = horizontalHeader();
    // in the order the user sees them
    for (int v = 0; v < titles->count(); ++v) {
        const int c = titles->logicalIndex(v);
        if (!isColumnHidden(c))
            columns << c;
    }
    return columns;
}

QString TDBGrid::toCsv() const {
    return model() ? TableExport::toCsv(*model(), shownColumns()) : QString();
}

// Whole-row selection puts every cell of the row in selectedIndexes, hidden columns included, so
// cells are filtered against shownColumns. With nothing selected, the current cell is copied
// alone. When no cell remains, the clipboard is left as it was.
void TDBGrid::copySelection() {
    if (!model())
        return;
    QModelIndexList cells;
    const QList<int> shown = shownColumns();
    QModelIndexList selected =
        selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty() && currentIndex().isValid())
        selected << currentIndex();
    for (const QModelIndex& i : selected) {
        if (shown.contains(i.column()))
            cells << i;
    }
    if (cells.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(TableExport::toTsv(cells));
}

// Offers the export name plus ".csv" in the folder SaveFolder proposes. Only a successful write is
// reported back through SaveFolder::saved; a failure shows TableExport's error text as a warning.
void TDBGrid::saveCsvAs() {
    if (!model())
        return;
    const QString path = csvPathPrompt(this, SaveFolder::proposed(exportName() + ".csv"));
    if (path.isEmpty())
        return;
    QString error;
    if (!TableExport::writeCsvFile(path, toCsv(), &error))
        Notifier::warning(tr("The file could not be saved:\n%1").arg(error));
    else
        SaveFolder::saved(path);
}

// The enabled states apply only while the menu is open: Copy needs at least one row, and Save
// needs a model. exec blocks until the menu closes, and re-enabling afterwards keeps Ctrl+C
// working.
void TDBGrid::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("gridContextMenu"));
    copyAction_->setEnabled(model() && model()->rowCount() > 0);
    saveCsvAction_->setEnabled(model() != nullptr);
    menu.addAction(copyAction_);
    menu.addAction(saveCsvAction_);
    menu.exec(event->globalPos());
    copyAction_->setEnabled(true);
    saveCsvAction_->setEnabled(true);
}

QFont TahomaFont(int pixelSize) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixelSize);
    // Without Tahoma the usual Linux sans faces run wider; their condensed cut keeps amounts
    // inside the columns' widths.
    if (!QFontInfo(f).exactMatch()) {
        f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
        f.setStretch(QFont::SemiCondensed);
    }
    return f;
}

void TDBGrid::setOddRowShading(bool on) {
    oddRowShading_ = on;
    viewport()->update();
}

QColor TDBGrid::oddRowColor() const {
    // six parts in a hundred of the text colour over the cells' background
    const QColor base = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    // Integer division truncates: a white base (255) with black text (0) gives 23970 / 100 = 239
    // per channel.
    auto mix = [](int b, int t) { return (b * 94 + t * 6) / 100; };
    return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()),
                  mix(base.blue(), text.blue()));
}

// The indicator header paints from the current index, so repainting its viewport moves the
// triangle from the old row to the new one.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    verticalHeader()->viewport()->update();
}
