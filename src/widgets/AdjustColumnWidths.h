#pragma once

class QTableView;

// Fits a grid's columns to its width: the free (or missing) width is spread evenly over every
// column, hidden ones included, with no minimum width. What the grid takes for itself is
// deducted first: the style's vertical scroll bar extent, the row indicator (vertical header)
// with its line, one pixel per column line, and the border.
void AdjustColumnWidths(QTableView* grid);

// The year tables' fitting: AdjustColumnWidths, but no shown column ends narrower than its
// widest cell or its title. When the content does not fit, the columns keep their content
// widths and the grid scrolls horizontally; width a fitted column has beyond its content is
// given back first.
void AdjustColumnWidthsReadable(QTableView* grid);
// The narrowest width that shows every cell of a column and its title in full.
int ContentWidth(QTableView* grid, int column);
