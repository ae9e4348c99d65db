#pragma once

#include "widgets/CustomInfoFrames.h"

#include <QString>

#include <functional>

class TDataCon;

class QComboBox;
class QLabel;
class QPushButton;
class TReportPreview;

// The report frame, hosted by the "Reports" ribbon button: a report choice, an office (office 5
// only: it reports on any office; every other office on its own), a year and a month above an
// embedded preview, and "DOC", the expenditure classification document. Choosing a month, or
// another year or office once a month is chosen, generates the monthly income report into the
// preview.
class TReport_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    explicit TReport_Frames(TDataCon& data, QWidget* owner = nullptr);

    // Fills the report choice, the offices and the office's collection years, newest first.
    void AfterCreation() override;
    virtual void DoCreate();
    virtual void DoDestroy();

    std::function<void()> FOnCreate;
    std::function<void()> FOnDestroy;

    // The office reported on: the one chosen by office 5, otherwise the account's own.
    QString reportOffice() const;

    // Generates the monthly report for the month whose first day is `day` ("2026-03-01").
    void monthly(const QString& day);

    QString dates; // the first day of the last month chosen

    QLabel* sComboBox1Label;
    QComboBox* sComboBox1; // report
    QLabel* sComboBox3Label;
    QComboBox* sComboBox3; // year
    QLabel* sComboBox2Label;
    QComboBox* sComboBox2; // month
    QLabel* sComboBox4Label;
    QComboBox* sComboBox4;   // office (office 5)
    QPushButton* sButtonDoc; // the classification document
    QLabel* sLabelInfo;      // why there is nothing to show
    TReportPreview* preview;

public slots:
    void sComboBox1Change();
    void sComboBox2Change();
    void sComboBox3Change();
    void sComboBox4Change();
    void sButtonDocClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillYears();
    TDataCon& data_;
};
