#pragma once

#include <QSortFilterProxyModel>

class QTableView;

// Sorting and text filtering for a grid: a click on a column title sorts by that column (a
// second click reverses), amounts and other numbers as numbers, month names in calendar order,
// text without regard to letter case. Until a title is clicked the rows keep the dataset's own
// order, also after a reload. The filter keeps the rows in which any column holds the text.
class GridSort : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridSort(QObject* parent = nullptr);

    void setFilterText(const QString& text);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// Turns on sorting by a click on `view`'s column titles, with no column sorted until one is
// clicked, so the rows first come in their model's order.
void SortByTitles(QTableView* view);
