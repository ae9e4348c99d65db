#pragma once

#include <QObject>

class QWidget;

// Tells whoever keeps lengths of its own (a grid's column widths) that the scale has changed.
class ScaleNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// Pixels-per-inch scaling of the running program. Every window is designed at 96 pixels per
// inch; at N pixels per inch fonts, icon sizes, fixed and minimum sizes, and the positions of
// freely placed controls are N/96 of their design values. The design values are remembered on
// each widget the first time it is scaled, so scaling again (or back to 96) never drifts.
namespace Scaling {

// The factor now in effect (1.0 at 96 pixels per inch).
double factor();
int pixelsPerInch();
// Rescales every open window and remembers the factor for windows shown later.
void setPixelsPerInch(int ppi);
// The screen's own value: its logical dots per inch.
int screenPixelsPerInch();
// Brings one widget tree to the factor in effect (a new frame, a window about to be shown).
void scaleTree(QWidget* root);
// Gives every button and box of a widget tree at least the height its style needs now (see
// Scaling.cpp); run after scaling and after every change of the skin.
void fitToStyle(QWidget* root);
void fitEveryWindowToStyle();
// After a change of the scale and the skin drawn at it: every control placed by position is put
// at its design place and size at the scale again, then fitted to its style. While the skin
// changed over, a control could take the old scale's minimum height from the old sheet.
void settleAfterRescale();
// Emits changed() after every change of the pixels per inch, once every window is rescaled.
ScaleNotifier* notifier();
// A design length at the factor in effect.
int scaled(int designLength);

// Scales every window and frame as it is shown; installed once on the application.
void installOnShow();

} // namespace Scaling
