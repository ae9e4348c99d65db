#pragma once

#include <QObject>
#include <QPointer>

class QTableView;

// Keeps a grid's label column (its first shown column) in place at the left of the grid while
// the other columns scroll sideways: a second view of the same rows, showing that column only,
// lies over the grid's own. It follows the grid's model, selection, row heights, column width,
// font, palette and vertical scrolling.
class FrozenColumn : public QObject {
    Q_OBJECT
public:
    explicit FrozenColumn(QTableView* grid);

    QTableView* view() const { return frozen_; }
    int column() const { return column_; }
    // Takes the grid's model and selection again (after the grid's model was replaced).
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void hideOthers();
    int firstShown() const;

    QTableView* grid_;
    QTableView* frozen_;
    int column_ = -1;
    QPointer<QObject> model_;
};
