#pragma once

#include "encoding/AmountPopup.h"

#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;

// The monthly expense entry: a small window popped up at the mouse over the transaction frame's
// month list, where the office's amount for one expense item in one month is saved or removed.
// One instance lives for the whole run (MonthExp_Forms); closing it only hides it.
//
// The frame writes `dates` (on every month choice), and `ids`, `descpri`, `amount_op` and the
// classification labels (on an item click), and arranges the window before popping it up. The
// save stores the typed amount as the item's one amount of the month whether or not it had one;
// `amount_op` only pre-fills the box and tells the waste bin whether there is anything to remove.
class TMonthExp_Forms : public AmountPopup {
    Q_OBJECT
public:
    explicit TMonthExp_Forms(QWidget* parent = nullptr);

    QString dates;   // the first day of the month, yyyy-mm-01
    QString ids;     // the item's op_expensesid
    QString descpri; // the item's description, trimmed; stored as trans_descrip
    // amount_op: the item's amount that month as the server wrote it

    QLabel* sLabel1; // main group
    QLabel* sLabel2; // sub-group, or the item's own node
    QLabel* sLabel3; // the item's own node under a sub-group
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

private:
    void refreshLists();
};

// Created by the program at start, after the data module and the daily entry window.
extern TMonthExp_Forms* MonthExp_Forms;
