#pragma once

#include <QPoint>

#include <functional>

class QAbstractItemView;
class QModelIndex;
class QObject;

// The keyboard's part in the program's screens, so that every step can be taken without a mouse.

// Enter (or Return) on a focused button presses it, as Space does. Push buttons of dialogs do
// this already; elsewhere (frames, tool buttons) this application-wide filter does. Installed
// once where the application is put together.
void InstallEnterPressesButtons();

// Enter, Return or F2 on a list runs `open` for its current row, as a click on the row does.
void OpenRowOnEnter(QAbstractItemView* view, std::function<void(const QModelIndex&)> open);

// Where a pop-up for `index` of `view` opens: at the mouse when the row was clicked, below the
// row's cell when it was chosen with the keyboard (the mouse may be anywhere then).
QPoint PopupPlaceFor(const QAbstractItemView* view, const QModelIndex& index);
