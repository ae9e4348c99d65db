#pragma once

#include "widgets/CustomInfoFrames.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class ColumnTitles;
class GridSort;
class TDataCon;
class TDBGrid;
class TYearChart;
class YearPanel;

// The expense side of data entry, hosted by the "Transaction" ribbon button.
//
// One of the last twelve months + "GO" lists every expense item (but the reserved item 1) with the
// office's amount for that month; a click on an item pops up the monthly expense entry. A month
// is listed only once the office has its "Total Collection" row for it. The right grid is the
// office's expense table for the year; "DOC" previews the classification document.
//
// The month list goes through four states: empty with "GO" enabled (at creation and after every
// month choice), and shown with "GO" disabled after a "GO" that found the month's total.
class TTransaction_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    explicit TTransaction_Frames(TDataCon& data, QWidget* owner = nullptr);
    ~TTransaction_Frames() override;

    void AfterCreation() override;
    // Empties the month list and loads the office's year table.
    virtual void DoCreate();
    virtual void DoDestroy();

    // What "DOC" shows: the classification document of `data` in a window of its own for
    // `parent`. The reports make the document; the program sets this where it puts the folders
    // together.
    // Returns the window, which "DOC" raises again while it is open.
    static std::function<QWidget*(TDataCon& data, QWidget* parent)> ClassificationPreview;

    std::function<void()> FOnCreate;
    std::function<void()> FOnDestroy;

    QString s;  // the workstation's year, taken on every month choice
    QString s1; // the first day of the chosen month, yyyy-mm-01

    QComboBox* sComboBox2;     // month: the last twelve, "MAR 2026", closed ones marked
    QComboBox* sComboBoxYear;  // the year table's year
    QPushButton* sButton1;     // "GO"
    QPushButton* sButton2;     // "DOC"
    QLabel* sLabel2;           // "MONTHLY REPORTS <year>"
    QLabel* sClosedNote;       // under the month's list: the loaded month is closed
    QPushButton* sButtonCsv;   // "CSV": saves the year table
    QPushButton* sButtonChart; // "Chart": the year as a chart in place of the table
    QPushButton* sButtonTable; // "Table": back to the year table
    TYearChart* sChart1;

    // Switches between the year table and its chart; the chart is read afresh when shown.
    void showChart(bool on);
    bool chartShown() const;
    // The chart's office, year and figures, as the year table shows them.
    void refreshChart();
    TDBGrid* sDBGrid1; // the month's expense items
    TDBGrid* sDBGrid2; // the year table

public slots:
    void sComboBox2Click();
    void sButton1Click();
    void sButton2Click();
    void sDBGrid1CellClick(const QModelIndex& index);
    // After the expense window saved or removed: the year table and the month's list read again.
    void refreshMonth();
    // Shows the year table (and chart) of `year`, choosing it in the year box.
    void showYear(int year);

private:
    void buildControls();
    int chosenYear() const;
    void showClosedNote(const QString& text);
    QSet<QString> closedMonths_; // the month box's months that are closed, as yyyy-mm-01
    QPointer<QWidget> preview_;  // the classification document's window while it is open
    YearPanel* yearPanel_;
    void unbindMonthList();
    void bindMonthList();
    void applyMonthColumns();

    ColumnTitles* monthTitles_;
    GridSort* monthSort_;
    // The dataset's row of a row of the (sorted) month list.
    int datasetRow(const QModelIndex& index) const;
    QString currentItem_; // the month list's current item number, kept across a refresh

private:
    TDataCon& data_;
};
