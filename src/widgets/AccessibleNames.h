#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Screen readers announce a labelled box by its label. The program's labels are often styled
// ("<b>Type : </b>"), and icon-only buttons have no text at all; both would be read out as
// markup or not at all.

// "<b>Type : </b>" -> "Type"; "&Save" -> "Save".
QString PlainAccessibleText(const QString& text);

// Gives every box under `root` that a label names the label's plain text as its accessible name,
// and every button without text its tool tip (or its action's text). Names set on purpose stay.
void ApplyAccessibleNames(QWidget* root);

// Runs ApplyAccessibleNames on every window (and every frame) as it is shown.
class AccessibleNamesOnShow : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs AccessibleNamesOnShow on the application, once.
void InstallAccessibleNames();
