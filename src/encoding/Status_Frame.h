#pragma once

#include "app/CustomInfoFrames.h"

#include <QColor>
#include <QString>

class TDataCon;

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class TDBGrid;

// Office 5's view of which offices have entered which months, hosted by the "Status" ribbon
// button: one row per office and one column per month of the chosen year. A cell is green when
// the office has its "Total Collection" and expenses for the month, amber with the collections
// only, red with nothing; months still to come stay blank. A double click on a month opens the
// collections frame on that office and month.
class TStatus_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    explicit TStatus_Frames(TDataCon& data, QWidget* owner = nullptr);
    ~TStatus_Frames() override;

    void AfterCreation() override;

    // Fills the grid with the offices' months of `year`.
    void loadYear(int year);
    int year() const { return year_; }

    static QColor completeColor() { return QColor(198, 239, 206); }
    static QColor collectionsOnlyColor() { return QColor(255, 235, 156); }
    static QColor nothingColor() { return QColor(255, 199, 206); }

    QComboBox* sComboBox1; // year
    QLabel* sLabel2;       // caption
    QPushButton* sButtonCsv;
    TDBGrid* sDBGrid1; // offices by months

public slots:
    void sComboBox1Click();
    void sDBGrid1DblClick(const QModelIndex& index);

private:
    void buildControls();

    QStandardItemModel* model_;
    int year_ = 0;

private:
    TDataCon& data_;
};
