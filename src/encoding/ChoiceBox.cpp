#include "encoding/ChoiceBox.h"

#include <QComboBox>
#include <QKeyEvent>

namespace {

class ChoiceOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            return !text.isEmpty() && text.front().isPrint() && key->key() != Qt::Key_Space &&
                   !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        }
        if (event->type() == QEvent::Wheel)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void MakeChoiceOnly(QComboBox* box) {
    box->installEventFilter(new ChoiceOnlyFilter(box));
}
