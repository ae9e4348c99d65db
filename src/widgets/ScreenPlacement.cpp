/*
 * Places windows. ComfortableBounds sizes a window and centres it on a screen area,
 * OnVisibleScreen and MovedInside check and correct bounds against screen rectangles such as those
 * from ScreenGeometries, and CentreOnMainWindow moves a window over MainForm or the primary
 * screen.
 */
#include "widgets/ScreenPlacement.h"

#include "widgets/Shell.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect ComfortableBounds(const QRect& available, const QSize& minimum) {
    const QSize largest(1400, 900);
    // Takes 85% of each side, capped at 1400x900 and raised to the minimum: 1920x1080 gives
    // 1632x918, which becomes 1400x900.
    QSize size(available.width() * 85 / 100, available.height() * 85 / 100);
    size = size.boundedTo(largest).expandedTo(minimum);
    QRect bounds(QPoint(0, 0), size);
    bounds.moveCenter(available.center());
    // a screen smaller than the minimum keeps the window's top left corner on it
    bounds.moveLeft(std::max(bounds.left(), available.left()));
    bounds.moveTop(std::max(bounds.top(), available.top()));
    return bounds;
}

bool OnVisibleScreen(const QRect& bounds, const QList<QRect>& screens) {
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return false;
    const QRect titleStrip(bounds.left(), bounds.top(), bounds.width(), 30);
    // A narrow window needs its full width on one screen and a wider one needs 100 pixels, and the
    // overlap must cover at least 10 of the strip's 30 rows.
    const int enough = std::min(100, bounds.width());
    return std::any_of(screens.begin(), screens.end(), [&](const QRect& screen) {
        const QRect seen = screen.intersected(titleStrip);
        return seen.width() >= enough && seen.height() >= 10;
    });
}

QList<QRect> ScreenGeometries() {
    QList<QRect> geometries;
    for (const QScreen* screen : QGuiApplication::screens())
        geometries.append(screen->availableGeometry());
    return geometries;
}

QRect MovedInside(QRect bounds, const QRect& area) {
    // Right and bottom are clamped before left and top, so a window larger than area keeps its top
    // left corner on it.
    bounds.moveRight(std::min(bounds.right(), area.right()));
    bounds.moveBottom(std::min(bounds.bottom(), area.bottom()));
    bounds.moveLeft(std::max(bounds.left(), area.left()));
    bounds.moveTop(std::max(bounds.top(), area.top()));
    return bounds;
}

void CentreOnMainWindow(QWidget* window) {
    QRect area;
    if (MainForm && MainForm->mainWindow()->isVisible())
        area = MainForm->mainWindow()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}
