#pragma once

class QWidget;

// Moves a window of the accounts subsystem so that it is centred on the main window, or on the
// screen while there is no main window.
void CentreOnMainWindow(QWidget* window);
