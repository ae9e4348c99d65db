/*
 * Sets the frame's object name and an initial 809 by 502 size; each lifecycle and skin hook has an
 * empty body.
 */
#include "widgets/CustomInfoFrames.h"

TCustomInfoFrame::TCustomInfoFrame(QWidget* owner) : QFrame(owner) {
    setObjectName(QStringLiteral("CustomInfoFrame"));
    resize(809, 502);
}

void TCustomInfoFrame::AfterCreation() {}

void TCustomInfoFrame::BeforeDestruct() {}

void TCustomInfoFrame::AfterSkinChange() {}

void TCustomInfoFrame::BeforeSkinChange() {}

void TCustomInfoFrame::SkinActiveChanged() {}
