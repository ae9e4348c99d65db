#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QWidget;

// One running copy per desktop. The first copy listens on a local socket named after the key;
// a later copy with the same key finds it, asks it to bring its window to the front, and is
// told to end.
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
    bool askRunningCopy();
    bool listen();
    void acceptConnection();

    QString serverName_;
    QLocalServer* server_ = nullptr;
    bool primary_ = false;
    std::function<void()> handler_;
};

// Restores a minimised window and brings it to the front.
void BringToFront(QWidget* window);
