#pragma once

#include <QObject>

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
