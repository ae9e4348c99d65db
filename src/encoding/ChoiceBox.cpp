/*
 * Installs an event filter on a combo box that swallows every wheel event; the filter is parented
 * to the box and lives as long as it does.
 */
#include "encoding/ChoiceBox.h"

#include <QComboBox>
#include <QEvent>

namespace {

class ChoiceOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void MakeChoiceOnly(QComboBox* box) {
    box->installEventFilter(new ChoiceOnlyFilter(box));
}
