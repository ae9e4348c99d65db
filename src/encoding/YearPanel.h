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

    // Builds the panel of `frame` around its caption label and year table; "CSV" saves the table.
    static YearPanel build(QWidget* frame, QLabel* title, TDBGrid* yearTable);

    // Tab order by rows: the frame's top row ending in `lastTopControl`, the caption's buttons
    // to its right, then the frame's `list` and the year table (or chart) under them.
    void orderTabs(QWidget* lastTopControl, QWidget* list) const;

    // Shows the chart or the table, with the button that goes back; CSV is for the table only.
    void showChart(bool on) const;
};
