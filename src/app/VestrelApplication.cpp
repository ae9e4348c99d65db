/*
 * Routes every event delivery through NotifyGuarded, so an exception is reported instead of
 * leaving the loop. Ends the event loop on request once no modal window is open, checking again
 * every 50 ms; repeated requests are ignored.
 */
#include "app/VestrelApplication.h"

#include "app/Notifier.h"

#include <QTimer>

VestrelApplication::VestrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VestrelApplication::notify(QObject* receiver, QEvent* event) {
    return NotifyGuarded([&] { return QApplication::notify(receiver, event); });
}

namespace {
bool g_terminationRequested = false;

void endLoopWhenNoModalWindow() {
    if (QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(50, &endLoopWhenNoModalWindow);
        return;
    }
    QCoreApplication::exit(0);
}
} // namespace

void RequestApplicationTermination() {
    if (g_terminationRequested)
        return;
    g_terminationRequested = true;
    QTimer::singleShot(0, &endLoopWhenNoModalWindow);
}

bool ApplicationTerminationRequested() {
    return g_terminationRequested;
}
