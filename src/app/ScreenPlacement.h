#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where the main window opens.

// A comfortable size on a screen's available area: most of it, but not a whole large monitor,
// and never below the window's minimum; centred on the area.
QRect ComfortableBounds(const QRect& available, const QSize& minimum);

// Whether a window with these bounds can be reached: a good piece of its title strip lies on one
// of the screens.
bool OnVisibleScreen(const QRect& bounds, const QList<QRect>& screens);

// The geometry of every screen now attached.
QList<QRect> ScreenGeometries();
