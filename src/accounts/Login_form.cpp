#include "accounts/Login_form.h"

#include "accounts/LoginCheck.h"
#include "accounts/Password_form.h"
#include "accounts/Signup_form.h"
#include "appearance/IconFont.h"
#include "data/DataConn.h"
#include "widgets/DSiWin32_own.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/Shell.h"
#include "widgets/VestrelApplication.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

TLogin_forms* Login_forms = nullptr;

namespace {

constexpr char32_t GlyphUser = 0xF007; // FontAwesome "user"
constexpr char32_t GlyphLock = 0xF023; // FontAwesome "lock"

QLineEdit* makeEdit(QWidget* parent, const char* name, const char* placeholder, char32_t glyph,
                    const QRect& geometry) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(QString::fromLatin1(placeholder));
    e->addAction(IconFont::icon(glyph, 16, parent->palette().color(QPalette::Mid)),
                 QLineEdit::LeadingPosition);
    e->setGeometry(geometry);
    return e;
}

} // namespace

TLogin_forms::TLogin_forms(TDataCon& data, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), data_(data) {
    setObjectName(QStringLiteral("Login_forms"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(337, 183);
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSize(8);
    setFont(base);

    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("X"));
    sSpeedButton1->setAutoRaise(true);
    sSpeedButton1->setCursor(Qt::PointingHandCursor);
    sSpeedButton1->setFocusPolicy(Qt::NoFocus);
    sSpeedButton1->setGeometry(width() - 19, 0, 19, 20);

    sEdit1 = makeEdit(this, "sEdit1", "Email/Number", GlyphUser, {24, 40, 225, 28});
    sEdit2 = makeEdit(this, "sEdit2", "Password", GlyphLock, {24, 73, 225, 28});
    sEdit2->setEchoMode(QLineEdit::Password);
    sEdit2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"

    sButton1 = new QPushButton(QStringLiteral("LOGIN"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(255, 40, 58, 61);
    sButton1->setCursor(Qt::PointingHandCursor);
    // Narrow and high: the skins' side padding, and a focus border wider than the plain one,
    // would leave "LOGIN" less room than it needs. Its own sheet holds under every skin and state.
    sButton1->setStyleSheet(
        QStringLiteral("QPushButton { padding-left: 1px; padding-right: 1px; }"));

    sPanel1 = new QFrame(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFrameShape(QFrame::HLine);
    sPanel1->setFrameShadow(QFrame::Sunken);
    sPanel1->setGeometry(24, 117, 289, 2);

    sButton2 = new QPushButton(QStringLiteral("Create new account"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(24, 133, 289, 25);
    sButton2->setCursor(Qt::PointingHandCursor);

    // Enter is handled by the edits themselves, never by a default button of the dialog.
    for (QPushButton* b : {sButton1, sButton2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(sEdit1, sEdit2);
    setTabOrder(sEdit2, sButton1);
    setTabOrder(sButton1, sButton2);

    sEdit1->installEventFilter(this);
    sEdit2->installEventFilter(this);
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    connect(sButton2, &QPushButton::clicked, this, [this] { sButton2Click(); });
    connect(sSpeedButton1, &QToolButton::clicked, this, [this] { sSpeedButton1Click(); });
    // Once the end of the program is asked for (the main window closed, the connection lost for
    // good) the login gives way; otherwise the program would end only after the next login.
    OnApplicationTerminationRequested(this, [this] { giveWay(); });
}

TLogin_forms::~TLogin_forms() {
    if (Login_forms == this)
        Login_forms = nullptr;
}

void TLogin_forms::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    CentreOnMainWindow(this);
    ProcessHousekeeping();
    // Typing starts at once: in the user-name box, or in the password box when the name is
    // already there.
    (sEdit1->text().isEmpty() ? sEdit1 : sEdit2)->setFocus();
    // this client's server process, as the connection knows it (no round trip); a reconnect
    // later sets it anew
    pid = QString::number(data_.UniConnection1().backendPid());
}

void TLogin_forms::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // Without a window border the form needs an edge of its own against the main window.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (painted_)
        return;
    painted_ = true;
    // The start-up benchmark measures the run from the program's start to this first paint: the
    // sign-in session is closed and the program ends, once the paint has gone to the screen.
    if (qEnvironmentVariableIsSet("VESTREL_EXIT_AT_LOGIN")) {
        QTimer::singleShot(0, qApp, [data = &data_] {
            // the run ends here: the session goes as at the program's end, without asking the
            // windows to give way
            data->UniConnection1().setBeforeDisconnect({});
            data->UniConnection1().close();
            std::fflush(nullptr);
            std::_Exit(0);
        });
        return;
    }
    QTimer::singleShot(0, this, [this] { runAfterFirstPaint(); });
}

void TLogin_forms::runAfterFirstPaint() {
    if (!afterFirstPaint)
        return;
    const std::function<void()> hook = std::move(afterFirstPaint);
    afterFirstPaint = nullptr;
    hook();
}

bool TLogin_forms::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == sEdit1 || watched == sEdit2) && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            login(sEdit1->text(), sEdit2->text());
            return true; // the edit never sees the key
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TLogin_forms::sButton1Click() {
    login(sEdit1->text(), sEdit2->text());
}

void TLogin_forms::sButton2Click() {
    if (!Signup_forms)
        Signup_forms = new TSignup_forms(data_, this);
    Signup_forms->show();
    Signup_forms->raise();
    Signup_forms->activateWindow();
}

void TLogin_forms::sSpeedButton1Click() {
    // The window goes first, so the end does not wait for this modal window to close.
    giveWay();
    endProgram();
}

void TLogin_forms::endProgram() {
    // Ends the program at once, as the main window's "Exit" does.
    if (MainForm)
        MainForm->E1Click();
    else
        QCoreApplication::exit(0);
}

void TLogin_forms::giveWay() {
    if (quitting_)
        return;
    quitting_ = true;
    close();
}

void TLogin_forms::login(const QString& username, const QString& passwords) {
    const LoginCheck::Result result =
        LoginCheck::attempt(data_, username, passwords, LoginCheck::idleMinutes(IniName));
    switch (result.outcome) {
    case LoginCheck::Outcome::WrongPassword:
    case LoginCheck::Outcome::Pending:
    case LoginCheck::Outcome::Refused:
    case LoginCheck::Outcome::Disabled:
    case LoginCheck::Outcome::TooManySessions:
        Notifier::warning(LoginCheck::message(result));
        return;
    case LoginCheck::Outcome::Taken:
    case LoginCheck::Outcome::Ended:
    case LoginCheck::Outcome::Accepted:
        break;
    }

    // What is made once this window is on screen is needed from here on, painted or not.
    runAfterFirstPaint();
    // The server let the account in: its role's ribbon buttons apply, also to a refused attempt.
    const LoginCheck::Account& account = result.account;
    if (MainForm) {
        MainForm->setButtonVisible(QStringLiteral("sSpeedButton6"), account.endType == 1);
        const bool central = account.office == 5;
        MainForm->setButtonVisible(QStringLiteral("sSpeedButton4"), central);
        MainForm->setButtonVisible(QStringLiteral("sSpeedButton2"), !central);
        MainForm->setButtonVisible(QStringLiteral("sSpeedButton5"), !central);
        MainForm->setButtonVisible(QStringLiteral("sSpeedButton8"), central);
    }
    userid = account.userid;
    officeid = account.officeid;

    if (result.outcome == LoginCheck::Outcome::Taken) {
        Notifier::warning(LoginCheck::message(result));
        return;
    }
    if (result.outcome == LoginCheck::Outcome::Ended) {
        Notifier::information(LoginCheck::message(result));
        return;
    }

    // From here on the program works on the account's own session.
    pid = QString::number(data_.UniConnection1().backendPid());
    if (account.mustChangePassword && !ForcePasswordChange(data_, this, username)) {
        // a reset password left unchanged lets nobody in
        giveWay();
        endProgram();
        return;
    }
    if (MainForm) {
        MainForm->showRibbon();
        MainForm->setStatusText(1, QStringLiteral("WELCOME : ") + account.fullname);
    }
    accepted_ = true;
    emit loggedIn();
    close();
}

void TLogin_forms::closeEvent(QCloseEvent* e) {
    // The window closes on an accepted login or as the program ends. Closed without a login
    // (Alt+F4, the window system), it ends the program as "X" does; ignoring that would leave
    // the program waiting to end until the next login.
    if (!accepted_ && !quitting_) {
        quitting_ = true;
        endProgram();
    }
    ProcessHousekeeping();
    if (Login_forms == this)
        Login_forms = nullptr;
    QDialog::closeEvent(e);
}

void TLogin_forms::keyPressEvent(QKeyEvent* e) {
    // Escape would reject the dialog; the login window is not dismissed that way.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}
