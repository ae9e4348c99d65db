#pragma once

#include <QApplication>
#include <QPointer>

#include <functional>

// The program's application object. An exception that escapes an event handler ends up in the
// default error report (a message box with the error's text) instead of tearing down the
// program, so a database error raised by a click is shown and the program carries on.
class VestrelApplication : public QApplication {
    Q_OBJECT
public:
    VestrelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Asks the application to end: the event loop ends as soon as no modal window (a message box
// reporting why the program ends, say) is open any more. Unlike QCoreApplication::exit(), a
// message box shown after the request still waits for its OK.
void RequestApplicationTermination();
bool ApplicationTerminationRequested();

// Runs `action` when the end of the program is asked for, while `context` lives: a modal window
// that never closes on its own (the login) gives way there, so the end does not wait for it.
void OnApplicationTerminationRequested(QObject* context, std::function<void()> action);
