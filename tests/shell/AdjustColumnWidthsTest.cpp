/*
 * Checks that AdjustColumnWidths stretches or shrinks a table's columns so that together they fill
 * the width the grid has left for them, sharing the difference evenly. A proxy style pins the
 * scroll bar width to 17 px so every expected number can be worked out by hand. Each table case
 * builds a fresh model and grid, applies its header, grid-line, frame and hidden-column settings,
 * calls the function once, then reads every width back.
 */
#include "widgets/AdjustColumnWidths.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QTableView>

#include <vector>

namespace {

// A style whose vertical scroll bar is exactly 17 px wide, whatever the platform's style says.
class ScrollBar17 : public QProxyStyle {
public:
    // Answering PM_ScrollBarExtent with 17 makes the width subtracted for the vertical scroll bar
    // the same on every platform, which all the case arithmetic assumes.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent)
            return 17;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One table row. It holds the starting widths, the columns hidden before the call, the grid's
// outer width, whether the row header and grid lines show, the frame's shape and shadow, and the
// widths expected afterwards, hidden columns included.
struct Case {
    const char* name;
    std::vector<int> widths;
    std::vector<int> hidden;
    int gridWidth;
    bool indicator;
    bool lines;
    QFrame::Shape shape;
    QFrame::Shadow shadow;
    std::vector<int> expected;
};

TEST(AdjustColumnWidths, SpreadsTheFreeOrMissingWidthOverEveryColumn) {
    const Case cases[] = {
        // 303 wanted, 400 - 17 - 12 - 4 = 367 available: 64 / 3 = 21 more each
        {"3-D border, indicator, lines",
         {100, 100, 100},
         {},
         400,
         true,
         true,
         QFrame::Box,
         QFrame::Sunken,
         {121, 121, 121}},
        {"hidden column counts and changes",
         {100, 100, 100},
         {1},
         400,
         true,
         true,
         QFrame::Panel,
         QFrame::Sunken,
         {121, 121, 121}},
        // 310 wanted, 317 - 17 = 300 available: 10 / 3 rounded up = 4 less each
        {"10 px too wide",
         {100, 100, 110},
         {},
         317,
         false,
         false,
         QFrame::NoFrame,
         QFrame::Plain,
         {96, 96, 106}},
        // 112 wanted, 300 - 17 - 2 = 281: 169 / 2 rounded down = 84 more each
        {"single plain border",
         {50, 60},
         {},
         300,
         false,
         true,
         QFrame::Box,
         QFrame::Plain,
         {134, 144}},
        {"raised panel counts as single line",
         {50, 60},
         {},
         300,
         false,
         true,
         QFrame::Panel,
         QFrame::Raised,
         {134, 144}},
        // indicator without lines costs 11: 200 - 17 - 11 = 172 for 100
        {"indicator without lines",
         {40, 60},
         {},
         200,
         true,
         false,
         QFrame::NoFrame,
         QFrame::Plain,
         {76, 96}},
        {"exact fit",
         {100, 100},
         {},
         217,
         false,
         false,
         QFrame::NoFrame,
         QFrame::Plain,
         {100, 100}},
        {"2 px free over 3 columns rounds to nothing",
         {30, 30, 30},
         {},
         109,
         false,
         false,
         QFrame::NoFrame,
         QFrame::Plain,
         {30, 30, 30}},
        {"1 px missing over 3 columns rounds up",
         {30, 30, 30},
         {},
         106,
         false,
         false,
         QFrame::NoFrame,
         QFrame::Plain,
         {29, 29, 29}},
        // below the header's own minimum section size
        {"no minimum width",
         {30, 30, 30},
         {2},
         17 + 6,
         false,
         false,
         QFrame::NoFrame,
         QFrame::Plain,
         {2, 2, 2}},
        {"no columns", {}, {}, 400, true, true, QFrame::Box, QFrame::Sunken, {}},
    };
    // QWidget::setStyle does not take ownership, so the one style lives outside the loop and
    // outlives every grid that uses it.
    ScrollBar17 style;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows and one column per starting width; the "no columns" case makes a model with no
        // columns at all.
        QStandardItemModel model(2, static_cast<int>(c.widths.size()));
        QTableView grid;
        grid.setStyle(&style);
        grid.setModel(&model);
        grid.resize(c.gridWidth, 200);
        grid.verticalHeader()->setVisible(c.indicator);
        grid.setShowGrid(c.lines);
        grid.setFrameShape(c.shape);
        grid.setFrameShadow(c.shadow);
        for (std::size_t i = 0; i < c.widths.size(); ++i)
            grid.setColumnWidth(static_cast<int>(i), c.widths[i]);
        // Columns are hidden only after their widths are set, so a hidden column still starts from
        // its listed width; the second case expects it to be resized like the rest.
        for (int column : c.hidden)
            grid.hideColumn(column);

        AdjustColumnWidths(&grid);

        // In "1 px missing over 3 columns", 106 - 17 = 89 against 90 wanted: the 1 px shortfall
        // rounds up to 1 less each, giving 29.
        std::vector<int> actual;
        for (int i = 0; i < model.columnCount(); ++i) {
            // The visibility is read before showColumn, because a hidden section reports a width
            // of 0 and has to be shown to be measured.
            const bool hidden = grid.isColumnHidden(i);
            grid.showColumn(i);
            actual.push_back(grid.columnWidth(i));
            // Checks that a column ends up hidden exactly when the case lists it.
            EXPECT_EQ(hidden, std::count(c.hidden.begin(), c.hidden.end(), i) == 1)
                << "column " << i << " keeps its visibility";
        }
        EXPECT_EQ(actual, c.expected);
    }
}

} // namespace
