#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

class QApplication;

// Draws every window of the program: the Fusion style, a palette, a font and a style sheet per
// skin, applied to the whole application so that a change restyles every open window at once.
// Four skins are built in; external skins are style-sheet files in the skin directory, one
// ".qss" file per skin (named by the file's name without ".qss") or a folder holding one (named
// by the folder). With skins off the program has the plain Fusion look of the platform.
class SkinManager : public QObject {
    Q_OBJECT
public:
    explicit SkinManager(QObject* parent = nullptr);

    static QStringList embeddedSkins();
    static QString defaultSkin() { return embeddedSkins().front(); }

    QString skinDirectory() const { return skinDirectory_; }
    void setSkinDirectory(const QString& directory) { skinDirectory_ = directory; }
    // The names of the skins found in the skin directory, sorted; none when it does not exist.
    QStringList externalSkins() const;

    QString skinName() const { return skinName_; }
    // Changes the skin: beforeChange, the new look on every window, afterChange. A name that
    // names no skin is kept as given; the windows then have the program's base look.
    void setSkinName(const QString& name);
    // The skin settings of a start, in one change.
    void configure(const QString& name, bool active);
    bool active() const { return active_; }
    void setActive(bool active);
    // Whether a skin is drawn now: skins on and the name found.
    bool skinInEffect() const;
    // Draws the skin in effect again, at the scaling now in effect; no change events.
    void reapply();

    // Colour adjustments of the skin in effect; a skin change starts from 0.
    int hueOffset = 0;
    int saturation = 0;
    int brightness = 0;

    // Scaling: VCL (the screen's own pixels per inch) or a custom value; not stored.
    enum class ScaleMode { Vcl, CustomPpi };
    ScaleMode scaleMode = ScaleMode::Vcl;
    int customPixelsPerInch = 96;

    // The style sheet of an external skin, or empty when there is none of that name.
    QString externalStyleSheet(const QString& name) const;

signals:
    void beforeChange();
    void afterChange();

private:
    void change(const std::function<void()>& step);
    void apply();
    void applyLook();

    QString skinDirectory_;
    QString skinName_;
    bool active_ = true;
};
