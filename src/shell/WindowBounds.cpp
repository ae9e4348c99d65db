/*
 * Restores, stores and clamps the main window's bounds in the Control section of the configuration
 * file. read uses the four stored integers, with -1 for a missing key, only when the rectangle
 * passes the screen check; otherwise it centres a comfortable size on the screen under the mouse.
 * write hands the four values to WriteIntegerKeys, which tries every key even after one throws and
 * then rethrows the first failure. keepOnScreen fits the size and minimum size to the screen's
 * free area, less the window frame.
 */
#include "shell/WindowBounds.h"

#include "data/IniFile.h"
#include "widgets/ScreenPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace {

// Raises the first failure once every write has been tried.
class FirstError {
public:
    template <class F> void attempt(F&& f) {
        try {
            f();
        } catch (...) {
            // Only the first exception is kept; later ones are dropped so the remaining writes
            // still run.
            if (!error_)
                error_ = std::current_exception();
        }
    }
    void rethrow() const {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
};

} // namespace

void WriteIntegerKeys(const std::function<void(const QString& key, int value)>& write,
                      std::initializer_list<std::pair<QString, int>> keys) {
    FirstError first;
    for (const auto& [key, value] : keys)
        first.attempt([&] { write(key, value); });
    first.rethrow();
}

namespace WindowBounds {

void read(QWidget& window, const QString& iniName) {
    const int top =
        IniFile::readInteger(iniName, IniFile::ControlSection, QStringLiteral("Top"), -1);
    const int left =
        IniFile::readInteger(iniName, IniFile::ControlSection, QStringLiteral("Left"), -1);
    const int width =
        IniFile::readInteger(iniName, IniFile::ControlSection, QStringLiteral("Width"), -1);
    const int height =
        IniFile::readInteger(iniName, IniFile::ControlSection, QStringLiteral("Height"), -1);
    // The screen check uses at least the minimum size, e.g. a stored width of 0 with a minimum of
    // 400 is tested as 400, while resize below gets the stored width.
    const QRect stored(left, top, std::max(width, window.minimumWidth()),
                       std::max(height, window.minimumHeight()));
    if (top != -1 && left != -1 && OnVisibleScreen(stored, ScreenGeometries())) {
        // moving marks the position as chosen, so the window manager keeps it
        window.move(left, top);
        window.resize(width, height);
        return;
    }
    // the first start, or bounds left behind by a screen that is gone: a comfortable size,
    // centred on the screen the program starts on
    const QScreen* start = QGuiApplication::screenAt(QCursor::pos());
    // No screen under the cursor: fall back to the primary screen, and with no screen at all leave
    // the window as it is.
    if (start == nullptr)
        start = QGuiApplication::primaryScreen();
    if (start == nullptr)
        return;
    const QRect bounds = ComfortableBounds(start->availableGeometry(), window.minimumSize());
    window.move(bounds.topLeft());
    window.resize(bounds.size());
}

void write(const QWidget& window, const QString& iniName) {
    WriteIntegerKeys(
        [&](const QString& key, int value) {
            IniFile::writeInteger(iniName, IniFile::ControlSection, key, value);
        },
        {{QStringLiteral("Top"), window.y()},
         {QStringLiteral("Left"), window.x()},
         {QStringLiteral("Width"), window.width()},
         {QStringLiteral("Height"), window.height()}});
}

void keepOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // The decoration's size, e.g. frame 1936x1079 around a 1920x1040 client gives 16x39; with an
    // area of 1920x1040 the room is 1904x1001, and expandedTo keeps it at least 1x1.
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    // The minimum is lowered first, since resize cannot go below the current minimum.
    window.setMinimumSize(window.minimumSize().boundedTo(room));
    // A maximized or full-screen window keeps its geometry; only its minimum is lowered.
    if (window.isMaximized() || window.isFullScreen())
        return;
    window.resize(window.size().boundedTo(room));
    window.move(MovedInside(window.frameGeometry(), area).topLeft());
}

} // namespace WindowBounds
