#pragma once

#include "library/LibraryNames.h"

#include <QString>

class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

// Which activations of a library window count as the window's own activation: the first one,
// and each return from another window of the program (a message box it opened); a return from
// another program does not, so switching programs keeps what the user has chosen and typed.
class FormActivation {
public:
    // Sees every event of the window; true for an activation that counts.
    bool counts(const QEvent* e);

private:
    bool activated_ = false;
    bool leftForOwnWindow_ = false;
};

// The name box's style: black on white under any skin, or red while a refused name is shown.
QString LibraryBoxStyle(bool warning);

// A button of a library window at its designed place; Enter in the name box does not press it.
QPushButton* LibraryButton(const char* name, const QString& caption, const QRect& geometry,
                           QWidget* parent);

// The line under a library window's list that says why a name was refused (red, empty while
// nothing is refused).
QLabel* LibraryReasonLabel(const QRect& geometry, QWidget* parent);

// Shows a refused name (the box red, ADD greyed out, the reason on the line under the list), or
// clears all three.
void ShowRefusal(QLineEdit* box, QPushButton* add, QLabel* reason, bool on,
                 const QString& why = QString());

// Why a store refused `name`: its Reserved or Duplicate outcome in words; empty for any other.
template <class Outcome> QString RefusalText(Outcome outcome, const QString& name) {
    if (outcome == Outcome::Reserved)
        return LibraryNames::reservedText(name);
    if (outcome == Outcome::Duplicate)
        return LibraryNames::duplicateText(name);
    return QString();
}
