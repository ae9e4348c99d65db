/*
 * Gives the library windows their shared pieces: the activation rule, the name box's style, their
 * buttons, the reason line and the refusal display. A window feeds every event to
 * FormActivation::counts and reruns its own activation step when it returns true; ShowRefusal sets
 * the box, the button and the label together, so a disabled button always comes with the red box
 * and a reason.
 */
#include "library/LibraryWindow.h"

#include "widgets/Shell.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

bool FormActivation::counts(const QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowDeactivate:
        // The application's active window has already changed: to one of ours, or to none.
        leftForOwnWindow_ = QApplication::activeWindow() != nullptr;
        return false;
    case QEvent::WindowActivate: {
        const bool first = !activated_;
        activated_ = true;
        const bool back = leftForOwnWindow_;
        leftForOwnWindow_ = false;
        // The first activation always counts; after that, only a return from a window of this
        // program does, so coming back from another application leaves the window's state alone.
        return first || back;
    }
    default:
        return false;
    }
}

QString LibraryBoxStyle(bool warning) {
    return QStringLiteral("QLineEdit { background-color: white; color: %1; }")
        .arg(warning ? QStringLiteral("#ff0000") : QStringLiteral("black"));
}

QPushButton* LibraryButton(const char* name, const QString& caption, const QRect& geometry,
                           QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    // Without this the button would become the default while focused, and Enter in the name box
    // would press it.
    b->setAutoDefault(false);
    return b;
}

QLabel* LibraryReasonLabel(const QRect& geometry, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("ReasonLabel"));
    l->setGeometry(geometry);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
    return l;
}

void ShowRefusal(QLineEdit* box, QPushButton* add, QLabel* reason, bool on, const QString& why) {
    box->setStyleSheet(LibraryBoxStyle(on));
    // The button's enabled state is how a window tells that a warning is showing.
    add->setEnabled(!on);
    reason->setText(on ? why : QString());
}
