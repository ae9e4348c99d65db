#pragma once

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class TDBGrid;
class TYearChart;

// The right-hand half of the collections and transaction frames: the year table's caption with
// "Chart"/"Table" and "CSV" at its right, and under it the year table or the same year as a chart.
struct YearPanel {
    QWidget* caption = nullptr; // the caption row, placed by the frame
    QPushButton* csv = nullptr;
    QPushButton* chart = nullptr;
    QPushButton* table = nullptr;
    TYearChart* yearChart = nullptr;
    QStackedWidget* stack = nullptr; // the year table or the chart, placed by the frame

    // Lays out `frame`: its `top` row over its `list` on the left, the caption row (`title` and
    // the buttons; "CSV" saves the table) over the year table or chart on the right. Sizes both
    // grids, and orders the tabs by rows: the top row ending in `lastTopControl`, the caption's
    // buttons, then the list and the year table.
    static YearPanel layOut(QWidget* frame, QWidget* top, QWidget* lastTopControl, TDBGrid* list,
                            QLabel* title, TDBGrid* yearTable);

    // Shows the chart or the table, with the button that goes back; CSV is for the table only.
    void showChart(bool on) const;
};
