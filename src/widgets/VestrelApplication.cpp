/*
 * Routes every event delivery through NotifyGuarded and keeps a run-wide termination flag with
 * per-context actions; a request runs the live actions once and then waits for modal windows to
 * close before ending the loop.
 */
#include "widgets/VestrelApplication.h"

#include "widgets/Notifier.h"

#include <QTimer>

#include <vector>

VestrelApplication::VestrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VestrelApplication::notify(QObject* receiver, QEvent* event) {
    return NotifyGuarded([&] { return QApplication::notify(receiver, event); });
}

namespace {
bool g_terminationRequested = false;

struct TerminationAction {
    QPointer<QObject> context;
    std::function<void()> action;
};
std::vector<TerminationAction>& terminationActions() {
    static std::vector<TerminationAction> actions;
    return actions;
}

void endLoopWhenNoModalWindow() {
    if (QApplication::activeModalWidget() != nullptr) {
        // Checks again every 50 ms, so exit(0) comes only after the last modal window has closed.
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
    // An action may close windows and so change the list; it runs over a copy.
    const std::vector<TerminationAction> actions = std::move(terminationActions());
    terminationActions().clear();
    for (const TerminationAction& a : actions) {
        if (a.context)
            a.action();
    }
    QTimer::singleShot(0, &endLoopWhenNoModalWindow);
}

void OnApplicationTerminationRequested(QObject* context, std::function<void()> action) {
    auto& actions = terminationActions();
    // Entries whose context is gone are dropped on each registration, so the list does not grow
    // with destroyed windows.
    std::erase_if(actions, [](const TerminationAction& a) { return a.context.isNull(); });
    actions.push_back({context, std::move(action)});
}

bool ApplicationTerminationRequested() {
    return g_terminationRequested;
}
