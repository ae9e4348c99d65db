#pragma once

#include "shell/FrameHost.h"
#include "shell/SkinMenus.h"
#include "shell/StatusPanels.h"
#include "shell/WindowBounds.h"
#include "widgets/Shell.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTime;
class QToolButton;
class TaskMessageEvent;
class TimedTask;
class SkinManager;
class TPopupScalings;

// The main window: the ribbon (hidden and disabled until a login shows it), the appearance
// controls at the top right, the content area that hosts one frame at a time, and the status
// bar with the clock. The features reach it as their Shell.
class TMainForm : public QMainWindow, public Shell {
    Q_OBJECT
public:
    // Message number of the clock's tick; its one value "Date" holds the clock text.
    static constexpr int WM_NEWDATA = 1024;

    struct StartOptions {
        QString iniName;       // the configuration file
        QStringList arguments; // command line without the program name
        std::chrono::milliseconds clockInterval{1000};
        // Ends the event loop ("Exit", and the first step of closing); empty: the application's
        // exit(0). Tests count the requests instead, since exit() outside exec() would make every
        // later event loop of the process return at once.
        std::function<void()> terminate;
        // The data module the frames work on; none for a window that hosts no data frame.
        TDataCon* data = nullptr;
        // The ribbon, which only a logged-in user sees, is made by completeControls() (the program
        // calls it once the login window is on screen) or when first asked for; otherwise the
        // window is made whole at once.
        bool ribbonLater = false;

        // System_Control.ini beside the executable and the application's own arguments.
        static StartOptions fromApplication();
    };

    explicit TMainForm(const StartOptions& options = StartOptions::fromApplication(),
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // Controls, named as their objectName.
    QTabWidget* sPageControl1 = nullptr;
    QWidget* sTabSheet1 = nullptr;        // "Menu    ": a click drops down PopupMenu1
    QWidget* sTabSheet2 = nullptr;        // "Library"
    QWidget* sTabSheet3 = nullptr;        // "Encode"
    QWidget* sTabSheet4 = nullptr;        // "Report"
    QToolButton* sSpeedButton1 = nullptr; // "Change DPI"
    QToolButton* sSpeedButton2 = nullptr; // "Particular"
    QToolButton* sSpeedButton3 = nullptr; // "Collections"
    QToolButton* sSpeedButton4 = nullptr; // "Expenses"
    QToolButton* sSpeedButton5 = nullptr; // "Transaction"
    QToolButton* sSpeedButton6 = nullptr; // "Office"
    QToolButton* sSpeedButton7 = nullptr; // "Reports"
    QToolButton* sSpeedButton8 = nullptr; // "Status" (office 5 only)
    QWidget* sPanel1 = nullptr;
    QComboBox* sSkinSelector1 = nullptr;
    QWidget* sPanel2 = nullptr;
    QWidget* PanelContainer = nullptr;
    QWidget* sPanel4 = nullptr;
    QStatusBar* sStatusBar1 = nullptr;
    SkinManager* sSkinManager1 = nullptr;
    QToolButton* AboutButton = nullptr;
    TPopupScalings* PopupScalings = nullptr; // made on first use, kept until the end
    QMenu* PopupMenu1 = nullptr;
    QAction* Builtinskins1 = nullptr;
    QAction* Externalskins1 = nullptr;
    QAction* R1 = nullptr;
    QAction* N1 = nullptr;
    QAction* E1 = nullptr;
    // "History": the change history; enabled once a user is logged in.
    QAction* H1 = nullptr;
    void setHistoryAction(std::function<void()> action) {
        buttonActions_[QStringLiteral("H1")] = std::move(action);
    }
    // "Change password": the logged-in account's own password; enabled once a user is logged in.
    QAction* P1 = nullptr;
    void setChangePasswordAction(std::function<void()> action) {
        buttonActions_[QStringLiteral("P1")] = std::move(action);
    }

    // "Log out": ends the account's session and offers the login again; enabled once a user is
    // logged in.
    QAction* L1 = nullptr;
    void setLogOutAction(std::function<void()> action) {
        buttonActions_[QStringLiteral("L1")] = std::move(action);
    }

    // ---- ribbon ---------------------------------------------------------------------------
    // What a ribbon button does when clicked (by its objectName, e.g. "sSpeedButton2"). An
    // exception escaping the action goes to the application's error report.
    void setButtonAction(const QString& buttonName, std::function<void()> action) override;
    void clickButton(const QString& buttonName) override { runButtonAction(buttonName); }
    // The button hosts a new frame of class T in the content area.
    template <class T> void setButtonFrame(const QString& buttonName) {
        QToolButton* button = speedButton(buttonName);
        setButtonAction(buttonName, [this, button] { CreateNewFrame<T>(button); });
    }
    QToolButton* speedButton(const QString& buttonName) const override;
    void setButtonVisible(const QString& buttonName, bool visible) override;
    // Makes the ribbon if it is not made yet (see StartOptions).
    void completeControls();
    // Shows and enables the ribbon and the menu items of a logged-in user.
    void showRibbon() override;
    // As before a login: no frame, no ribbon, no welcome, the logged-in items disabled.
    void hideRibbon() override;

    // ---- status bar -----------------------------------------------------------------------
    // Panels 0 (clock), 1 (welcome text), 2 (empty) and 3 (credit).
    static constexpr int StatusPanelCount = StatusPanels::Count;
    void setStatusText(int panel, const QString& text) override;
    QString statusText(int panel) const;
    // While the data module reconnects, the status bar says so over its panels. The statement
    // that lost its connection holds the main thread meanwhile, so the bar is painted at once
    // rather than when the event loop next runs. From another thread the call is queued.
    static inline const QString ReconnectingText =
        QStringLiteral("Reconnecting to the database\u2026");
    void showReconnecting(bool reconnecting) {
        statusPanels_.showMessageNow(reconnecting ? ReconnectingText : QString());
    }

    // ---- frame host -----------------------------------------------------------------------
    // Replaces the frame in the content area by a new frame of `type` (see FrameHost).
    void CreateNewFrame(const FrameType& type, QObject* sender) override;
    using Shell::CreateNewFrame;
    // The data module of StartOptions; a window made without one has none to give.
    TDataCon& dataModule() const override;
    void UpdateFrame(QObject* sender);
    void UpdateFrameControls();
    TCustomInfoFrame* currentFrame() const override {
        return frameHost ? frameHost->current() : nullptr;
    }
    QWidget* mainWindow() override { return this; }
    FrameHost* frameHost = nullptr;

    // Started with "/acpreview": the skins show their glyphs discoloured.
    bool discolouredGlyphs() const { return discolouredGlyphs_; }

    // ---- skins ----------------------------------------------------------------------------
    // Fills the two skin submenus: the embedded skins in their order, the external ones sorted,
    // each a radio item checked when it names the skin in effect.
    void GenerateSkinsList();
    // The item's caption without its "&" becomes the skin.
    void SkinMenuClick(QAction* item);
    // The main menu opens: the skin submenus are filled the first time.
    void PopupMenu1Popup();
    void sSkinManager1BeforeChange();
    void sSkinManager1AfterChange();
    // The items of "External skins", in menu order (also when laid out in columns).
    const QList<QAction*>& externalSkinItems() const { return skinMenus->externalItems(); }
    SkinMenus* skinMenus = nullptr;
    QMenu* skinMenu(bool embedded) const;

    // Rescales every window to the scale mode and value of the skin manager.
    void applyScaling();
    // The scaling pop-up's choice: automatic, or the custom `pixelsPerInch`; applied at once.
    void chooseScale(bool custom, int pixelsPerInch);

    // "About": a small window with the program's, Qt's and the database server's versions.
    void ShowAbout();
    QString AboutText() const;

    // ---- clock ----------------------------------------------------------------------------
    // "Time Check : " + the time in the process-wide long time format + " ".
    static QString ClockText(const QTime& time);
    // The clock's body, on its worker thread: sends the tick message with the clock text.
    static void systemdatetime(TimedTask& task);
    void MSGNewData(const TaskMessageEvent& message);

public slots:
    void sSpeedButton1Click();
    void sSpeedButton2Click();
    void sSpeedButton3Click();
    void sSpeedButton4Click();
    void sSpeedButton5Click();
    void sSpeedButton6Click();
    void sSpeedButton7Click();
    void sSpeedButton8Click();
    void sPageControl1PageChanging();
    // "Exit": closes the window, so the program ends as by the window's own close, keeping the
    // skin and the window's place.
    void E1Click() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls(bool ribbonLater);
    void createRibbon();
    void createSkinPanel();
    void createStatusBar();
    void createMainMenu();
    void createFloatingLogo();

    void FormCreate(const StartOptions& options);
    void FormShow();
    void FormClose();
    void refreshSkinSelector();

    void terminateApplication();
    void runButtonAction(const QString& buttonName);
    void dropDownMainMenu();
    void placeOverlays();

    std::shared_ptr<TimedTask> FTimedTask;
    TDataCon* data_ = nullptr;
    bool DoNotUpdate = false;
    bool discolouredGlyphs_ = false;
    // where the window was at each scale it has been shown at, so going back to a scale puts
    // it back where it was (a larger scale may have had to shrink it to its screen)
    std::map<int, QRect> boundsAtScale_;
    std::function<void()> terminate_;
    std::map<QString, std::function<void()>> buttonActions_;
    StatusPanels statusPanels_;
    QLabel* floatingLogo_ = nullptr;
    QWidget* lastRibbonPage_ = nullptr;
    class QVBoxLayout* column_ = nullptr; // the client area: ribbon, content, margins
};

// The running program's main window as the shell made it (MainForm is the same as the features'
// Shell); none before it is made.
TMainForm* MainWindow();

// Process-wide values of the main window's module.
extern bool Animated;
extern bool AppLoading;
