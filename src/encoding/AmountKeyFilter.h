#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

// The amount boxes of the entry windows hold a plain amount: digits, at most one point and at
// most two decimals. Only an edit that would make the text something else is discarded: typed
// characters, paste and drops alike, while select-all, copy, cut, paste of an amount, the arrows,
// Home/End, Delete and Backspace keep their usual meaning. Enter is not typed; it is handed to
// `onEnter` when one is given.
class AmountKeyFilter : public QObject {
    Q_OBJECT
public:
    AmountKeyFilter(QLineEdit* box, std::function<void()> onEnter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box_;
    std::function<void()> onEnter_;
};

// Integer digits an amount may have: the amount columns are numeric(18, 2).
inline constexpr int AmountIntegerDigits = 16;

// An amount is sent to the server as the typed text; it must be a plain decimal number in the
// server's syntax that the amount columns hold exactly: digits with at most one point, at least
// one digit, at most two decimals and at most AmountIntegerDigits digits before the point.
bool IsAmountText(const QString& text);

// Tells the user why `text` cannot be saved as an amount and returns false; returns true for an
// amount. Nothing is written before this check.
bool AcceptAmountText(const QString& text);
