/*
 * Implements the shared behaviour of the amount pop-ups and the wording of their failure messages.
 * A window starts with a border; dropBorder makes it a frameless Qt::Popup, and popupAt places it
 * on screen, records who had the focus and focuses the amount box. save() and askAndRemove() may
 * show a message box, which closes the pop-up. They therefore snapshot the stored amount, typed
 * text and position with hold() first, and restore them with giveBack(), which reopens the window
 * where it was. closeEvent empties amount_op and returns the focus once the close is done.
 */
#include "encoding/AmountPopup.h"

#include "encoding/AmountKeyFilter.h"
#include "encoding/CollectionStore.h"
#include "encoding/EntryMonths.h"

#include "appearance/Scaling.h"
#include "data/AmountFormat.h"
#include "data/DbError.h"
#include "widgets/Notifier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

QString SaveFailureText(const DbError& error, const QString& what) {
    const std::string& state = error.sqlState();
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("AmountPopup", text);
    };
    // Checked first: for a commit whose outcome is unknown, the error's own text is shown instead
    // of any "nothing was saved" message below.
    if (error.kind() == DbError::Kind::CommitUnknown)
        return QString::fromUtf8(error.what());
    if (error.connectionLost())
        return tr("The connection to the database was lost, so nothing was saved. Check the "
                  "network and save again; the amount you typed is still in the box.");
    if (state == "VD001")
        return tr("This month is closed for changes. Nothing was saved.");
    // 23503 is the server's foreign-key violation and is treated like EntryGoneState.
    if (state == EntryGoneState || state == "23503")
        return tr("\"%1\" is no longer in the list: it was removed or renamed meanwhile. Nothing "
                  "was saved. Load the list again to see it as it is now.")
            .arg(what);
    if (state == "22003")
        return tr("This amount is too large: with it, the month's total would be more than the "
                  "largest amount that can be stored (9,999,999,999,999,999.99). Nothing was "
                  "saved.");
    // 55P03 (lock not available) and 57014 (query canceled) both read as a wait that ran out.
    if (state == "55P03" || state == "57014")
        return TimedOutText;
    if (state == "42501")
        return NotAllowedText;
    // Any other code is named for the administrator; an empty SQLSTATE is shown as "unknown".
    return tr("The amount could not be saved; nothing was changed. If this happens again, tell "
              "the administrator the code %1.")
        .arg(QString::fromStdString(state.empty() ? std::string("unknown") : state));
}

QString RemoveQuestionText(const QString& what, const QString& amount, const QString& when) {
    return QCoreApplication::translate("AmountPopup", "Remove the amount of %1 (%2) for %3?")
        .arg(what, AmountFormat::format(amount), when);
}

AmountPopup::AmountPopup(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {}

void AmountPopup::dropBorder(int lowerBy) {
    // Runs only once, so the size is reduced only the first time.
    if (!hasBorder_)
        return;
    hasBorder_ = false;
    // the border's width and the caption's height, as designed at 96 pixels per inch
    const QSize size(width() - Scaling::scaled(4), height() - Scaling::scaled(lowerBy));
    // The size is taken from the bordered window before the flags change. setWindowFlags hides the
    // window, and popupAt shows it again.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    resize(size);
}

void AmountPopup::popupAt(const QPoint& pos) {
    // Only one Qt pop-up can be open at a time, so another one is closed before this one appears.
    if (QWidget* other = QApplication::activePopupWidget(); other && other != this)
        other->close();
    // Restores the pop-up flags when the border is gone but the flags are no longer a pop-up's; a
    // window that still has its border is shown unchanged.
    if (!(windowFlags() & Qt::Popup) && !hasBorder_)
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    if (!isVisible()) {
        QWidget* focused = QApplication::focusWidget();
        // Recorded only while the window is hidden. A widget inside this window is never taken as
        // the one to return to.
        returnFocus_ = focused && focused->window() != this ? focused : nullptr;
    }
    // Kept whole on the screen the mouse is on: moved left or up where it would reach past an
    // edge.
    QPoint at = pos;
    if (const QScreen* screen = QGuiApplication::screenAt(pos)) {
        const QRect room = screen->availableGeometry();
        // Example: a screen 1920 pixels wide starting at 0, a window 300 wide and pos.x 1800. The
        // upper bound is 1920 - 300 = 1620, so x becomes 1620. qMax keeps the bound from falling
        // below the left edge when the window is wider than the screen.
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - width())));
        at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() + 1 - height())));
    }
    move(at);
    show();
    activateWindow();
    if (box_)
        box_->setFocus();
}

AmountPopup::Held AmountPopup::hold(const QString& typed) const {
    // stored is amount_op, which the close caused by a message box empties; at is the window's
    // current top left corner.
    return {amount_op, typed, pos()};
}

void AmountPopup::giveBack(const Held& held) {
    // amount_op is restored before popupAt shows the window, so FormShow, run from showEvent, sees
    // it again.
    amount_op = held.stored;
    if (!isVisible()) {
        // A hidden window gets the typed text through typedBack_, read by textToShow() during
        // FormShow; a visible window has its box filled directly.
        typedBack_ = held.typed;
        popupAt(held.at);
    } else if (box_) {
        box_->setText(held.typed);
        activateWindow();
        box_->setFocus();
    }
}

QString AmountPopup::textToShow() {
    const QString text = typedBack_.isNull() ? amount_op : typedBack_;
    // Cleared after one read, so later shows start from amount_op again.
    typedBack_ = QString();
    return text;
}

void AmountPopup::FormClose() {
    amount_op.clear();
}

void AmountPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AmountPopup::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Without its window border the pop-up draws a hairline edge of its own, so it stands apart
    // from the grid it pops up over.
    if (!hasBorder_) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void AmountPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system; only a show made by the program refills
    // the window.
    if (!event->spontaneous())
        FormShow();
}

void AmountPopup::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
    // Back to the list the clerk came from, to go on with the keyboard.
    // Once the pop-up is gone, and unless a message box or another pop-up has taken over (which
    // keeps the activation).
    QTimer::singleShot(0, this, [back = returnFocus_] {
        // Runs from the event loop after the close has finished. returnFocus_ is a QPointer
        // captured by value, so a widget deleted meanwhile reads as null and nothing happens.
        if (!back || !back->isVisible() || QApplication::activeModalWidget() ||
            QApplication::activePopupWidget())
            return;
        back->activateWindow();
        back->setFocus(Qt::PopupFocusReason);
    });
}

bool AmountPopup::save() {
    const QString amount = box_->text();
    // Nothing typed counts as success, with nothing stored.
    if (amount.isEmpty())
        return true;
    if (!IsAmountText(amount)) {
        // Held before the warning, because the warning's message box closes the pop-up and
        // FormClose empties amount_op.
        const Held held = hold(amount);
        AcceptAmountText(amount);
        giveBack(held);
        return false;
    }
    try {
        store(amount);
    } catch (const DbError& error) {
        const Held held = hold(amount);
        Notifier::warning(SaveFailureText(error, entryName()));
        giveBack(held);
        return false;
    }
    close();
    return true;
}

void AmountPopup::askAndRemove(const QString& what, const QString& when,
                               const std::function<void()>& remove) {
    // The held stored amount is named in the question, and the typed text is kept to be put back
    // afterwards.
    const Held held = hold(box_->text());
    if (Notifier::ask(RemoveQuestionText(what, held.stored, when))) {
        try {
            remove();
            close();
            return;
        } catch (const DbError& error) {
            Notifier::warning(SaveFailureText(error, entryName()));
        }
    }
    // The question took the activation; the clerk gets the window back as it was.
    giveBack(held);
}

void AmountPopup::saveOnEnter() {
    // save() also returns true for an empty box, so Enter on an empty box closes the window.
    if (save())
        close();
}
