#pragma once

#include "app/CustomInfoFrames.h"

#include <QString>

#include <functional>

class TDataCon;

class QComboBox;
class QLabel;
class TReportPreview;

// The report frame, hosted by the "Reports" ribbon button: a report choice, a year and a month
// above an embedded preview. "Monthly" (the monthly income report) is offered to office 4 only;
// choosing a month generates the report for the chosen year and month into the preview.
class TReport_Frames : public TCustomInfoFrame {
    Q_OBJECT
public:
    explicit TReport_Frames(TDataCon& data, QWidget* owner = nullptr);

    // Fills the report choice and the office's collection years, newest first.
    void AfterCreation() override;
    virtual void DoCreate();
    virtual void DoDestroy();

    std::function<void()> FOnCreate;
    std::function<void()> FOnDestroy;

    // Generates the monthly report for the month whose first day is `day` ("2026-03-01").
    void monthly(const QString& day);

    QString dates; // the first day of the last month chosen

    QLabel* sComboBox1Label;
    QComboBox* sComboBox1; // report
    QLabel* sComboBox3Label;
    QComboBox* sComboBox3; // year
    QLabel* sComboBox2Label;
    QComboBox* sComboBox2; // month
    TReportPreview* preview;

public slots:
    void sComboBox1Change();
    void sComboBox2Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDataCon& data_;
};
