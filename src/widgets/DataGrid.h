#pragma once

#include "data/ColumnTitles.h"

#include <QHash>
#include <QTableView>

#include <functional>

class QAction;

// The look and behaviour the entry frames give their data grids: read-only, whole-row
// selection, a narrow row indicator showing the current row, row and column lines, resizable
// columns, bold centred titles on a light gradient and an 11-pixel Tahoma font. The year tables
// also shade their odd rows (the first, third, ... as the user counts them) lightly.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(const QString& name, QWidget* parent = nullptr);

    // Off unless asked for; the shade follows the palette of the skin in effect and stays far
    // lighter than the selection.
    void setOddRowShading(bool on);
    bool oddRowShading() const { return oddRowShading_; }
    QColor oddRowColor() const;

    // A column's width at 96 pixels per inch; the grid keeps it at N/96 of that as the scale
    // changes. The owner sets it again after a reset of the model, which forgets widths.
    void setDesignColumnWidth(int column, int width);

    // Export of what the grid shows, from its context menu: "Copy" puts the selected cells on
    // the clipboard as tab-separated text (Ctrl+C too), "Save as CSV…" asks for a file and
    // writes every row of the shown columns.
    QAction* copyAction() const { return copyAction_; }
    QAction* saveCsvAction() const { return saveCsvAction_; }
    // The file name offered by "Save as CSV…", without ".csv"; the grid's name until set.
    void setExportName(const QString& name) { exportName_ = name; }
    QString exportName() const;
    QList<int> shownColumns() const;
    QString toCsv() const;
    void copySelection();
    // Asks for a file through csvPathPrompt and writes the CSV; a failed write is reported.
    void saveCsvAs();

    // Asks where to save (a file dialog); tests put their own in its place. An empty answer
    // cancels.
    using PathPrompt = std::function<QString(QWidget* parent, const QString& suggested)>;
    static PathPrompt csvPathPrompt;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* copyAction_;
    QAction* saveCsvAction_;
    QString exportName_;
    bool oddRowShading_ = false;
    QHash<int, int> designWidths_;
};

// Tahoma at a pixel size, or the nearest sans face where it is not installed.
QFont TahomaFont(int pixelSize);
