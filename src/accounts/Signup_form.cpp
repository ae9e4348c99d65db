/*
 * Builds and runs the application-modal sign-up dialog. Each time the window is activated, the
 * office list is refilled with nothing selected. Choosing an office stores its id in officeid, and
 * each edit of the log-in name asks the server whether it is taken, disabling Sign Up while it is.
 * The button then checks required values (missingValue), then SignupStore::refusal, then inserts
 * the request and closes. The global Signup_forms is cleared on close and destruction, and
 * WA_DeleteOnClose frees the dialog.
 */
#include "accounts/Signup_form.h"

#include "accounts/SignupStore.h"
#include "data/DataConn.h"
#include "data/DbError.h"
#include "data/OfficeStore.h"
#include "widgets/DSiWin32_own.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Cleared by this class only while it still points at the dialog being closed or destroyed, so a
// pointer to another dialog is left alone.
TSignup_forms* Signup_forms = nullptr;

namespace {

QLineEdit* makeEdit(QWidget* parent, const char* name, const char* placeholder,
                    const QRect& geometry) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(QString::fromLatin1(placeholder));
    e->setGeometry(geometry);
    return e;
}

} // namespace

TSignup_forms::TSignup_forms(TDataCon& data, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      data_(data) {
    setObjectName(QStringLiteral("Signup_forms"));
    // Closing frees the dialog, which is why closeEvent clears Signup_forms.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Create new account"));
    setFixedSize(375, 287);
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSize(8);
    setFont(base);

    sLabelFX1 = new QLabel(QStringLiteral("Sign Up"), this);
    sLabelFX1->setObjectName(QStringLiteral("sLabelFX1"));
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(16);
    sLabelFX1->setFont(title);
    sLabelFX1->setGeometry(16, 12, 200, 26);
    auto* shadow = new QGraphicsDropShadowEffect(sLabelFX1);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(3);
    shadow->setColor(QColor(0, 0, 0, 90));
    sLabelFX1->setGraphicsEffect(shadow);

    // The two name fields share the 343-pixel row of the fields below: 168 + 7 + 168 = 343, from x
    // 16 to 359.
    sEdit1 = makeEdit(this, "sEdit1", "First name", {16, 50, 168, 26});
    sEdit2 = makeEdit(this, "sEdit2", "Last name", {191, 50, 168, 26});
    sEdit3 = makeEdit(this, "sEdit3", "Mobile number or email", {16, 86, 343, 26});
    sEdit4 = makeEdit(this, "sEdit4", "New password", {16, 122, 343, 26});
    sEdit4->setEchoMode(QLineEdit::Password);
    sEdit4->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    sEdit5 = makeEdit(this, "sEdit5", "Position", {16, 158, 343, 26});

    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->setGeometry(16, 194, 343, 26);
    // Shown while currentIndex is -1, as FormActivate leaves it.
    sComboBox1->setPlaceholderText(QStringLiteral("Office"));

    ReasonLabel = new QLabel(this);
    ReasonLabel->setObjectName(QStringLiteral("ReasonLabel"));
    // Ends at x 244, left of the button at 249, so a wrapped reason never runs under it.
    ReasonLabel->setGeometry(16, 228, 228, 46);
    ReasonLabel->setWordWrap(true);
    ReasonLabel->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));

    sButton1 = new QPushButton(QStringLiteral("Sign Up"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(249, 246, 110, 25);
    sButton1->setCursor(Qt::PointingHandCursor);
    // Pressing Enter in a field does not press Sign Up.
    sButton1->setAutoDefault(false);

    setTabOrder(sEdit1, sEdit2);
    setTabOrder(sEdit2, sEdit3);
    setTabOrder(sEdit3, sEdit4);
    // top to bottom: "Sign Up" under the office box comes last
    setTabOrder(sEdit4, sEdit5);
    setTabOrder(sEdit5, sComboBox1);
    setTabOrder(sComboBox1, sButton1);

    // activated: the user's choice only, not the list being refilled
    connect(sComboBox1, &QComboBox::activated, this, [this] { sComboBox1Click(); });
    // Runs one query on every change of the text, each keystroke included.
    connect(sEdit3, &QLineEdit::textChanged, this, [this] { sEdit3Change(); });
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
}

TSignup_forms::~TSignup_forms() {
    if (Signup_forms == this)
        Signup_forms = nullptr;
}

void TSignup_forms::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the show made by the program centres the window and moves the focus.
    if (e->spontaneous())
        return;
    CentreOnMainWindow(this);
    ProcessHousekeeping();
    sButton1->setFocus();
}

bool TSignup_forms::event(QEvent* e) {
    // The window is activated again after each message box it raises. The list is then refilled
    // and cleared while officeid keeps its old value, which is why missingValue also demands
    // currentIndex >= 0.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

void TSignup_forms::FormActivate() {
    sComboBox1->clear();
    sComboBox1->addItems(SignupStore::officeNames(data_));
    // The list comes back without a selection; the office must be chosen again.
    sComboBox1->setCurrentIndex(-1);
}

void TSignup_forms::sComboBox1Click() {
    // Guards against an activation that leaves no text.
    if (sComboBox1->currentText().isEmpty())
        return;
    officeid = OfficeStore::idByName(data_, sComboBox1->currentText());
}

void TSignup_forms::sEdit3Change() {
    // A free name enables the button again. The label is cleared too, even if it held a
    // missing-value message.
    const bool taken = SignupStore::loginNameTaken(data_, sEdit3->text());
    sButton1->setEnabled(!taken);
    ReasonLabel->setText(taken ? TakenText : QString());
}

// All five tests are evaluated up front. The loop reports the first missing one in top-to-bottom
// order, so a form missing both last name and password names the last name. Position is not
// required. The office counts as missing when none is selected or its id lookup gave nothing.
bool TSignup_forms::missingValue() {
    // a name or password of blanks only counts as missing
    const struct {
        QWidget* field;
        bool missing;
        const char* says;
    } required[] = {
        {sEdit1, sEdit1->text().trimmed().isEmpty(), "Enter your first name."},
        {sEdit2, sEdit2->text().trimmed().isEmpty(), "Enter your last name."},
        {sEdit3, sEdit3->text().trimmed().isEmpty(),
         "Enter your mobile number or email: it is your log-in name."},
        {sEdit4, sEdit4->text().trimmed().isEmpty(), "Enter a new password."},
        {sComboBox1, sComboBox1->currentIndex() < 0 || officeid.isEmpty(),
         "Choose your office from the list."},
    };
    for (const auto& r : required) {
        if (r.missing) {
            ReasonLabel->setText(QString::fromLatin1(r.says));
            r.field->setFocus();
            return true;
        }
    }
    return false;
}

void TSignup_forms::sButton1Click() {
    if (missingValue())
        return;
    ReasonLabel->clear();
    // Positional initialisation: the order must match NewAccount's members.
    const SignupStore::NewAccount account{sEdit1->text(), sEdit2->text(), sEdit3->text(),
                                          sEdit4->text(), sEdit5->text(), officeid};
    // missingValue applies the same trimmed tests to the first four fields, so Blank cannot get
    // this far.
    switch (SignupStore::refusal(account)) {
    case SignupStore::Refusal::Blank: // told above
        return;
    case SignupStore::Refusal::NulCharacter:
        Notifier::warning(QStringLiteral("A field holds a NUL character, which cannot be saved. "
                                         "Please remove it and try again."));
        return;
    case SignupStore::Refusal::ShortPassword:
        Notifier::warning(QStringLiteral("The password needs at least %1 characters.")
                              .arg(SignupStore::MinimumPasswordLength));
        return;
    case SignupStore::Refusal::PasswordIsLogin:
        Notifier::warning(QStringLiteral("The password must not be the log-in name."));
        return;
    case SignupStore::Refusal::None:
        break;
    }
    try {
        SignupStore::insertAccount(data_, account);
    } catch (const DbError& e) {
        // another sign-up of the name landed since it was typed
        if (e.sqlState() != "23505")
            throw;
        // Stays disabled until sEdit3 changes and sEdit3Change finds the name free.
        sButton1->setEnabled(false);
        ReasonLabel->setText(TakenText);
        sEdit3->setFocus();
        return;
    }
    Notifier::information(QStringLiteral(
        "Your account has been requested. It waits for approval by the Central Accounting "
        "Office; you can log in once it is approved."));
    // Goes through closeEvent, then the dialog is freed.
    close();
}

void TSignup_forms::closeEvent(QCloseEvent* e) {
    if (Signup_forms == this)
        Signup_forms = nullptr;
    QDialog::closeEvent(e);
    // Runs after the base close handling.
    ProcessHousekeeping();
}
