#include "shell/Vestrel_app.h"

#include "appearance/PopupScalings.h"
#include "appearance/Scaling.h"
#include "appearance/SkinManager.h"
#include "shell/WindowBounds.h"
#include "widgets/ScreenPlacement.h"

#include <QLayout>
#include <QScreen>
#include <QToolButton>

// The main window's scaling: the "Change DPI" pop-up and the rescale of every window.

void TMainForm::sSpeedButton1Click() {
    if (PopupScalings == nullptr) {
        PopupScalings = new TPopupScalings(this, sSkinManager1);
        connect(PopupScalings, &TPopupScalings::scaleChosen, this, &TMainForm::chooseScale);
    }
    PopupScalings->move(sSpeedButton1->mapToGlobal(QPoint(0, sSpeedButton1->height())));
    PopupScalings->show();
    // Under the button, but whole on its screen: the button sits at the window's right edge,
    // so a window near the screen's right edge would cut the pop-up off.
    if (const QScreen* screen = sSpeedButton1->screen())
        PopupScalings->move(
            MovedInside(PopupScalings->frameGeometry(), screen->availableGeometry()).topLeft());
}

void TMainForm::chooseScale(bool custom, int pixelsPerInch) {
    if (!custom) {
        sSkinManager1->scaleMode = SkinManager::ScaleMode::Vcl;
        applyScaling();
        sSpeedButton1->setText(QStringLiteral("Auto PPI: ") +
                               QString::number(Scaling::pixelsPerInch()));
        return;
    }
    sSkinManager1->customPixelsPerInch = pixelsPerInch;
    sSpeedButton1->setText(QStringLiteral("Custom PPI: ") + QString::number(pixelsPerInch));
    sSkinManager1->scaleMode = SkinManager::ScaleMode::CustomPpi;
    applyScaling();
}

void TMainForm::applyScaling() {
    const int ppi = sSkinManager1->scaleMode == SkinManager::ScaleMode::CustomPpi
                        ? sSkinManager1->customPixelsPerInch
                        : Scaling::screenPixelsPerInch();
    const int before = Scaling::pixelsPerInch();
    if (ppi != before && isVisible() && !isMaximized() && !isFullScreen())
        boundsAtScale_[before] = geometry();
    Scaling::setPixelsPerInch(ppi);
    sSkinManager1->reapply();
    if (ppi != before)
        Scaling::settleAfterRescale();
    if (ppi != before) {
        const auto known = boundsAtScale_.find(ppi);
        if (known != boundsAtScale_.end() && !isMaximized() && !isFullScreen())
            setGeometry(known->second);
    }
    sPanel1->setFixedSize(
        sPanel1->layout()->sizeHint().expandedTo(QSize(Scaling::scaled(370), Scaling::scaled(25))));
    // A larger scale must not push the window past its screen: the appearance controls at its
    // top right, "Change DPI" among them (the way back), stay within reach.
    WindowBounds::keepOnScreen(*this);
    placeOverlays();
}
