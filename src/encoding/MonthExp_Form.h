#pragma once

#include "encoding/AmountPopup.h"

#include <QString>

class TDataCon;

class QLabel;
class QLineEdit;
class QToolButton;

// What the monthly expense window edits: an expense item's amount of a month in an office.
struct MonthEntry {
    QString office;
    QString month;       // the first day of the month, yyyy-mm-01
    QString item;        // the item's op_expensesid
    QString description; // the item's description, trimmed; stored as trans_descrip
    QString stored;      // its amount that month as the server wrote it; empty when none
    // the item's classification: main group, sub-group or own node, own node under a sub-group
    QString levels[3];
    bool threeLevels = false; // the item sits under a sub-group
};

// The monthly expense entry: a small window popped up at the mouse over the transaction frame's
// month list, where the office's amount for one expense item in one month is saved or removed.
// One instance lives for the whole run (MonthExp_Forms); closing it only hides it.
//
// The frame hands it the entry on an item click (editMonth) and reads its datasets again when the
// window says it saved or removed. The save stores the typed amount as the item's one amount of
// the month whether or not it had one; the stored amount only pre-fills the box and tells the
// waste bin whether there is anything to remove.
class TMonthExp_Forms : public AmountPopup {
    Q_OBJECT
public:
    explicit TMonthExp_Forms(TDataCon& data, QWidget* parent = nullptr);

    // Shows the entry's classification, two or three lines high, and pops the window up at
    // `where` (a global position).
    void editMonth(const MonthEntry& entry, const QPoint& where);

    QString office;  // the entry's office
    QString dates;   // the first day of the month, yyyy-mm-01
    QString ids;     // the item's op_expensesid
    QString descpri; // the item's description, trimmed; stored as trans_descrip
    // amount_op: the item's amount that month as the server wrote it

    QLabel* sLabel1; // main group
    QLabel* sLabel2; // sub-group, or the item's own node
    QLabel* sLabel3; // the item's own node under a sub-group
    QLabel* sMonth;  // the month the amount is saved for
    QLabel* sEdit1Label;
    QLineEdit* sEdit1;
    QToolButton* sSpeedButton1; // save
    QToolButton* sSpeedButton2; // remove the month's amount

    // Moves the amount box with its label and both buttons to `designTop` (at 96 pixels per
    // inch; placed at the scale in effect).
    void setAmountRowTop(int designTop);

    // The window is designed with a single-line border and a caption around a 379 x 108 client
    // area; Qt sizes leave the border out, so the bordered window carries the designed outer
    // width (383). removeBorder() makes it the borderless pop-up it is used as, 4 px narrower.
    void removeBorder() { dropBorder(0); }

public slots:
    void sSpeedButton1Click(); // save
    void sSpeedButton2Click(); // remove

protected:
    void FormShow() override;
    void store(const QString& amount) override;
    QString entryName() const override;

private:
    TDataCon& data_;
};

// Created by the program at start, after the data module and the daily entry window.
extern TMonthExp_Forms* MonthExp_Forms;
