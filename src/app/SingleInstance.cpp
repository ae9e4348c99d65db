#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

namespace {

const QByteArray kRaise = "raise\n";
constexpr int kConnectMs = 2000;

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
    serverName_ = QStringLiteral("vestrel-desk-") +
                  QString::fromLatin1(
                      QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    primary_ = !askRunningCopy() && listen();
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
    return server_ != nullptr ? server_->fullServerName() : QString();
}

bool SingleInstance::askRunningCopy() {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (server_->listen(serverName_))
        return true;
    if (server_->serverError() != QAbstractSocket::AddressInUseError)
        return true; // no way to tell other copies apart; run rather than refuse to start
    // Either a copy started at the same moment, or a socket file left by a copy that crashed.
    if (askRunningCopy()) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    QLocalServer::removeServer(serverName_);
    server_->listen(serverName_);
    return true;
}

void SingleInstance::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequest = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kRaise && handler_)
                    handler_();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest(); // the request may have arrived with the connection
    }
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
