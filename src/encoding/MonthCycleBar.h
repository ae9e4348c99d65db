#pragma once

#include <QWidget>

class TDataCon;

class QComboBox;
class QLabel;
class QPushButton;

// The month cycle in an office's collections and transaction frames: a notice of the office's
// months that are overdue, returned (with office 5's reason) or reopened, and "Submit month" for
// a month the office has not yet had accepted. Office 5 decides in its status grid instead.
class MonthCycleBar : public QWidget {
    Q_OBJECT
public:
    explicit MonthCycleBar(TDataCon& data, QWidget* parent = nullptr);

    // Reads the office's months again.
    void refresh();

    QLabel* sLabelNotice;
    QComboBox* sComboBoxMonth; // months that can be submitted, newest first
    QPushButton* sButtonSubmit;

public slots:
    void sButtonSubmitClick();

private:
    TDataCon& data_;
};
