#pragma once

#include "library/ExpenseItemStore.h"
#include "library/LibraryWindow.h"

#include <QDialog>
#include <QString>

class TDataCon;

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ColumnTitles;
class TDBGrid;

// The expense items window ("Expenses"): the shared list of expense items with their
// classification. An item is added under a main group, optionally under one of its sub-groups,
// and gets a classification node of its own; "CHANGE" loads an item and "Apply" renames it;
// "DELETE" removes an item nobody has recorded an expense under. Created for one use, shown
// modally and freed when closed.
class TExpenses_forms : public QDialog {
    Q_OBJECT
public:
    explicit TExpenses_forms(TDataCon& data, QWidget* owner = nullptr);
    ~TExpenses_forms() override;

    QLabel* sComboBox1Label;
    QComboBox* sComboBox1; // main groups; each item's data is its main_docid
    QLabel* sComboBox2Label;
    QComboBox* sComboBox2; // sub-groups of the chosen main group; data main1_docid
    QLabel* sEdit1Label;
    QLineEdit* sEdit1;     // the item's description
    QPushButton* sButton1; // "ADD", or "Apply" while an item is being changed
    TDBGrid* sDBGrid1;     // items: 0 descriptions, 1 op_expensesid, 2 main_docid,
                           // 3 main1_docid, 4 main2_docid (1-4 hidden)
    QPushButton* sButton3; // "DELETE"
    QPushButton* sButton2; // "CHANGE"
    QLabel* ReasonLabel;   // why a description was refused, or that a main group is missing

    QString mainid; // main_docid of the chosen main group
    QString subid;  // main1_docid of the chosen sub-group, "0" for none
    QString subid1; // the classification node of the item added last ("0" before)
    QString expid;  // op_expensesid of the item being changed

    // The red text and disabled button of a refused description.
    bool showsWarning() const;

public slots:
    void sComboBox1Click();
    void sComboBox2Click();
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sDBGrid1CellClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormActivate();
    void sEdit1Change();
    void addItem();
    void applyChange();
    // The warning of a refused description and its reason; off clears both.
    void setWarning(bool on, const QString& reason = QString());
    // Shows why a refused description is refused; false for an outcome that refuses nothing.
    bool refused(ExpenseItemStore::Outcome outcome);
    void loadMainGroups();
    void loadSubGroups(const QString& mainId);
    // Back to adding: caption "ADD", both boxes enabled and empty, the description empty.
    void toAdding();
    // Field `column` of the current row as text; empty without a current row.
    QString currentField(int column) const;
    void setRowButtons(bool enabled);

    QString changedName_; // the item's description as "CHANGE" found it
    ColumnTitles* titles_;
    FormActivation activation_;

private:
    TDataCon& data_;
};

extern TExpenses_forms* Expenses_forms;
