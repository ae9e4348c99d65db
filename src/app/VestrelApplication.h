#pragma once

#include <QApplication>

// The program's application object. An exception that escapes an event handler ends up in the
// default error report (a message box with the error's text) instead of tearing down the
// program, so a database error raised by a click is shown and the program carries on.
class VestrelApplication : public QApplication {
    Q_OBJECT
public:
    VestrelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
