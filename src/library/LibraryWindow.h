#pragma once

class QEvent;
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

// Moves a window so that it is centred on the main window, or on the screen without one.
void CentreLibraryWindow(QWidget* window);
