/*
 * Builds the scaling pop-up: two mode entries and a pixels-per-inch track bar. It turns clicks,
 * drags and keys on them into one scaleChosen signal that the owning window acts on.
 * ScalingTrackBar turns its own input into valueChosen (on release, a channel click, Enter or a
 * pause after keys) and draws the standard marks under its channel. TPopupScalings snaps drag
 * positions through Snapped, keeps the custom entry's caption on the thumb's value, and closes
 * itself before it announces a track-bar choice. Each time it shows, FormShow reloads the track
 * bar, the caption and both radio marks from Scaling and the skin manager's scale mode, so a
 * change made elsewhere shows up here.
 */
#include "appearance/PopupScalings.h"

#include "appearance/IconFont.h"
#include "appearance/Scaling.h"
#include "appearance/SkinManager.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QString kCustomCaption = QStringLiteral("Custom PixelsPerInch value");

// Makes one flat, full-width entry row of fixed height, with its text left-aligned beside the icon
// that MakeSelected sets later; the parent widget takes ownership of the button.
QToolButton* entry(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFixedHeight(29);
    b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 8px; }"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

ScalingTrackBar::ScalingTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), keyPause_(new QTimer(this)) {
    setObjectName(QStringLiteral("sTrackBar1"));
    // A page step of 24 moves PageUp from the default 96 to 120 and then 144, two of the marked
    // values.
    setRange(72, 288);
    setPageStep(24);
    setValue(96);
    setTickPosition(QSlider::NoTicks);
    // the channel, the marks and their numbers under them
    setMinimumHeight(60);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Pixels per inch"));
    // Single shot and restarted by each key that moves the value, so a run of arrow presses yields
    // one valueChosen 700 ms after the last press, not one per press.
    keyPause_->setSingleShot(true);
    keyPause_->setInterval(KeyPauseMs);
    connect(keyPause_, &QTimer::timeout, this, [this] { emit valueChosen(value()); });
    // While dragging, only the tip follows the thumb; the value is applied when the thumb is let
    // go.
    connect(this, &QSlider::sliderMoved, this, [this] { showValueTip(); });
    connect(this, &QSlider::sliderReleased, this, [this] { emit valueChosen(value()); });
}

// Shows the thumb's current position as a tooltip at the top centre of the handle, mapped to
// global coordinates; setToolTip leaves the same number as the hover tip.
void ScalingTrackBar::showValueTip() {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const QString text = QString::number(sliderPosition());
    setToolTip(text);
    QToolTip::showText(mapToGlobal(QPoint(handle.center().x(), handle.top())), text, this);
}

void ScalingTrackBar::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (event->button() != Qt::LeftButton || handle.contains(event->position().toPoint())) {
        QSlider::mousePressEvent(event); // the thumb: dragged, and applied when let go
        return;
    }
    // a click on the channel takes the value under the mouse at once
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const int span = groove.width() - handle.width();
    // Example: a groove 300 wide at left 0 with a handle 20 wide gives a span of 280; a click at x
    // 150 gives 140, which maps to 72 + 216 × 140 / 280 = 180, too far from any mark to snap.
    // Clicks past either end clamp to 72 or 288.
    const int x = int(event->position().x()) - groove.left() - handle.width() / 2;
    // a click beside a mark takes the mark's value, as dragging does
    setValue(Snapped(
        QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x, 0, span), span)));
    event->accept();
    emit valueChosen(value());
}

void ScalingTrackBar::keyPressEvent(QKeyEvent* event) {
    // Enter or Return applies at once and stops a pending pause, so the same value is not emitted
    // a second time when the timer would have fired.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        keyPause_->stop();
        emit valueChosen(value());
        return;
    }
    // Only a key that actually moves the value arms the pause; Left at the minimum 72 changes
    // nothing and starts no timer.
    const int before = value();
    QSlider::keyPressEvent(event);
    if (value() != before)
        keyPause_->start(); // applied once the keys rest
}

// Integer arithmetic: a channel 200 wide at left 10 with value 96 on 72..288 gives 200 × 24 / 219
// = 21, plus 10 plus 3, so x is 34.
int ScalingTrackBar::ArrowX(int channelWidth, int channelLeft, int value, int minimum,
                            int maximum) {
    return channelWidth * (value - minimum) / (maximum - minimum + 3) + channelLeft + 3;
}

// Standards are tried in order and lie at least 24 apart, so at most one is within 2. Example: 118
// and 122 become 120, while 123 stays 123; 120 itself has an offset of 0 and falls through
// unchanged.
int ScalingTrackBar::Snapped(int position) {
    for (const int standard : ArrowArray) {
        const int off = std::abs(standard - position);
        if (off == 1 || off == 2)
            return standard;
    }
    return position;
}

// Paints over the base slider: for each standard value, an upward triangle whose tip sits
// scaled(2) below the groove and is 2 × scaled(4) high, with its number centred under it in a box
// twice the text's width.
void ScalingTrackBar::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect channel =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const int arrow = Scaling::scaled(4);
    const int spacing = Scaling::scaled(2);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    for (const int v : ArrowArray) {
        const int x = ArrowX(channel.width(), channel.left(), v, minimum(), maximum());
        const int top = channel.bottom() + spacing;
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon{QPoint(x, top), QPoint(x + arrow, top + 2 * arrow),
                               QPoint(x - arrow, top + 2 * arrow)});
        // each mark carries its number
        p.setPen(palette().color(QPalette::WindowText));
        const QString number = QString::number(v);
        const int w = metrics.horizontalAdvance(number);
        p.drawText(QRect(x - w, top + 2 * arrow + spacing, 2 * w, metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, number);
    }
}

// The Popup flag makes Qt close the frame when the user clicks outside it.
TPopupScalings::TPopupScalings(QWidget* owner, const SkinManager* skins)
    : QFrame(owner, Qt::Popup), skins_(skins) {
    setObjectName(QStringLiteral("PopupScalings"));
    setFrameShape(QFrame::StyledPanel);
    setLineWidth(3);
    // designed at 96 pixels per inch; the scaling brings it to the scale in effect when it shows
    setFixedSize(317, 135);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 3, 3, 3);
    column->setSpacing(0);
    sSpeedButton1 = entry(QStringLiteral("sSpeedButton1"), QStringLiteral("Auto scaling"), this);
    sBevel1 = new QFrame(this);
    sBevel1->setObjectName(QStringLiteral("sBevel1"));
    sBevel1->setFrameShape(QFrame::HLine);
    sBevel1->setFrameShadow(QFrame::Sunken);
    sSpeedButton2 = entry(QStringLiteral("sSpeedButton2"), kCustomCaption, this);
    sTrackBar1 = new ScalingTrackBar(this);
    column->addWidget(sSpeedButton1);
    column->addWidget(sBevel1);
    column->addWidget(sSpeedButton2);
    column->addWidget(sTrackBar1);
    // Automatic mode is marked until FormShow reads the real mode when the pop-up first shows.
    MakeSelected(sSpeedButton1, true);
    MakeSelected(sSpeedButton2, false);

    connect(sSpeedButton1, &QToolButton::clicked, this, &TPopupScalings::sSpeedButton1Click);
    connect(sSpeedButton2, &QToolButton::clicked, this, &TPopupScalings::sSpeedButton2Click);
    // Two paths from the track bar: sliderMoved during a drag only snaps the thumb and updates the
    // caption, while valueChosen applies the value.
    connect(sTrackBar1, &QSlider::sliderMoved, this, &TPopupScalings::sTrackBar1Change);
    connect(sTrackBar1, &ScalingTrackBar::valueChosen, this, &TPopupScalings::sTrackBar1Changed);
}

void TPopupScalings::MakeSelected(QToolButton* button, bool selected) {
    QFont font = button->font();
    font.setBold(selected);
    button->setFont(font);
    // the two scale modes are one choice: a filled radio mark for the mode in effect
    button->setIcon(
        IconFont::icon(selected ? 0xF192 : 0xF10C, 14, palette().color(QPalette::WindowText)));
}

// Hides the pop-up; when animation is not allowed, pending events are handled before returning, so
// the caller goes on with the pop-up already settled.
void TPopupScalings::ClosePopup(bool animationAllowed) {
    close();
    if (!animationAllowed)
        QCoreApplication::processEvents();
}

void TPopupScalings::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    FormShow();
}

void TPopupScalings::FormShow() {
    // setValue emits neither sliderMoved nor valueChosen, so showing the pop-up never announces a
    // choice.
    sTrackBar1->setValue(Scaling::pixelsPerInch());
    sSpeedButton2->setText(kCustomCaption + QStringLiteral(": ") +
                           QString::number(Scaling::pixelsPerInch()));
    // the marks show the scale mode in effect, however it was chosen
    const bool custom = skins_->scaleMode == SkinManager::ScaleMode::CustomPpi;
    MakeSelected(sSpeedButton1, !custom);
    MakeSelected(sSpeedButton2, custom);
}

// The pop-up closes before scaleChosen, so the receiver rescales with it gone; 0 carries no value
// in automatic mode.
void TPopupScalings::sSpeedButton1Click() {
    ClosePopup(false);
    emit scaleChosen(false, 0);
    MakeSelected(sSpeedButton1, true);
    MakeSelected(sSpeedButton2, false);
}

// Leaves the pop-up open and announces the current pixels per inch as the custom value, which
// switches the mode without changing the scale; the track bar is reset to that value first.
void TPopupScalings::sSpeedButton2Click() {
    sTrackBar1->setValue(Scaling::pixelsPerInch());
    emit scaleChosen(true, sTrackBar1->value());
    MakeSelected(sSpeedButton2, true);
    MakeSelected(sSpeedButton1, false);
}

void TPopupScalings::sTrackBar1Change(int position) {
    // Moves while hidden are ignored. A drag landing 1 or 2 from a standard value is pulled onto
    // it: position 146 becomes 144 for both the slider position and the value.
    if (!isVisible())
        return;
    const int snapped = ScalingTrackBar::Snapped(position);
    if (snapped != position) {
        sTrackBar1->setSliderPosition(snapped);
        sTrackBar1->setValue(snapped);
    }
    // the value the thumb is on, while it is dragged
    sSpeedButton2->setText(kCustomCaption + QStringLiteral(": ") +
                           QString::number(sTrackBar1->sliderPosition()));
}

void TPopupScalings::sTrackBar1Changed() {
    // Reads the value from the track bar, not from the signal's argument. The pop-up closes first;
    // when the mode was automatic, pending events run once more before the marks and caption
    // switch to custom and scaleChosen(true, position) is emitted.
    ClosePopup(false);
    const int position = sTrackBar1->value();
    if (skins_->scaleMode != SkinManager::ScaleMode::CustomPpi)
        QCoreApplication::processEvents();
    MakeSelected(sSpeedButton2, true);
    MakeSelected(sSpeedButton1, false);
    sSpeedButton2->setText(kCustomCaption + QStringLiteral(": ") + QString::number(position));
    emit scaleChosen(true, position);
}
