#pragma once

#include <QDialog>
#include <QString>

class TDataCon;

class QComboBox;
class QLabel;
class QPushButton;

// Closing and reopening an office's month (office 5, from the collections frame). The user picks
// an office, a year and a month; the window says whether the month is open or closed (and by whom)
// and its button closes or reopens it after a Yes/No question. The database checks the right.
class TMonthClose_forms : public QDialog {
    Q_OBJECT
public:
    explicit TMonthClose_forms(TDataCon& data, QWidget* owner = nullptr);

    QComboBox* sComboBox3; // office
    QComboBox* sComboBox1; // year: the current one down to 2019
    QComboBox* sComboBox2; // month
    QLabel* sLabel1;       // "Open" / "Closed since ..."
    QPushButton* sButton1; // "Close month" / "Reopen month"

    // The chosen office and first day of the month; empty until all three are chosen.
    QString office() const;
    QString monthStart() const;

    // Starts from a choice already made elsewhere: the office (its number), the year and the
    // month (1-12); what is empty or 0 stays unchosen.
    void choose(const QString& officeId, int year, int month);

public slots:
    void refresh();
    void sButton1Click();

private:
    bool closed_ = false;

private:
    TDataCon& data_;
};

// Creates the window and shows it modally.
// Creates the window, starting from the office, year and month given (see choose()), and shows it
// modally.
void ShowMonthClose_forms(TDataCon& data, QWidget* owner, const QString& officeId = QString(),
                          int year = 0, int month = 0);
