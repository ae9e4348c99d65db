/*
 * Gives mouse actions keyboard routes. An application-wide filter lets Enter press a focused
 * button, and a per-view filter opens the current row on Enter, Return or F2. A helper opens a
 * pop-up at the mouse or below the chosen cell.
 */
#include "widgets/KeyboardSteps.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain or keypad Enter counts; with Ctrl, Shift or Alt held the key passes on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        // a push button of a dialog presses itself (or the dialog's default button does)
        if (const auto* push = qobject_cast<QPushButton*>(button); push && push->autoDefault())
            return false;
        // animateClick shows the press and then emits clicked. Returning true stops the key here.
        button->animateClick();
        return true;
    }
};

class OpenRowFilter : public QObject {
public:
    // The filter is parented to the view, so it is deleted with it.
    OpenRowFilter(QAbstractItemView* view, std::function<void(const QModelIndex&)> open)
        : QObject(view), view_(view), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F2)
            return false;
        const QModelIndex current = view_->currentIndex();
        // With no current row the key goes on to the view unchanged.
        if (!current.isValid())
            return false;
        open_(current);
        return true;
    }

private:
    QAbstractItemView* view_;
    std::function<void(const QModelIndex&)> open_;
};

} // namespace

void InstallEnterPressesButtons() {
    // The static pointer makes later calls return at once, so the filter is installed only once.
    static EnterPressesButtons* filter = nullptr;
    if (filter)
        return;
    filter = new EnterPressesButtons(qApp);
    qApp->installEventFilter(filter);
}

void OpenRowOnEnter(QAbstractItemView* view, std::function<void(const QModelIndex&)> open) {
    view->installEventFilter(new OpenRowFilter(view, std::move(open)));
}

QPoint PopupPlaceFor(const QAbstractItemView* view, const QModelIndex& index) {
    const QRect cell = view->visualRect(index);
    const QPoint mouse = QCursor::pos();
    const QRect onScreen(view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    // A click leaves the mouse on the row; a key leaves it wherever it was.
    const QRect row(view->viewport()->mapToGlobal(QPoint(0, cell.top())),
                    QSize(view->viewport()->width(), cell.height()));
    // The row spans the viewport's full width, so a click on any cell of it counts. Otherwise the
    // pop-up opens one pixel below the cell's bottom-left corner.
    if (row.contains(mouse))
        return mouse;
    return onScreen.bottomLeft() + QPoint(0, 1);
}
