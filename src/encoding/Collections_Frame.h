#pragma once

#include "encoding/OfficeMonthView.h"
#include "widgets/CustomInfoFrames.h"

#include <QSet>
#include <QString>

#include <functional>

class TDataCon;

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class ColumnTitles;
class GridSort;
class TDBGrid;
class TYearChart;
class YearPanel;

// The collection side of data entry, hosted by the "Collections" ribbon button.
//
// The mode is fixed at creation by the user's office. Every office but 5 works on its own
// collections: "Daily" + a date + "GO" lists the office's categories with the day's amounts and a
// click on one pops up the daily entry; "Monthly" + a month of the current year without daily
// rows + "GO" opens the monthly entry. Office 5 picks another office, a past year and a month and
// enters that office's "Monthly" amount. The right grid is the year table of the user's office,
// or of the picked office.
//
// Incomplete choices are guarded by state only: "GO" and clicks do nothing until the boxes they
// need are filled.
class TCollections_Frames : public TCustomInfoFrame, public OfficeMonthView {
    Q_OBJECT
public:
    explicit TCollections_Frames(TDataCon& data, QWidget* owner = nullptr);
    ~TCollections_Frames() override;

    void AfterCreation() override;
    // Loads the caption and the year table of the user's office.
    virtual void DoCreate();
    virtual void DoDestroy();

    std::function<void()> FOnCreate;
    std::function<void()> FOnDestroy;

    // Fills the month box with the months of `years` in which the office has no collection row
    // other than "Monthly" rows (in the server's current year).
    void check_collect(const QString& officeids, const QString& years);

    bool allOffices() const { return allOffices_; }
    // The day "GO" loaded into the category list (yyyy-mm-dd); the daily strip edits it.
    const QString& loadedDay() const { return day_; }

    // Office 5: chooses the office (by name), then the year and month where the year is one the
    // frame offers, as a user would. False when the office or the month could not be chosen.
    bool showOfficeMonth(const QString& officeName, int year, int month) override;

    QString s2;          // the workstation's year, taken on every type choice
    QString s;           // the year of the month being chosen
    QString s1;          // the first day of the chosen month, yyyy-mm-01
    QString in_officeid; // the office picked by an office-5 user

    QLabel* sComboBox3Label;
    QComboBox* sComboBox3; // office
    QLabel* sComboBox1Label;
    QComboBox* sComboBox1; // type, or year for office 5
    QComboBox* sComboBox2; // month
    QLabel* sDateEdit1Label;
    QLineEdit* sDateEdit1;           // day, MM/dd/yyyy
    QLabel* sLabel1;                 // "< < SELECT < <" while neither month nor date box is shown
    QPushButton* sButton1;           // "GO"
    QPushButton* sButton2 = nullptr; // office 5: closing and reopening months
    QLabel* sLabel2;                 // caption of the year table
    QLabel* sClosedNote;             // under the day's list: the loaded month is closed
    QPushButton* sButtonCsv;         // "CSV": saves the year table
    QPushButton* sButtonChart;       // "Chart": the year as a chart in place of the table
    QPushButton* sButtonTable;       // "Table": back to the year table
    TYearChart* sChart1;

    // Switches between the year table and its chart; the chart is read afresh when shown.
    void showChart(bool on);
    bool chartShown() const;
    // The chart's office, year and figures, as the year table shows them.
    void refreshChart();
    TDBGrid* sDBGrid1; // the day's categories
    TDBGrid* sDBGrid2; // the year table

    // The date box's text when nothing has been typed.
    static QString emptyDateText() { return QStringLiteral("  /  /    "); }

public slots:
    void sComboBox3Click();
    void sComboBox1Click();
    void sComboBox2Click();
    void sButton1Click();
    void sDBGrid1CellClick(const QModelIndex& index);
    // After the daily strip saved or removed: the year table and the day's list read again.
    void refreshDay();

private:
    void buildControls();
    YearPanel* yearPanel_;
    void showDateBox(bool visible);
    void showMonthBox(bool visible);
    void unbindCategoryList();
    void bindCategoryList();
    void applyCategoryColumns();
    void openMonthlyWindow(const QString& lookupOffice);
    void openCalendar();
    void fillOfficeMonths();
    QSet<QString> closedMonthsOfYear(const QString& office, int year);
    void showClosedNote(const QString& text);

    bool allOffices_ = false;
    ColumnTitles* categoryTitles_;
    GridSort* categorySort_;
    QString currentCategory_; // the list's current category, kept across a refresh
    QString day_;             // the day loaded by "GO", yyyy-mm-dd

private:
    TDataCon& data_;
};
