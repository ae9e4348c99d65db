#pragma once

#include "encoding/StatusStore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class FrozenColumn;
class GridSort;
class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TDBGrid;
class TYearChart;

// The right-hand half of the collections and transaction frames: the year table's caption with
// a filter box, "Chart"/"Table" and "CSV" at its right, and under it the year table or the same
// year as a chart. The table sorts by a click on a column title and keeps its label column at
// the left while the months scroll.
// The panel keeps the table's columns fitted to its width and the chart in step with the table's
// dataset; the frame says which dataset, which columns and where the chart's figures come from.
class YearPanel : public QWidget {
    Q_OBJECT
public:
    // The chart's title and its twelve months.
    struct Figures {
        QString title;
        QList<StatusStore::MonthFigures> months;
    };
    using FigureSource = std::function<Figures()>;

    explicit YearPanel(QWidget* frame);
    ~YearPanel() override;

    // Shows `dataset` in the year table, under `titles` in place of its field names where given.
    // Columns take `designWidths` by field name, 64 otherwise; officeid is never shown. Every
    // reset of the dataset fits the columns again and reads a chart on show afresh.
    void setDataset(QAbstractItemModel* dataset, const QHash<QString, QString>& titles,
                    const QHash<QString, int>& designWidths);
    void setFigureSource(FigureSource source) { figures_ = std::move(source); }

    // Lays out `frame`: its `top` row over its `list` on the left, the panel's caption beside
    // `top` and the panel beside `list`; when the frame is too narrow for every month of the year
    // table beside the list, the table goes under the list across the frame's whole width.
    // Orders the tabs by rows: the top row ending in `lastTopControl`, the caption's buttons,
    // then the list and the year table.
    void placeIn(QWidget* frame, QWidget* top, QWidget* lastTopControl, TDBGrid* list);

    QLabel* title() const { return title_; }
    TDBGrid* table() const { return table_; }
    TYearChart* chart() const { return chart_; }
    QPushButton* csvButton() const { return csv_; }
    QPushButton* chartButton() const { return chartButton_; }
    QPushButton* tableButton() const { return tableButton_; }
    // Shows only the years (rows) holding its text.
    QLineEdit* filterBox() const { return filter_; }
    // The year table's sorting and filtering between the dataset and the table.
    GridSort* sorting() const { return sort_; }
    // The YEAR / item column kept at the left while the months scroll.
    FrozenColumn* frozenColumn() const { return frozen_; }

    // Shows the chart (read afresh) or the table, with the button that goes back; CSV is for the
    // table only.
    void showChart(bool on);
    bool chartShown() const;
    // Whether the year table stands under the list (the frame is too narrow beside it).
    bool stacked() const { return stacked_; }
    // The width the year table needs to show every shown column whole.
    int neededTableWidth() const;
    // Reads the chart's figures from the figure source.
    void refreshChart();
    // Fits the table's columns to its width from their design widths, or only sets the design
    // widths while the table is hidden.
    void fitColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDesignWidths();
    void arrange();
    void orderTabs();

    QWidget* caption_;
    QLabel* title_;
    QPushButton* chartButton_;
    QPushButton* tableButton_;
    QPushButton* csv_;
    QLineEdit* filter_;
    TDBGrid* table_;
    GridSort* sort_;
    FrozenColumn* frozen_ = nullptr;
    TYearChart* chart_;
    QStackedWidget* stack_;
    QAbstractItemModel* dataset_ = nullptr;
    QHash<QString, int> designWidths_;
    FigureSource figures_;
    QWidget* frame_ = nullptr;
    QWidget* top_ = nullptr;
    QWidget* lastTopControl_ = nullptr;
    TDBGrid* list_ = nullptr;
    class QGridLayout* grid_ = nullptr;
    bool stacked_ = false;
    bool arranged_ = false;
};
