#pragma once

#include <QFrame>
#include <QSlider>

#include <array>

class QToolButton;
class SkinManager;

// The track bar of the scaling pop-up: 72 to 288 pixels per inch, with arrow marks under its
// channel at the standard values.
class ScalingTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit ScalingTrackBar(QWidget* parent = nullptr);

    static constexpr std::array<int, 4> ArrowArray{96, 120, 144, 192};
    // Where the mark of `value` goes on a channel of this width and left edge.
    static int ArrowX(int channelWidth, int channelLeft, int value, int minimum, int maximum);
    // A position within 2 (but not 0) of a standard value moves onto it.
    static int Snapped(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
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

    // Selected: bold with the check mark; not selected: regular with the square.
    void MakeSelected(QToolButton* button, bool selected);
    void ClosePopup(bool animationAllowed);
    void FormShow();
    void sSpeedButton1Click();
    void sSpeedButton2Click();
    // The thumb is dragged (snapping) and let go (the value applies).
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
