#include "widgets/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kRaise = "raise\n";
constexpr int kConnectSeconds = 2;

// The socket address of `path`; false when the path does not fit.
bool addressOf(const QByteArray& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// A socket connected to the listener at `path`, or -1 with errno saying why; a listener whose
// queue is full makes the connect wait, at most `seconds`.
int connectTo(const QByteArray& path, int seconds) {
    sockaddr_un addr;
    if (!addressOf(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const timeval limit{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

} // namespace

QString SingleInstance::defaultKey() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    return QStringLiteral("TMainForm|Vestrel Desk System|%1|%2")
        .arg(static_cast<qulonglong>(::getuid()))
        .arg(display);
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    // The key may hold any characters; the socket name is kept short and file-name safe.
    const QString name =
        QStringLiteral("vestrel-desk-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    path_ = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    primary_ = !askRunningCopy() && listen();
}

SingleInstance::~SingleInstance() {
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.constData());
    }
}

QString SingleInstance::socketPath() const {
    return listener_ >= 0 ? QFile::decodeName(path_) : QString();
}

bool SingleInstance::askRunningCopy() const {
    const Fd socket(connectTo(path_, kConnectSeconds));
    if (socket.fd < 0)
        return false; // nobody listens: no socket file, or one left by a copy that crashed
    // the request fits the socket's buffer at once; the first copy reads it when it can
    (void)::send(socket.fd, kRaise.constData(), static_cast<std::size_t>(kRaise.size()),
                 MSG_NOSIGNAL);
    return true;
}

bool SingleInstance::listen() {
    sockaddr_un addr;
    if (!addressOf(path_, addr))
        return true; // no way to tell other copies apart; run rather than refuse to start
    auto bindListener = [&]() -> int {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        // only this user may connect: the socket file is made without rights for others
        const mode_t mask = ::umask(077);
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        const int bindError = errno;
        ::umask(mask);
        if (bound != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            errno = bound != 0 ? bindError : errno;
            return -1;
        }
        return fd;
    };
    listener_ = bindListener();
    if (listener_ < 0) {
        if (errno != EADDRINUSE)
            return true; // as above
        // Either a copy started at the same moment, or a socket file left by a copy that crashed.
        if (askRunningCopy())
            return false;
        ::unlink(path_.constData());
        listener_ = bindListener();
        if (listener_ < 0)
            return true;
    }
    auto* notifier = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        auto pending = std::make_shared<QByteArray>();
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier, fd, pending] {
            if (readRequests(fd, *pending)) { // the other copy has gone
                notifier->setEnabled(false);
                notifier->deleteLater();
                ::close(fd);
            }
        });
    }
}

// Reads what has arrived and answers each whole request; true at the end of the connection.
bool SingleInstance::readRequests(int fd, QByteArray& pending) {
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            pending.append(buffer, static_cast<qsizetype>(n));
    }
    const bool ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end + 1);
        pending.remove(0, end + 1);
        if (line == kRaise && handler_)
            handler_();
    }
    // a request is one short line; anything longer is not one of ours
    return ended || pending.size() > 4096;
}

bool LocalSocketAnswers(const QString& name) {
    const QString path =
        name.startsWith(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name;
    const Fd socket(connectTo(QFile::encodeName(path), 1));
    return socket.fd >= 0 || errno == EAGAIN || errno == EINPROGRESS || errno == ETIMEDOUT;
}

void BringToFront(QWidget* window) {
    if (window == nullptr)
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
