#include "encoding/AmountPopup.h"

#include "encoding/AmountKeyFilter.h"

#include "app/Scaling.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>

AmountPopup::AmountPopup(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {}

void AmountPopup::dropBorder(int lowerBy) {
    if (!hasBorder_)
        return;
    hasBorder_ = false;
    // the border's width and the caption's height, as designed at 96 pixels per inch
    const QSize size(width() - Scaling::scaled(4), height() - Scaling::scaled(lowerBy));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    resize(size);
}

void AmountPopup::popupAt(const QPoint& pos) {
    if (QWidget* other = QApplication::activePopupWidget(); other && other != this)
        other->close();
    if (!(windowFlags() & Qt::Popup) && !hasBorder_)
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    move(pos);
    show();
    activateWindow();
    if (box_)
        box_->setFocus();
}

AmountPopup::Held AmountPopup::hold(const QString& typed) const {
    return {amount_op, typed, pos()};
}

void AmountPopup::giveBack(const Held& held) {
    amount_op = held.stored;
    if (!isVisible()) {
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
    typedBack_ = QString();
    return text;
}

void AmountPopup::FormClose() {
    amount_op.clear();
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
    if (!event->spontaneous())
        FormShow();
}

void AmountPopup::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

bool AmountPopup::save() {
    const QString amount = box_->text();
    if (amount.isEmpty())
        return true;
    if (!IsAmountText(amount)) {
        const Held held = hold(amount);
        AcceptAmountText(amount);
        giveBack(held);
        return false;
    }
    store(amount);
    close();
    return true;
}

void AmountPopup::saveOnEnter() {
    if (save())
        close();
}
