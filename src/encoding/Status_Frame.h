#pragma once

#include "encoding/StatusStore.h"
#include "widgets/CustomInfoFrames.h"

#include <QColor>
#include <QString>

class TDataCon;

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class TDBGrid;

// Office 5's view of the offices' months, hosted by the "Status" ribbon button: one row per
// office and one column per month of the chosen year, and the share of the year's due months
// each office submitted on time. A cell shows where the month stands by its colour and a short
// mark (the legend under the grid says which); its figures are in its tooltip. Accept, Return and
// Reopen act on the chosen cell; a double click opens the collections frame on that office and
// month.
class TStatus_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    explicit TStatus_Frames(TDataCon& data, QWidget* owner = nullptr);
    ~TStatus_Frames() override;

    void AfterCreation() override;

    // Fills the grid with the offices' months of `year`.
    void loadYear(int year);
    int year() const { return year_; }

    // The mark and colour of a month.
    static QString markOf(const StatusStore::MonthStatus& m);
    static QColor colourOf(const StatusStore::MonthStatus& m);

    // the month's state as the database named it, on every month cell
    static constexpr int CycleRole = Qt::UserRole + 3;

    QComboBox* sComboBox1; // year
    QLabel* sLabel2;       // caption
    QPushButton* sButtonAccept;
    QPushButton* sButtonReturn;
    QPushButton* sButtonReopen;
    QPushButton* sButtonCsv;
    TDBGrid* sDBGrid1; // offices by months
    QLabel* sLabelLegend;

public slots:
    void sComboBox1Click();
    void sDBGrid1DblClick(const QModelIndex& index);
    void sButtonAcceptClick();
    void sButtonReturnClick();
    void sButtonReopenClick();

private:
    void buildControls();
    void updateButtons();
    // The chosen cell's office, office name and first day of its month; false without one.
    bool chosenMonth(QString* office, QString* name, QString* monthStart) const;

    QStandardItemModel* model_;
    int year_ = 0;

private:
    TDataCon& data_;
};
