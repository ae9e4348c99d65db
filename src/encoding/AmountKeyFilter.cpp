#include "encoding/AmountKeyFilter.h"

#include "app/Notifier.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

AmountKeyFilter::AmountKeyFilter(QLineEdit* box, std::function<void()> onEnter)
    : QObject(box), box_(box), onEnter_(std::move(onEnter)) {
    box->installEventFilter(this);
    // The context menu's Paste would bypass the filter.
    box->setContextMenuPolicy(Qt::NoContextMenu);
}

bool AmountKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_ || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onEnter_)
            onEnter_();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return false;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    if (text.size() != 1)
        return true;
    const QChar c = text.front();
    if (c >= u'0' && c <= u'9')
        return false;
    if (c == u'.')
        return box_->text().contains(u'.');
    return true;
}

bool IsAmountText(const QString& text) {
    int digits = 0;
    int points = 0;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

bool AcceptAmountText(const QString& text) {
    if (IsAmountText(text))
        return true;
    Notifier::warning(
        text.isEmpty()
            ? QCoreApplication::translate("AmountKeyFilter", "Type the amount first.")
            : QCoreApplication::translate("AmountKeyFilter",
                                          "\"%1\" is not an amount. Type the amount in digits, "
                                          "with at most one decimal point (for example 1500 or "
                                          "1500.50).")
                  .arg(text));
    return false;
}
