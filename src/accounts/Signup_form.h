#pragma once

#include <QDialog>
#include <QString>

class TDataCon;

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The sign-up window: creates an account of an office, with an Argon2id hash of its password.
// Shown application-modal from the login window; saving or closing frees it.
class TSignup_forms : public QDialog {
    Q_OBJECT
public:
    explicit TSignup_forms(TDataCon& data, QWidget* owner = nullptr);
    ~TSignup_forms() override;

    QLabel* sLabelFX1;
    QLineEdit* sEdit1;
    QLineEdit* sEdit2;
    QLineEdit* sEdit3;
    QLineEdit* sEdit4;
    QPushButton* sButton1;
    QLineEdit* sEdit5;
    QComboBox* sComboBox1;
    // Which value is missing or refused, and why; empty while nothing is.
    QLabel* ReasonLabel;

    static inline const QString TakenText =
        QStringLiteral("This log-in name is taken by another account; choose another.");

    // Office number of the office chosen last; empty until one is chosen.
    QString officeid;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormActivate();
    void sComboBox1Click();
    void sEdit3Change();
    void sButton1Click();
    // Says which required value is missing and puts the focus there; false when none is.
    bool missingValue();

private:
    TDataCon& data_;
};

extern TSignup_forms* Signup_forms;
