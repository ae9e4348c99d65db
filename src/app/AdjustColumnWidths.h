#pragma once

class QTableView;

// Fits a grid's columns to its width: the free (or missing) width is spread evenly over every
// column, hidden ones included, with no minimum width. What the grid takes for itself is
// deducted first: the style's vertical scroll bar extent, the row indicator (vertical header)
// with its line, one pixel per column line, and the border.
void AdjustColumnWidths(QTableView* grid);
