// The floor of the start-up benchmark: what any program of this design pays before its first
// window. It is linked like vestrel-desk (the same shared libraries are loaded at start), reads
// the System_Control.ini beside it as the program does, opens one database session on a worker
// thread while an empty main window is shown (at the size the program's main window takes at its
// first start on the same screen), and ends at that window's first paint once the
// session is open. Nothing of the program's own windows is made. With "--text" the window holds
// one line of text. With "--login" it holds what the program's first screen shows, made of stock
// widgets with no skin, icons or images: the appearance controls at the top right, the status
// bar's four panels, and, once the session is open, a frameless sign-in dialog over the window
// (two edits, two buttons, a close button, a rule) whose first paint ends the run.
#include "data/Cipher.h"
#include "data/IniFile.h"
#include "widgets/ScreenPlacement.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The linker keeps only the libraries a program refers to: one reference into each library the
// program loads and this code would not keeps the libraries loaded at start the program's
// (bench/startup compares the two lists).
extern const void* const kLoadedLikeTheProgram[];
const void* const kLoadedLikeTheProgram[] = {&QChart::staticMetaObject,
                                             &QPrintDialog::staticMetaObject};

namespace {

std::atomic<PGconn*> session{nullptr};
std::atomic<bool> connected{false};
bool painted = false;
// "--login": the run ends at the sign-in dialog's first paint instead of the window's
bool login = false;
QWidget* mainWindow = nullptr;

QString sqlConfig(const QString& ini, const char* key) {
    return IniFile::readString(ini, QStringLiteral("Sql_config"), QString::fromLatin1(key))
        .trimmed();
}

// The [Sql_config] section as the program reads it: server, database and password enciphered
// with their keys "2", "3" and "1"; the role and port in clear.
QByteArray conninfo(const QString& ini) {
    auto deciphered = [&](const char* value, const char* key) {
        return Cipher::DecryptStr(
            IniFile::readString(ini, QStringLiteral("Sql_config"), QString::fromLatin1(value)),
            static_cast<std::uint16_t>(sqlConfig(ini, key).toLongLong() & 0xFFFF));
    };
    auto quoted = [](QString v) {
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    QString host = sqlConfig(ini, "Hosts");
    if (host.isEmpty())
        host = deciphered("Server", "2");
    QString port = sqlConfig(ini, "Port");
    QString user = sqlConfig(ini, "User");
    const QString info =
        QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5 application_name=%6 "
                       "connect_timeout=12 target_session_attrs=read-write")
            .arg(quoted(host), quoted(port.isEmpty() ? QStringLiteral("5432") : port),
                 quoted(deciphered("Database", "3")),
                 quoted(user.isEmpty() ? QStringLiteral("postgres") : user),
                 quoted(deciphered("Password", "1")), quoted(QStringLiteral("VestrelFloor")));
    return info.toUtf8();
}

// Ends the run: the session is closed first, so the server sees an orderly log-off.
[[noreturn]] void endRun() {
    if (PGconn* conn = session.exchange(nullptr))
        PQfinish(conn);
    std::fflush(nullptr);
    std::_Exit(0);
}

void showLogin();

// Ends the process once both the first paint and the session are there.
void endWhenReady() {
    if (!painted || !connected.load())
        return;
    if (login) {
        showLogin();
        return;
    }
    endRun();
}

// Ends the run at its first paint, as the window does without "--login".
class LoginDialog : public QDialog {
public:
    explicit LoginDialog(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
        setWindowModality(Qt::ApplicationModal);
        setFixedSize(337, 183);
        QFont base(QStringLiteral("Tahoma"));
        base.setPointSize(8);
        setFont(base);
        auto* close = new QToolButton(this);
        close->setText(QStringLiteral("X"));
        close->setAutoRaise(true);
        close->setGeometry(width() - 19, 0, 19, 20);
        auto* name = new QLineEdit(this);
        name->setPlaceholderText(QStringLiteral("Email/Number"));
        name->setGeometry(24, 40, 225, 28);
        auto* password = new QLineEdit(this);
        password->setPlaceholderText(QStringLiteral("Password"));
        password->setEchoMode(QLineEdit::Password);
        password->setGeometry(24, 73, 225, 28);
        (new QPushButton(QStringLiteral("LOGIN"), this))->setGeometry(255, 40, 58, 61);
        auto* rule = new QFrame(this);
        rule->setFrameShape(QFrame::HLine);
        rule->setGeometry(24, 117, 289, 2);
        (new QPushButton(QStringLiteral("Create new account"), this))
            ->setGeometry(24, 133, 289, 25);
        name->setFocus();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        if (ended_)
            return;
        ended_ = true;
        QTimer::singleShot(0, qApp, &endRun);
    }

private:
    bool ended_ = false;
};

void showLogin() {
    static LoginDialog* dialog = nullptr;
    if (dialog != nullptr)
        return;
    dialog = new LoginDialog(mainWindow);
    dialog->move(mainWindow->geometry().center() - dialog->rect().center());
    dialog->show();
}

// The main window's controls before a login: the appearance controls and the status bar.
void addFirstScreen(QMainWindow& window) {
    auto* panel = new QWidget(&window);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Skin name :"), panel));
    auto* skins = new QComboBox(panel);
    skins->addItem(QStringLiteral("Office 2013 (internal)"));
    row->addWidget(skins);
    for (const char* text : {"Change DPI", "About"}) {
        auto* button = new QToolButton(panel);
        button->setText(QString::fromLatin1(text));
        row->addWidget(button);
    }
    window.setCentralWidget(new QWidget(&window));
    panel->setParent(window.centralWidget());
    panel->setGeometry(window.width() - 374, 5, 370, 25);
    for (const char* text :
         {"Sunday, December 13, 2026  09:41:07 PM", "", "", "Vestrel Desk  v1.0"})
        window.statusBar()->addWidget(new QLabel(QString::fromLatin1(text)), 1);
}

class FloorWindow : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* e) override {
        QMainWindow::paintEvent(e);
        if (painted)
            return;
        painted = true;
        // after this paint has reached the screen
        QTimer::singleShot(0, qApp, &endWhenReady);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString ini =
        QCoreApplication::applicationDirPath() + QStringLiteral("/System_Control.ini");
    std::thread worker([ini] {
        PGconn* conn = PQconnectdb(conninfo(ini).constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            std::fprintf(stderr, "bench_floor: %s", PQerrorMessage(conn));
            std::fflush(nullptr);
            std::_Exit(1);
        }
        session.store(conn);
        connected.store(true);
        QMetaObject::invokeMethod(qApp, &endWhenReady, Qt::QueuedConnection);
    });
    worker.detach();
    FloorWindow window;
    mainWindow = &window;
    // the program's first start: its minimum size grown to a comfortable part of the screen
    window.setMinimumSize(889, 542);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(ComfortableBounds(screen->availableGeometry(), window.minimumSize()));
    else
        window.resize(889, 542);
    login = QCoreApplication::arguments().contains(QStringLiteral("--login"));
    if (login)
        addFirstScreen(window);
    // "--text": one line of text as well, so the fonts are found, loaded and drawn as any window
    // with words in it needs
    if (QCoreApplication::arguments().contains(QStringLiteral("--text")))
        window.setCentralWidget(new QLabel(QStringLiteral("Email/Number"), &window));
    window.show();
    return app.exec();
}
