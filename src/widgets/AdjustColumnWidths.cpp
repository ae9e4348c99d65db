#include "widgets/AdjustColumnWidths.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace {

// A hidden section reports no size; its own width comes back when it is shown again.
int columnWidth(QHeaderView* header, int column) {
    if (!header->isSectionHidden(column))
        return header->sectionSize(column);
    header->showSection(column);
    const int width = header->sectionSize(column);
    header->hideSection(column);
    return width;
}

int borderWidth(const QTableView* grid) {
    if (grid->frameShape() == QFrame::NoFrame)
        return 0;
    const bool panel = grid->frameShape() == QFrame::Box || grid->frameShape() == QFrame::Panel ||
                       grid->frameShape() == QFrame::StyledPanel ||
                       grid->frameShape() == QFrame::WinPanel;
    const bool threeD = panel && grid->frameShadow() == QFrame::Sunken;
    return threeD ? 4 : 2;
}

} // namespace

void AdjustColumnWidths(QTableView* grid) {
    QHeaderView* header = grid->horizontalHeader();
    const int n = header->count();
    if (n == 0)
        return;

    std::vector<int> widths(static_cast<std::size_t>(n));
    int total = 0;
    for (int i = 0; i < n; ++i) {
        widths[static_cast<std::size_t>(i)] = columnWidth(header, i);
        total += widths[static_cast<std::size_t>(i)];
    }
    const bool lines = grid->showGrid();
    if (lines)
        total += n;

    int available =
        grid->width() - grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    if (!grid->verticalHeader()->isHidden())
        available -= lines ? 12 : 11;
    available -= borderWidth(grid);

    int change = 0;
    if (total < available)
        change = (available - total) / n;
    else if (total > available)
        change = -((total - available + n - 1) / n);
    if (change == 0)
        return;

    // Qt cannot show a negative width; zero is as narrow as a column gets. The header's own
    // minimum section size would otherwise keep narrow columns wider than the grid.
    for (int i = 0; i < n; ++i) {
        const int width = std::max(0, widths[static_cast<std::size_t>(i)] + change);
        if (width < header->minimumSectionSize())
            header->setMinimumSectionSize(width);
        header->resizeSection(i, width);
    }
}

int ContentWidth(QTableView* grid, int column) {
    QHeaderView* header = grid->horizontalHeader();
    return std::max(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column),
                    header->sectionSizeHint(column));
}

void AdjustColumnWidthsReadable(QTableView* grid) {
    AdjustColumnWidths(grid);
    QHeaderView* header = grid->horizontalHeader();
    const int n = header->count();
    std::vector<int> widths(static_cast<std::size_t>(n), 0);
    std::vector<int> least(static_cast<std::size_t>(n), 0);
    int total = 0;
    bool raised = false;
    for (int i = 0; i < n; ++i) {
        if (header->isSectionHidden(i))
            continue;
        const auto k = static_cast<std::size_t>(i);
        least[k] = ContentWidth(grid, i);
        widths[k] = header->sectionSize(i);
        if (widths[k] < least[k]) {
            widths[k] = least[k];
            raised = true;
        }
        total += widths[k];
    }
    if (!raised)
        return;

    // What the viewport shows without scrolling; anything over it is taken back from the
    // columns that are wider than their content, one pixel at a time round the columns.
    int over = total - grid->viewport()->width();
    if (grid->viewport()->width() <= 0)
        over = 0;
    bool slack = true;
    while (over > 0 && slack) {
        slack = false;
        for (int i = 0; i < n && over > 0; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (!header->isSectionHidden(i) && widths[k] > least[k]) {
                --widths[k];
                --over;
                slack = true;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!header->isSectionHidden(i))
            header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
    }
}
