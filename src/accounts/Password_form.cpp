/*
 * Lets the logged-in account set a new password: two masked entries, a rule check through
 * AccountStore::passwordRefusal, then AccountStore::changeOwnPassword. ShowPassword_forms runs it
 * in Voluntary mode for the current log-in name; ForcePasswordChange runs it in Forced mode and
 * returns changed() once the dialog closes. In Forced mode reject() ends the program unless the
 * password was changed; changed_ and ending_ decide that path.
 */
#include "accounts/Password_form.h"

#include "accounts/AccountStore.h"
#include "data/DataConn.h"
#include "data/DbError.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/Shell.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* makePasswordEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    // The minimum width keeps the fixed-size dialog wide enough for a typed password.
    e->setMinimumWidth(220);
    return e;
}

} // namespace

TPassword_forms::TPassword_forms(TDataCon& data, Mode mode, const QString& loginName,
                                 QWidget* owner)
    : QDialog(owner), mode_(mode), loginName_(loginName), data_(data) {
    setObjectName(QStringLiteral("Password_forms"));
    setWindowTitle(QStringLiteral("Change password"));
    setWindowModality(Qt::ApplicationModal);

    const QString rule = QStringLiteral("The new password needs at least %1 characters and must "
                                        "not be your log-in name.")
                             .arg(AccountStore::MinimumPasswordLength);
    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setWordWrap(true);
    sLabel1->setText(mode == Mode::Forced
                         ? QStringLiteral("Your password was reset by an approver and must be "
                                          "changed now, before you go on.\n") +
                               rule + QStringLiteral("\nCancel ends the program.")
                         : rule);

    sEdit1 = makePasswordEdit(this, "sEdit1");
    sEdit2 = makePasswordEdit(this, "sEdit2");
    sButton1 = new QPushButton(QStringLiteral("Change password"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    // Enter in either entry presses Change password; Cancel is not autoDefault, so it never takes
    // Enter over, not even when Tab has reached it.
    sButton1->setDefault(true);
    sButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setAutoDefault(false);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&New password:"), sEdit1);
    fields->addRow(QStringLiteral("&Repeat it:"), sEdit2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sButton1);
    buttons->addWidget(sButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sLabel1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The window takes the layout's size hint and cannot be resized; the word-wrapped label and
    // the minimum widths of the entries decide that size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(sEdit1, sEdit2);
    setTabOrder(sEdit2, sButton1);
    setTabOrder(sButton1, sButton2);
    sEdit1->setFocus();

    connect(sEdit1, &QLineEdit::textChanged, this, [this] { updateButton(); });
    connect(sEdit2, &QLineEdit::textChanged, this, [this] { updateButton(); });
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    connect(sButton2, &QPushButton::clicked, this, &TPassword_forms::reject);
    updateButton();
}

void TPassword_forms::updateButton() {
    // Only emptiness is checked here; the password rule and the comparison of the two entries wait
    // for the click.
    sButton1->setEnabled(!sEdit1->text().isEmpty() && !sEdit2->text().isEmpty());
}

void TPassword_forms::sButton1Click() {
    // The method is public, so a direct call while the button is disabled does nothing.
    if (!sButton1->isEnabled())
        return;
    const QString password = sEdit1->text();
    // The rule is checked before the two entries are compared, so a password that breaks the rule
    // is refused even when the repeat differs.
    const AccountStore::PasswordRefusal refusal =
        AccountStore::passwordRefusal(password, loginName_);
    if (refusal != AccountStore::PasswordRefusal::None) {
        Notifier::warning(AccountStore::refusalText(refusal));
        sEdit1->setFocus();
        sEdit1->selectAll();
        return;
    }
    if (sEdit2->text() != password) {
        Notifier::warning(QStringLiteral("The two passwords are not the same."));
        sEdit2->setFocus();
        sEdit2->selectAll();
        return;
    }
    // On a DbError the error is reported, changed_ stays false and the window stays open for
    // another try.
    try {
        AccountStore::changeOwnPassword(data_, password, loginName_);
    } catch (const DbError& e) {
        ApplicationErrorReport(e);
        return;
    }
    changed_ = true;
    Notifier::information(QStringLiteral("Your password has been changed."));
    accept();
}

// Only a Forced dialog without a successful change ends the program. ending_ makes sure the end is
// asked for only once, however often reject is called.
void TPassword_forms::reject() {
    if (mode_ == Mode::Forced && !changed_ && !ending_) {
        ending_ = true;
        // Ends the program at once, as "Exit" does.
        if (MainForm)
            MainForm->E1Click();
        else
            QCoreApplication::exit(0);
    }
    // The dialog still closes, so exec() returns and ForcePasswordChange reports false.
    QDialog::reject();
}

// The dialog lives on the stack for the length of exec(). adjustSize comes before centring, so the
// centring uses the final size.
void ShowPassword_forms(TDataCon& data, QWidget* owner) {
    TPassword_forms w(data, TPassword_forms::Mode::Voluntary, AccountStore::ownLoginName(data),
                      owner);
    w.adjustSize();
    CentreOnMainWindow(&w);
    w.exec();
}

// Returns false after a cancel, by which time the end of the program has already been asked for.
bool ForcePasswordChange(TDataCon& data, QWidget* owner, const QString& loginName) {
    TPassword_forms w(data, TPassword_forms::Mode::Forced, loginName, owner);
    w.adjustSize();
    CentreOnMainWindow(&w);
    w.exec();
    return w.changed();
}
