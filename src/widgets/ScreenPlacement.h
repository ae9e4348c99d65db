#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// Where the main window opens.

// A comfortable size on a screen's available area: most of it, but not a whole large monitor,
// and never below the window's minimum; centred on the area.
QRect ComfortableBounds(const QRect& available, const QSize& minimum);

// Whether a window with these bounds can be reached: a good piece of its title strip lies on one
// of the screens.
bool OnVisibleScreen(const QRect& bounds, const QList<QRect>& screens);

// The geometry of every screen now attached.
QList<QRect> ScreenGeometries();

// `bounds` moved as little as it takes to lie inside `area` (its top left corner stays on `area`
// when it is larger).
QRect MovedInside(QRect bounds, const QRect& area);

// Moves a window so that it is centred on the main window, or on the screen while there is no
// main window.
void CentreOnMainWindow(QWidget* window);
