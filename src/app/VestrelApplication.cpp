#include "app/VestrelApplication.h"

#include "app/Notifier.h"

VestrelApplication::VestrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VestrelApplication::notify(QObject* receiver, QEvent* event) {
    return NotifyGuarded([&] { return QApplication::notify(receiver, event); });
}
