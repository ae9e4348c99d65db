#pragma once

#include <QFrame>
#include <QSlider>

#include <array>

class QKeyEvent;
class QMouseEvent;
class QTimer;
class QToolButton;
class SkinManager;

// The track bar of the scaling pop-up: 72 to 288 pixels per inch, with arrow marks and their
// numbers under its channel at the standard values. A value is chosen by letting go of the
// thumb, by a click on the channel (the value under the mouse, snapping as a drag does), or with
// the keyboard (Enter, or a short pause after the last key); while the thumb is dragged its value
// shows above it.
class ScalingTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit ScalingTrackBar(QWidget* parent = nullptr);

    static constexpr std::array<int, 4> ArrowArray{96, 120, 144, 192};
    // Where the mark of `value` goes on a channel of this width and left edge.
    static int ArrowX(int channelWidth, int channelLeft, int value, int minimum, int maximum);
    // A position within 2 (but not 0) of a standard value moves onto it.
    static int Snapped(int position);
    // How long the keyboard's last change waits before it is applied.
    static constexpr int KeyPauseMs = 700;

signals:
    void valueChosen(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showValueTip();
    QTimer* keyPause_;
};

// The "Change DPI" drop-down: automatic scaling, or a custom pixels-per-inch value picked on the
// track bar. It shows the scale mode of `skins` and says what was chosen; the window that owns it
// applies the choice.
class TPopupScalings : public QFrame {
    Q_OBJECT
public:
    TPopupScalings(QWidget* owner, const SkinManager* skins);

    QToolButton* sSpeedButton1 = nullptr; // "Auto scaling"
    QFrame* sBevel1 = nullptr;
    QToolButton* sSpeedButton2 = nullptr; // "Custom PixelsPerInch value"
    ScalingTrackBar* sTrackBar1 = nullptr;

    // Selected: bold with a filled radio mark; not selected: regular with an empty one.
    void MakeSelected(QToolButton* button, bool selected);
    void ClosePopup(bool animationAllowed);
    void FormShow();
    void sSpeedButton1Click();
    void sSpeedButton2Click();
    // The thumb is dragged (snapping, the value shown) and a value chosen (it applies).
    void sTrackBar1Change(int position);
    void sTrackBar1Changed();

signals:
    // Automatic scaling (custom false), or the custom value `pixelsPerInch`.
    void scaleChosen(bool custom, int pixelsPerInch);

protected:
    void showEvent(QShowEvent* event) override;

private:
    const SkinManager* skins_;
};
