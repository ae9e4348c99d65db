#pragma once

#include "widgets/CustomInfoFrames.h"

#include <QString>

#include <functional>
#include <type_traits>

class QObject;
class QToolButton;
class QWidget;
class TDataCon;

// What the windows and frames of the features may ask of the main window, which the program's
// shell makes above them: a frame in the content area, the ribbon's buttons, the status bar and
// the end of the run. The features know the main window only through this.
class Shell {
public:
    virtual ~Shell() = default;

    // The main window itself, as the parent or the place of a window.
    virtual QWidget* mainWindow() = 0;

    // ---- frame host -----------------------------------------------------------------------
    // Replaces the frame in the content area by a new frame of `type`.
    virtual void CreateNewFrame(const FrameType& type, QObject* sender) = 0;
    template <class T> void CreateNewFrame(QObject* sender) {
        if constexpr (std::is_constructible_v<T, TDataCon&, QWidget*>)
            CreateNewFrame(frameType<T>(dataModule()), sender);
        else
            CreateNewFrame(frameType<T>(), sender);
    }
    virtual TCustomInfoFrame* currentFrame() const = 0;
    // The data module the frames work on.
    virtual TDataCon& dataModule() const = 0;

    // ---- ribbon ---------------------------------------------------------------------------
    // What a ribbon button does when clicked (by its objectName, e.g. "sSpeedButton2").
    virtual void setButtonAction(const QString& buttonName, std::function<void()> action) = 0;
    // Clicks the ribbon button as the user would: its action runs (a frame of another feature
    // comes, for instance), and currentFrame() then tells what it shows.
    virtual void clickButton(const QString& buttonName) = 0;
    virtual QToolButton* speedButton(const QString& buttonName) const = 0;
    virtual void setButtonVisible(const QString& buttonName, bool visible) = 0;
    // Shows and enables the ribbon and the menu items of a logged-in user.
    virtual void showRibbon() = 0;
    // As before a login: no frame, no ribbon, no welcome, the logged-in items disabled.
    virtual void hideRibbon() = 0;

    // ---- status bar -----------------------------------------------------------------------
    virtual void setStatusText(int panel, const QString& text) = 0;

    // "Exit": closes the main window, so the program ends as by the window's own close.
    virtual void E1Click() = 0;
};

// The running program's main window; none in a test that makes no main window.
extern Shell* MainForm;

// Process-wide values of the session: the configuration file, and the logged-in account, its
// office and its server process id (empty while nobody is logged in).
extern QString IniName;
extern QString userid;
extern QString officeid;
extern QString pid;
