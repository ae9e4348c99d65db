#pragma once

#include "library/CategoryStore.h"
#include "library/LibraryWindow.h"

#include <QDialog>
#include <QString>

class TDataCon;

class QLabel;
class QLineEdit;
class QPushButton;
class ColumnTitles;
class TDBGrid;

// The operation categories window ("Particular"): the user's office's collection categories,
// to add, rename and delete. Created for one use, shown modally and freed when closed.
//
// States: adding (`status` "save", button "ADD"), the state on opening; renaming (`status`
// "edit", button "SAVE"), entered by "CHANGE" on a row and left by a successful rename or a
// re-activation; and the warning (red text, button disabled) of a refused name, left by the next
// key typed into the box.
class TOperate_catForms : public QDialog {
    Q_OBJECT
public:
    explicit TOperate_catForms(TDataCon& data, QWidget* owner = nullptr);
    ~TOperate_catForms() override;

    QLabel* sEdit1Label;
    QLineEdit* sEdit1;     // the category's name
    QPushButton* sButton1; // "ADD" / "SAVE"
    TDBGrid* sDBGrid1;     // the office's categories: 0 descriptions, 1 op_categoryid (hidden)
    QPushButton* sButton3; // "CHANGE"
    QPushButton* sButton2; // "DELETE"
    QLabel* ReasonLabel;   // why a name was refused, while it is

    QString status; // "save" while the button adds, "edit" while it renames
    QString ids;    // the op_categoryid being renamed

    // The red text and disabled button of a refused name.
    bool showsWarning() const;

public slots:
    void sButton1Click();
    void sButton3Click();
    void sButton2Click();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormActivate();
    void sEdit1KeyPress();
    // The warning of a refused name and its reason; off clears both.
    void setWarning(bool on, const QString& reason = QString());
    // Shows why a refused name is refused; false for an outcome that refuses nothing.
    bool refused(CategoryStore::Outcome outcome);
    void toAdding();
    // Runs the list again and makes the category `categoryId` the current row (the first row
    // when it is not listed).
    void refreshList(const QString& categoryId = QString());
    // Field `column` of the current row as text; empty without a current row.
    QString currentField(int column) const;

    QString renamedName_; // the name of the category being renamed, as "CHANGE" found it
    ColumnTitles* titles_;
    FormActivation activation_;

private:
    TDataCon& data_;
};

extern TOperate_catForms* Operate_catForms;
