/*
 * Centres a window's frame on the main window's frame while that is visible, otherwise on the
 * primary screen's available area. Nothing moves when neither area is known.
 */
#include "accounts/WindowPlacement.h"

#include "app/Vestrel_app.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentreOnMainWindow(QWidget* window) {
    QRect area;
    if (MainForm && MainForm->isVisible())
        area = MainForm->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    QRect frame = window->frameGeometry();
    // The frame keeps its size; only its centre moves onto the area's centre.
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}
