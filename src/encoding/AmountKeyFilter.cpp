/*
 * Restricts an amount line edit to amount-shaped text and checks a finished amount before it is
 * saved. The filter, owned by the box, installs a regular-expression validator that refuses any
 * edit leaving a non-matching text. It also catches Enter and calls the given callback instead.
 * partsOf counts digits, points and decimals in one pass; IsAmountText judges those counts, and
 * AcceptAmountText turns a failed judgment into a warning.
 */
#include "encoding/AmountKeyFilter.h"

#include "widgets/Notifier.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

AmountKeyFilter::AmountKeyFilter(QLineEdit* box, std::function<void()> onEnter)
    : QObject(box), box_(box), onEnter_(std::move(onEnter)) {
    // Every edit, typed or pasted, must leave a text that is an amount or on its way to one.
    static const QRegularExpression partialAmount(QStringLiteral("[0-9]*(\\.[0-9]{0,2})?"));
    // The validator is parented to the box. Its pattern also matches "" and ".", which
    // IsAmountText rejects for having no digit.
    box->setValidator(new QRegularExpressionValidator(partialAmount, box));
    box->installEventFilter(this);
}

bool AmountKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (onEnter_)
                onEnter_();
            // Enter is consumed even without a callback, so the box never receives it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {

struct AmountParts {
    int integerDigits = 0; // without leading zeros
    int decimals = 0;
    int digits = 0;
    int points = 0;
    bool otherCharacters = false;
};

AmountParts partsOf(const QString& text) {
    AmountParts p;
    // leading stays true until the first non-zero integer digit. "000120" counts 3 integer digits,
    // and "0.5" counts none, with 2 digits and 1 decimal.
    bool leading = true;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            ++p.digits;
            if (p.points > 0) {
                ++p.decimals;
            } else if (!(leading && c == u'0')) {
                leading = false;
                ++p.integerDigits;
            }
        } else if (c == u'.') {
            ++p.points;
        } else {
            p.otherCharacters = true;
        }
    }
    return p;
}

} // namespace

bool IsAmountText(const QString& text) {
    const AmountParts p = partsOf(text);
    // With AmountIntegerDigits at 16, "9999999999999999.99" passes and a 17th integer digit fails;
    // leading zeros never count.
    return !p.otherCharacters && p.digits > 0 && p.points <= 1 && p.decimals <= 2 &&
           p.integerDigits <= AmountIntegerDigits;
}

bool AcceptAmountText(const QString& text) {
    if (IsAmountText(text))
        return true;
    const AmountParts p = partsOf(text);
    QString why;
    if (text.isEmpty()) {
        why = QCoreApplication::translate("AmountKeyFilter", "Type the amount first.");
    } else if (!p.otherCharacters && p.digits > 0 && p.points <= 1 && p.decimals <= 2) {
        why = QCoreApplication::translate(
                  "AmountKeyFilter",
                  "\"%1\" is more than an amount can be. The largest amount that can be stored "
                  "is 9,999,999,999,999,999.99.")
                  .arg(text);
    } else {
        why = QCoreApplication::translate("AmountKeyFilter",
                                          "\"%1\" is not an amount. Type the amount in digits, "
                                          "with at most one decimal point and two decimals (for "
                                          "example 1500 or 1500.50).")
                  .arg(text);
    }
    Notifier::warning(why);
    return false;
}
