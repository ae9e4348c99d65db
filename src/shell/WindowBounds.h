#pragma once

#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QWidget;

// Where the main window sits: its bounds in [Control] of the configuration file, and its place on
// its screen after a change of the scale.
namespace WindowBounds {

// The stored Top, Left, Width and Height, when they fall on a screen there is; otherwise a
// comfortable size centred on the screen under the mouse.
void read(QWidget& window, const QString& iniName);
// Stores the window's bounds; every key is tried, the first failure is raised.
void write(const QWidget& window, const QString& iniName);
// Shrinks the window (and its minimum size) to its screen's free area and moves it wholly onto it.
void keepOnScreen(QWidget& window);

} // namespace WindowBounds

// Tries every write in order even when one fails, then raises the first failure.
void WriteIntegerKeys(const std::function<void(const QString& key, int value)>& write,
                      std::initializer_list<std::pair<QString, int>> keys);
