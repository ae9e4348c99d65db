#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

// The amount boxes of the collection entry windows take only digits, one decimal point and
// backspace; every other typed character is dropped (paste included, since its key arrives as a
// control character). Keys that type nothing (arrows, Home, Delete) keep their editing meaning.
// Enter is dropped as a character and handed to `onEnter` when one is given.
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

// An amount is sent to the server as the typed text; it must be a plain decimal number in the
// server's syntax: digits with at most one point, at least one digit.
bool IsAmountText(const QString& text);

// Tells the user why `text` cannot be saved as an amount and returns false; returns true for an
// amount. Nothing is written before this check.
bool AcceptAmountText(const QString& text);
