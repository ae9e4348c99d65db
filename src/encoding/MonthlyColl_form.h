#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class TDataCon;

class QLabel;
class QLineEdit;
class QPushButton;

// The monthly collection entry: stores an office's collections for a whole month as its single
// "Monthly" row. The collections frame makes a new one for every "GO", writes the four members
// and shows it modally; it frees itself when it closes.
class TMonthlyColl_forms : public QDialog {
    Q_OBJECT
public:
    explicit TMonthlyColl_forms(TDataCon& data, QWidget* owner);

    QString months;     // the first day of the month, yyyy-mm-01
    QString inofficeid; // the office picked by an office-5 user; empty otherwise
    QString op_stat;    // "save": the office has no "Monthly" row that month; "update": it has
    QString op_amount;  // the stored amount of that row; empty when there is none

    QLabel* sLabel1;
    QLineEdit* sEdit1;
    QPushButton* sButton1;

    // The office the amount belongs to: the picked office for an office-5 user, else the user's.
    QString targetOffice() const;

    // Shows the window modally and returns once it has closed (and been scheduled for deletion).
    void ShowModal();

    // Tests drive the window in place of a person: the runner gets the window instead of its
    // modal loop. An empty runner restores the modal loop. Returns the previous runner.
    using ModalRunner = std::function<void(TMonthlyColl_forms&)>;
    static ModalRunner setModalRunner(ModalRunner runner);

public slots:
    void sButton1Click(); // save

protected:
    bool event(QEvent* event) override;

private:
    void FormActivate();
    void nameTheMonth();
    // For an office-5 user saving another office's month: asks before a Monthly amount is put
    // beside daily rows of that month. True to go on.
    bool confirmBesideDailyRows(const QString& office);

    bool activated_ = false;

private:
    TDataCon& data_;
};

// The window of the last monthly "GO"; null once it has been freed.
extern QPointer<TMonthlyColl_forms> MonthlyColl_forms;
