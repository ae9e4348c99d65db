#pragma once

#include "encoding/AmountPopup.h"

#include <QDate>
#include <QString>

class TDataCon;

class QLabel;
class QLineEdit;
class QToolButton;

// What the daily strip edits: a category's amount of a day in an office.
struct DailyEntry {
    QString office;
    QString day;      // yyyy-mm-dd
    QString category; // the category's description, also the rows' coll_descrip
    QString stored;   // its amount that day as the server wrote it; empty when it has none
};

// The daily collection entry: a small strip popped up at the mouse over the collections frame's
// category list, where one category's amount for one day is saved or deleted. One instance lives
// for the whole run (Daily_opForms); closing it only hides it.
//
// The frame hands it the entry on a category click (editDay) and reads its datasets again when
// the strip says it saved or removed. An empty stored amount means the category has no amount that
// day and the delete does nothing; the save stores the typed amount as the category's one amount
// of the day either way.
class TDaily_opForms : public AmountPopup {
    Q_OBJECT
public:
    explicit TDaily_opForms(TDataCon& data, QWidget* parent = nullptr);

    // Pops the strip up at `where` (a global position) on `entry`.
    void editDay(const DailyEntry& entry, const QPoint& where);

    QString office;  // the entry's office
    QString dates;   // the day, yyyy-mm-dd
    QString descpri; // the category's description, also the rows' coll_descrip
    // amount_op: the category's stored amount that day
    QDate dt; // `dates` as a date, taken when the window is shown

    QLabel* sCaption; // the category and the day the amount is saved as
    QLabel* sLabel1;
    QLineEdit* sEdit1;
    QToolButton* sSpeedButton1;
    QToolButton* sSpeedButton2;

    // The window is designed with a single-line border and a caption; Qt sizes leave the border
    // out, so the bordered window carries the designed outer size (320 x 84). removeBorder()
    // makes it the borderless strip it is used as, 4 px narrower and 28 px lower (316 x 56):
    // a line naming the category and the day over the amount row.
    void removeBorder() { dropBorder(28); }

public slots:
    void sSpeedButton1Click(); // save
    void sSpeedButton2Click(); // delete

protected:
    void FormShow() override;
    void store(const QString& amount) override;
    QString entryName() const override;

private:
    TDataCon& data_;
};

// Created by the program at start, after the data module.
extern TDaily_opForms* Daily_opForms;
