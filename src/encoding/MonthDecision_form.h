#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// Office 5's reason for returning or reopening a month, and for a reopening the day until which
// it stays open. OK is enabled once a reason is typed; the database checks both again.
class TMonthDecision_forms : public QDialog {
    Q_OBJECT
public:
    TMonthDecision_forms(const QString& title, const QString& question, bool withUntil,
                         const QDate& firstDay, QWidget* owner = nullptr);

    QString reason() const;
    // yyyy-mm-dd, or empty: no day chosen
    QString until() const;

    QLineEdit* sEdit1;     // reason
    QCheckBox* sCheckBox1; // "until"
    QDateEdit* sDateEdit1;
    QPushButton* sButton1; // OK

    // What the frames call to ask; tests replace it. Returns false when cancelled.
    struct Answer {
        QString reason;
        QString until;
    };
    using Asker = std::function<bool(const QString& title, const QString& question, bool withUntil,
                                     const QDate& firstDay, Answer* answer)>;
    static Asker ask;
};
