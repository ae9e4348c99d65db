#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// One running copy per desktop. The first copy listens on a Unix-domain socket named after the
// key; a later copy with the same key finds it, asks it to bring its window to the front, and
// is told to end. Plain socket calls and a socket notifier of the event loop: no network module
// is loaded for it.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The main window's class and caption, the user and the display: two displays of one user
    // are two desktops, each with a copy of its own.
    static QString defaultKey();

    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy, which now answers later ones; false when another copy runs and
    // has been asked to come to the front.
    bool isPrimary() const { return primary_; }

    // The socket file the first copy listens on; empty for a later copy.
    QString socketPath() const;

    // What the first copy does when a later one asks (on the main thread).
    void setActivationHandler(std::function<void()> handler) { handler_ = std::move(handler); }

private:
    bool askRunningCopy() const;
    bool listen();
    void acceptConnections();
    bool readRequests(int fd, QByteArray& pending);

    QByteArray path_;
    int listener_ = -1;
    bool primary_ = false;
    std::function<void()> handler_;
};

// True when something listens on the local socket `name` (a path, or a name in the folder for
// temporary files, as Qt's local sockets place it). A listener whose queue is full counts as
// listening.
bool LocalSocketAnswers(const QString& name);

// Restores a minimised window and brings it to the front.
void BringToFront(QWidget* window);
