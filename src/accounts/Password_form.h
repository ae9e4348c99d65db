#pragma once

#include <QDialog>
#include <QString>

class TDataCon;

class QLabel;
class QLineEdit;
class QPushButton;

// A new password for the account this program is logged in as: typed twice, checked against the
// password rule here, and sent to the server only as its verifier.
//
// Forced mode is the login's, for an account whose password an approver reset: it explains why,
// and cancelling it ends the program, so the account never works on with a password someone
// else has seen.
class TPassword_forms : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Voluntary, Forced };

    TPassword_forms(TDataCon& data, Mode mode, const QString& loginName, QWidget* owner = nullptr);

    QLabel* sLabel1;       // what to do, and in forced mode why
    QLineEdit* sEdit1;     // new password
    QLineEdit* sEdit2;     // the same again
    QPushButton* sButton1; // "Change password", enabled once both are typed
    QPushButton* sButton2; // "Cancel"

    Mode mode() const { return mode_; }
    bool changed() const { return changed_; }

    // Checks the two entries and sets the password; a refusal is shown and the window stays.
    void sButton1Click();

public slots:
    // Cancel, Escape or the close button. In forced mode this ends the program.
    void reject() override;

private:
    void updateButton();

    Mode mode_;
    QString loginName_;
    bool changed_ = false;
    bool ending_ = false;

private:
    TDataCon& data_;
};

// The main menu's "Change password": the dialog for the account logged in now.
void ShowPassword_forms(TDataCon& data, QWidget* owner);

// The login's check for an account that must change its password (`loginName` as it logged in):
// shows the forced dialog over `owner` and returns true once the password has been changed.
// False when the user cancelled: the end of the program has then been asked for, and the login
// must not let the account in.
bool ForcePasswordChange(TDataCon& data, QWidget* owner, const QString& loginName);
