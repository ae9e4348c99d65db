/*
 * Builds and runs the application's main window: a column holding the ribbon tabs, a frame area
 * and two spacers, with the skin panel and a faded logo floating above it, plus a status bar and a
 * popup main menu. The constructor reads the skin settings before any control exists, builds the
 * controls (the ribbon possibly deferred until completeControls or speedButton first needs it),
 * and then FormCreate starts a clock task whose ticks arrive as TaskMessageEvents through event().
 * Ribbon buttons 2 to 8 and the History, Change password and Log out items run actions registered
 * by name in buttonActions_, each under NotifyGuarded. Skins, status panels and frames are handed
 * to SkinMenus, StatusPanels and FrameHost.
 */
#include "shell/Vestrel_app.h"

#include "widgets/VestrelApplication.h"

#include "appearance/IconFont.h"
#include "appearance/PopupScalings.h"
#include "appearance/Scaling.h"
#include "appearance/SkinManager.h"
#include "data/DataConn.h"
#include "shell/AboutWindow.h"
#include "shell/FormatSettings.h"
#include "shell/RibbonParts.h"
#include "shell/TimedTask.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DSiWin32_own.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

// Process-wide switches read before each fade: a fade runs only while Animated is true and
// AppLoading is false.
bool Animated = true;
bool AppLoading = false;

namespace {

const QString kCaption = QStringLiteral("Vestrel Desk System");
const QString kCredit = QStringLiteral("Vestrel Desk  v1.0");

const QColor kGlyphColor(0x2b, 0x4c, 0x7e);

} // namespace

// Null when MainForm is null or points to a Shell that is not a TMainForm.
TMainForm* MainWindow() {
    return dynamic_cast<TMainForm*>(MainForm);
}

TMainForm::StartOptions TMainForm::StartOptions::fromApplication() {
    StartOptions options;
    options.iniName =
        QCoreApplication::applicationDirPath() + QStringLiteral("/System_Control.ini");
    // The command line without the program name.
    options.arguments = QCoreApplication::arguments().mid(1);
    return options;
}

TMainForm::TMainForm(const StartOptions& options, QWidget* parent)
    : QMainWindow(parent), data_(options.data) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);
    setMinimumSize(889, 542);
    resize(889, 542);
    InstallAccessibleNames();
    Scaling::installOnShow();
    // Parented to the window, so it is destroyed with it.
    sSkinManager1 = new SkinManager(this);
    // a developer's folder; replaced at start when it does not exist
    sSkinManager1->setSkinDirectory(QStringLiteral("/opt/vestrel/skins-design"));
    skinMenus = new SkinMenus(sSkinManager1, this);
    // The stored skin is in effect before any control exists: a control takes the skin's font
    // as it is made, while a font change of the application before its event loop runs would
    // not reach the controls made before it.
    skinMenus->readSettings(options.iniName);
    // Connected only after readSettings, so the skin change that reading may cause does not reach
    // handlers that use controls and menus not made yet.
    connect(sSkinManager1, &SkinManager::beforeChange, this, &TMainForm::sSkinManager1BeforeChange);
    connect(sSkinManager1, &SkinManager::afterChange, this, &TMainForm::sSkinManager1AfterChange);
    createControls(options.ribbonLater);
    FormCreate(options);
}

TMainForm::~TMainForm() {
    // the clock's worker is joined before any control it reports to goes
    FTimedTask.reset();
    // the frame goes while the window and MainForm are still whole, since a frame's own
    // clean-up may reach for them
    frameHost->clear();
    // Cleared only when the global still points here, so a different main window is not unset.
    if (MainForm == static_cast<Shell*>(this))
        MainForm = nullptr;
}

// ---- controls ------------------------------------------------------------------------------

void TMainForm::createControls(bool ribbonLater) {
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(root);
    // Kept so completeControls can insert the ribbon at the top later.
    column_ = column;
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(0);

    sPanel2 = new QWidget(root);
    sPanel2->setObjectName(QStringLiteral("sPanel2"));
    sPanel2->setFixedHeight(8);
    column->addWidget(sPanel2);

    PanelContainer = new QWidget(root);
    PanelContainer->setObjectName(QStringLiteral("PanelContainer"));
    auto* area = new QGridLayout(PanelContainer);
    area->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the frame area all the spare height; the two 8-pixel spacers stay fixed.
    column->addWidget(PanelContainer, 1);
    frameHost = new FrameHost(this, PanelContainer);
    // A newly shown frame fades in only when animation is on, skins are active, nothing is loading
    // and the window is visible.
    frameHost->shown = [this](TCustomInfoFrame* frame) {
        if (Animated && sSkinManager1->active() && !AppLoading && isVisible())
            RibbonParts::fadeIn(frame, 80);
    };
    // Each time a frame is placed, the floating panel and logo are moved and raised again so they
    // stay above it.
    frameHost->placed = [this] { placeOverlays(); };

    sPanel4 = new QWidget(root);
    sPanel4->setObjectName(QStringLiteral("sPanel4"));
    sPanel4->setFixedHeight(8);
    column->addWidget(sPanel4);

    setCentralWidget(root);
    // createSkinPanel parents its panel to centralWidget(), so setCentralWidget has to come first.
    createSkinPanel();
    createStatusBar();
    createMainMenu();
    createFloatingLogo();
    if (!ribbonLater)
        completeControls();
}

void TMainForm::completeControls() {
    // Makes the ribbon once; later calls return at once.
    if (sPageControl1 != nullptr)
        return;
    createRibbon();
    // Index 0 puts the ribbon above the top spacer.
    column_->insertWidget(0, sPageControl1);
    // a window already on screen was polished and scaled as it showed; what is added later is
    // polished (its design sizes taken) and scaled alike
    if (isVisible()) {
        sPageControl1->ensurePolished();
        Scaling::scaleTree(sPageControl1);
    }
    placeOverlays();
}

void TMainForm::createRibbon() {
    // Made without a parent; it becomes the window's child when completeControls adds it to the
    // column.
    sPageControl1 = new QTabWidget;
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setFixedHeight(107);
    sPageControl1->setMovable(true);
    sPageControl1->setIconSize(QSize(16, 16));

    sSpeedButton6 =
        RibbonParts::speedButton(QStringLiteral("sSpeedButton6"), QStringLiteral("Office"), 0xF1AD,
                                 QColor(0x8a, 0x5a, 0x2b));
    sSpeedButton2 =
        RibbonParts::speedButton(QStringLiteral("sSpeedButton2"), QStringLiteral("Particular"),
                                 0xF0CA, QColor(0x2e, 0x7d, 0x32));
    sSpeedButton4 =
        RibbonParts::speedButton(QStringLiteral("sSpeedButton4"), QStringLiteral("Expenses"),
                                 0xF1EC, QColor(0xc6, 0x28, 0x28));
    sSpeedButton3 =
        RibbonParts::speedButton(QStringLiteral("sSpeedButton3"), QStringLiteral("Collections"),
                                 0xF1C0, QColor(0x15, 0x65, 0xc0));
    sSpeedButton5 =
        RibbonParts::speedButton(QStringLiteral("sSpeedButton5"), QStringLiteral("Transaction"),
                                 0xF073, QColor(0x6a, 0x1b, 0x9a));
    sSpeedButton7 =
        RibbonParts::speedButton(QStringLiteral("sSpeedButton7"), QStringLiteral("Reports"), 0xF0E4,
                                 QColor(0xef, 0x6c, 0x00));

    sSpeedButton8 =
        RibbonParts::speedButton(QStringLiteral("sSpeedButton8"), QStringLiteral("Status"), 0xF0CE,
                                 QColor(0x00, 0x79, 0x6b));
    // shown by the login to office 5 only
    sSpeedButton8->setVisible(false);

    // An empty page behind the "Menu" tab, which opens the popup menu instead of showing a page.
    sTabSheet1 = new QWidget;
    sTabSheet1->setObjectName(QStringLiteral("sTabSheet1"));
    sTabSheet2 = RibbonParts::page(QStringLiteral("sTabSheet2"),
                                   {sSpeedButton6, sSpeedButton2, sSpeedButton4});
    sTabSheet3 = RibbonParts::page(QStringLiteral("sTabSheet3"),
                                   {sSpeedButton3, sSpeedButton5, sSpeedButton8});
    sTabSheet4 = RibbonParts::page(QStringLiteral("sTabSheet4"), {sSpeedButton7});

    sPageControl1->addTab(sTabSheet1, IconFont::icon(0xF03A, 16, kGlyphColor),
                          QStringLiteral("Menu    "));
    sPageControl1->addTab(sTabSheet2, IconFont::icon(0xF11C, 16, kGlyphColor),
                          QStringLiteral("Library"));
    sPageControl1->addTab(sTabSheet3, IconFont::icon(0xF298, 16, kGlyphColor),
                          QStringLiteral("Encode"));
    sPageControl1->addTab(sTabSheet4, IconFont::icon(0xF02F, 16, kGlyphColor),
                          QStringLiteral("Report"));
    // Starts on the Library page, and lastRibbonPage_ is seeded so the Menu tab always has a page
    // to give way to.
    sPageControl1->setCurrentWidget(sTabSheet2);
    lastRibbonPage_ = sTabSheet2;
    // The filter lets the window intercept mouse presses on the Menu tab; see eventFilter.
    sPageControl1->tabBar()->installEventFilter(this);
    sPageControl1->tabBar()->setCursor(Qt::PointingHandCursor);

    connect(sSpeedButton2, &QToolButton::clicked, this, &TMainForm::sSpeedButton2Click);
    connect(sSpeedButton3, &QToolButton::clicked, this, &TMainForm::sSpeedButton3Click);
    connect(sSpeedButton4, &QToolButton::clicked, this, &TMainForm::sSpeedButton4Click);
    connect(sSpeedButton5, &QToolButton::clicked, this, &TMainForm::sSpeedButton5Click);
    connect(sSpeedButton6, &QToolButton::clicked, this, &TMainForm::sSpeedButton6Click);
    connect(sSpeedButton7, &QToolButton::clicked, this, &TMainForm::sSpeedButton7Click);
    connect(sSpeedButton8, &QToolButton::clicked, this, &TMainForm::sSpeedButton8Click);
    // Connected after all tabs exist, so adding them does not call the handler.
    connect(sPageControl1, &QTabWidget::currentChanged, this,
            &TMainForm::sPageControl1PageChanging);

    // Until a login shows it the window offers only its appearance controls.
    sPageControl1->setVisible(false);
    sPageControl1->setEnabled(false);
}

void TMainForm::createSkinPanel() {
    // A child of the central widget that is not in its layout, so it floats; placeOverlays
    // positions it.
    sPanel1 = new QWidget(centralWidget());
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFixedHeight(25);
    auto* row = new QHBoxLayout(sPanel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Skin name :"), sPanel1);
    label->setObjectName(QStringLiteral("sSkinSelector1Label"));
    row->addWidget(label);
    sSkinSelector1 = skinMenus->makeSelector(sPanel1);
    label->setBuddy(sSkinSelector1);
    row->addWidget(sSkinSelector1);
    sSpeedButton1 =
        RibbonParts::panelButton(QStringLiteral("sSpeedButton1"), QStringLiteral("Change DPI"),
                                 0xF108, kGlyphColor, sPanel1);
    connect(sSpeedButton1, &QToolButton::clicked, this, &TMainForm::sSpeedButton1Click);
    row->addWidget(sSpeedButton1);
    // the title bar is the system's, so "About" sits at the right of the ribbon's tab row
    AboutButton = RibbonParts::panelButton(QStringLiteral("AboutButton"), QStringLiteral("About"),
                                           0xF128, kGlyphColor, sPanel1);
    connect(AboutButton, &QToolButton::clicked, this, &TMainForm::ShowAbout);
    row->addWidget(AboutButton);
    // At least 370 by 25, or larger if the layout's buttons need more.
    sPanel1->setFixedSize(row->sizeHint().expandedTo(QSize(370, 25)));
    sPanel1->raise();
}

void TMainForm::createStatusBar() {
    sStatusBar1 = statusPanels_.make(this);
    // Panel 3 holds the credit text; panels 0 and 1 are written by the clock and hideRibbon.
    setStatusText(3, kCredit);
    setStatusBar(sStatusBar1);
}

void TMainForm::createMainMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    // The skin submenus and "Use skins" are added first, so they head the menu.
    skinMenus->makeSubmenus(PopupMenu1, kGlyphColor);
    Builtinskins1 = skinMenus->embeddedItem();
    Externalskins1 = skinMenus->externalItem();

    H1 = PopupMenu1->addAction(IconFont::icon(0xF1DA, 16, kGlyphColor), QStringLiteral("History"));
    H1->setObjectName(QStringLiteral("H1"));
    // History, Change password and Log out stay disabled until showRibbon.
    H1->setEnabled(false);
    // Runs the action stored under "H1" in buttonActions_, or nothing when there is none.
    connect(H1, &QAction::triggered, this, [this] { runButtonAction(QStringLiteral("H1")); });
    P1 = PopupMenu1->addAction(IconFont::icon(0xF084, 16, kGlyphColor),
                               QStringLiteral("Change password"));
    P1->setObjectName(QStringLiteral("P1"));
    P1->setEnabled(false);
    connect(P1, &QAction::triggered, this, [this] { runButtonAction(QStringLiteral("P1")); });
    L1 = PopupMenu1->addAction(IconFont::icon(0xF08B, 16, kGlyphColor), QStringLiteral("Log out"));
    L1->setObjectName(QStringLiteral("L1"));
    L1->setEnabled(false);
    connect(L1, &QAction::triggered, this, [this] { runButtonAction(QStringLiteral("L1")); });
    R1 = PopupMenu1->addAction(IconFont::icon(0xF013, 16, kGlyphColor), QStringLiteral("Settings"));
    R1->setObjectName(QStringLiteral("R1"));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    // Each opening fills the skin submenus if they have not been filled yet.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TMainForm::PopupMenu1Popup);
    E1 = PopupMenu1->addAction(IconFont::icon(0xF090, 16, kGlyphColor), QStringLiteral("Exit"));
    E1->setObjectName(QStringLiteral("E1"));
    connect(E1, &QAction::triggered, this, &TMainForm::E1Click);
}

void TMainForm::createFloatingLogo() {
    floatingLogo_ = AboutWindow::fadedLogo(this);
    floatingLogo_->raise();
}

void TMainForm::placeOverlays() {
    QWidget* root = centralWidget();
    // The panel's right edge sits 4 pixels in from the central widget's: with a width of 889 and a
    // 370-wide panel it lands at x 515, y 5.
    sPanel1->move(root->width() - sPanel1->width() - 4, 5);
    sPanel1->raise();
    // The logo is kept 50 pixels in from the window's bottom-right corner.
    floatingLogo_->move(width() - 50 - floatingLogo_->width(),
                        height() - 50 - floatingLogo_->height());
    floatingLogo_->raise();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeOverlays();
}

// ---- creation, show and close ------------------------------------------------------------

void TMainForm::FormCreate(const StartOptions& options) {
    FormatSettings().ShortDateFormat = QStringLiteral("MM/dd/yyyy");

    // The first tick is posted before the receiver is set; it waits in the queue until the
    // event loop runs, so the clock shows at once.
    FTimedTask = std::make_shared<TimedTask>();
    FTimedTask->setInterval(options.clockInterval);
    // The body runs on the task's worker thread; systemdatetime only builds a text and posts it.
    FTimedTask->setBody(&TMainForm::systemdatetime);
    FTimedTask->start();
    FTimedTask->runNow();
    // Messages are delivered on this thread through event().
    FTimedTask->setReceiver(this);

    IniName = options.iniName;
    terminate_ = options.terminate;
    // Set only when "/acpreview" is the first argument.
    discolouredGlyphs_ =
        !options.arguments.isEmpty() && options.arguments.first() == QLatin1String("/acpreview");
    // Needs IniName, so it follows the assignment above.
    WindowBounds::read(*this, IniName);
    refreshSkinSelector();
    placeOverlays();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Shows coming from the window system, such as restoring from minimized, do not run FormShow
    // again.
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::FormShow() {
    ProcessHousekeeping();
    AppLoading = true;
    AppLoading = false;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // a failed step skips the rest and is reported; the window closes all the same, and the
    // program ends since its end was asked for first
    NotifyGuarded([this] {
        FormClose();
        return true;
    });
    // Accepted whatever FormClose did.
    event->accept();
}

void TMainForm::FormClose() {
    // ends the event loop once this close has been handled; the steps below still run
    terminateApplication();
    ProcessHousekeeping();
    DSiDisableStandby();
    // No further ticks or queued clock messages reach the window after this.
    if (FTimedTask)
        FTimedTask->deactivate();
    // A maximized window keeps the last normal bounds that were stored.
    if (!isMaximized())
        WindowBounds::write(*this, IniName);
    skinMenus->writeSettings(IniName);
}

// ---- skins ---------------------------------------------------------------------------------

void TMainForm::GenerateSkinsList() {
    skinMenus->generate();
}

QMenu* TMainForm::skinMenu(bool embedded) const {
    return skinMenus->menu(embedded);
}

void TMainForm::SkinMenuClick(QAction* item) {
    skinMenus->choose(item);
}

void TMainForm::PopupMenu1Popup() {
    skinMenus->fillOnFirstOpen();
}

void TMainForm::sSkinManager1BeforeChange() {
    // Hue, saturation and brightness go back to 0 before every skin change.
    sSkinManager1->hueOffset = 0;
    sSkinManager1->saturation = 0;
    sSkinManager1->brightness = 0;
    if (TCustomInfoFrame* frame = currentFrame())
        frame->BeforeSkinChange();
}

void TMainForm::sSkinManager1AfterChange() {
    // DoNotUpdate holds back the frame's after-change step.
    if (currentFrame() != nullptr && !DoNotUpdate)
        currentFrame()->AfterSkinChange();
    // the menus follow the skin however it was chosen, with or without a frame shown
    skinMenus->checkSkinInEffect();
    refreshSkinSelector();
    // The new skin may bring a new font, so each panel's text is cut again.
    statusPanels_.showAll();
    ProcessHousekeeping();
}

void TMainForm::refreshSkinSelector() {
    skinMenus->refreshSelector();
    // Height 25, width as the layout asks; unlike createSkinPanel there is no 370-pixel minimum
    // here.
    sPanel1->setFixedSize(sPanel1->layout()->sizeHint().expandedTo(QSize(0, 25)));
    placeOverlays();
}

void TMainForm::E1Click() {
    // the close steps keep the skin and the window's place, as the window's own close does
    close();
}

void TMainForm::terminateApplication() {
    // An injected terminate callback, when given, replaces the application-wide termination
    // request.
    if (terminate_)
        terminate_();
    else
        RequestApplicationTermination();
}

// ---- ribbon --------------------------------------------------------------------------------

void TMainForm::setButtonAction(const QString& buttonName, std::function<void()> action) {
    // Asking speedButton also creates the ribbon; any name that is not sSpeedButton1 to
    // sSpeedButton8 throws invalid_argument. A second call for the same name replaces the earlier
    // action.
    if (speedButton(buttonName) == nullptr)
        throw std::invalid_argument("no ribbon button " + buttonName.toStdString());
    buttonActions_[buttonName] = std::move(action);
}

QToolButton* TMainForm::speedButton(const QString& buttonName) const {
    // the ribbon is made when first asked for
    const_cast<TMainForm*>(this)->completeControls();
    for (QToolButton* button : {sSpeedButton1, sSpeedButton2, sSpeedButton3, sSpeedButton4,
                                sSpeedButton5, sSpeedButton6, sSpeedButton7, sSpeedButton8}) {
        if (button->objectName() == buttonName)
            return button;
    }
    return nullptr;
}

void TMainForm::setButtonVisible(const QString& buttonName, bool visible) {
    if (QToolButton* button = speedButton(buttonName))
        button->setVisible(visible);
}

void TMainForm::showRibbon() {
    completeControls();
    sPageControl1->setVisible(true);
    sPageControl1->setEnabled(true);
    H1->setEnabled(true);
    P1->setEnabled(true);
    L1->setEnabled(true);
    placeOverlays();
}

void TMainForm::hideRibbon() {
    completeControls();
    // The frame is cleared before the ribbon is hidden, and panel 1's text is emptied below.
    frameHost->clear();
    sPageControl1->setVisible(false);
    sPageControl1->setEnabled(false);
    for (QAction* loggedInOnly : {H1, P1, L1})
        loggedInOnly->setEnabled(false);
    setStatusText(1, QString());
    placeOverlays();
}

void TMainForm::runButtonAction(const QString& buttonName) {
    const auto found = buttonActions_.find(buttonName);
    // An unregistered name or an empty function does nothing.
    if (found == buttonActions_.end() || !found->second)
        return;
    const std::function<void()> action = found->second; // an action may replace itself
    // The lambda captures by reference, but action is a local copy, so replacing the map entry
    // during the call is harmless.
    NotifyGuarded([&] {
        action();
        return true;
    });
}

void TMainForm::sSpeedButton2Click() {
    runButtonAction(QStringLiteral("sSpeedButton2"));
}
void TMainForm::sSpeedButton3Click() {
    runButtonAction(QStringLiteral("sSpeedButton3"));
}
void TMainForm::sSpeedButton4Click() {
    runButtonAction(QStringLiteral("sSpeedButton4"));
}
void TMainForm::sSpeedButton5Click() {
    runButtonAction(QStringLiteral("sSpeedButton5"));
}
void TMainForm::sSpeedButton6Click() {
    runButtonAction(QStringLiteral("sSpeedButton6"));
}
void TMainForm::sSpeedButton7Click() {
    runButtonAction(QStringLiteral("sSpeedButton7"));
}
void TMainForm::sSpeedButton8Click() {
    runButtonAction(QStringLiteral("sSpeedButton8"));
}

void TMainForm::sPageControl1PageChanging() {
    QWidget* page = sPageControl1->currentWidget();
    if (page == sTabSheet1) {
        // the menu tab has no page of its own; reached by keyboard it gives way at once
        sPageControl1->setCurrentWidget(lastRibbonPage_);
        return;
    }
    lastRibbonPage_ = page;
    // Page changes fade in over 140 ms under the same conditions as frames.
    if (Animated && sSkinManager1->active() && !AppLoading && isVisible())
        RibbonParts::fadeIn(page, 140);
    ProcessHousekeeping();
}

QString TMainForm::AboutText() const {
    return AboutWindow::text(data_);
}

void TMainForm::ShowAbout() {
    AboutWindow::show(this, kCaption, data_);
}

void TMainForm::dropDownMainMenu() {
    QTabBar* bar = sPageControl1->tabBar();
    // The popup opens below the Menu tab's bottom-left corner, wherever the tab has been moved to.
    const QRect tab = bar->tabRect(sPageControl1->indexOf(sTabSheet1));
    PopupMenu1->popup(bar->mapToGlobal(tab.bottomLeft()));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Presses and double clicks on the Menu tab are consumed, so the mouse never makes that tab
    // current; only a left press opens the menu. Clicks on other tabs pass through.
    if (sPageControl1 != nullptr && watched == sPageControl1->tabBar() &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = sPageControl1->tabBar()->tabAt(mouse->position().toPoint());
        if (index >= 0 && sPageControl1->widget(index) == sTabSheet1) {
            if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
                dropDownMainMenu();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- status bar and clock ------------------------------------------------------------------

void TMainForm::setStatusText(int panel, const QString& text) {
    statusPanels_.set(panel, text);
}

QString TMainForm::statusText(int panel) const {
    return statusPanels_.text(panel);
}

QString TMainForm::ClockText(const QTime& time) {
    // "Time Check : " followed by TimeToStr's text and one trailing space.
    return QStringLiteral("Time Check : ") + TimeToStr(time) + QStringLiteral(" ");
}

void TMainForm::systemdatetime(TimedTask& task) {
    // Runs on the worker thread and touches no widget; the text travels to the main thread as a
    // WM_NEWDATA message.
    task.post(WM_NEWDATA, {{QStringLiteral("Date"), ClockText(QTime::currentTime())}});
}

void TMainForm::MSGNewData(const TaskMessageEvent& message) {
    ProcessHousekeeping();
    // Runs on the main thread; the "Date" value goes into panel 0, or an empty text if the key is
    // missing.
    setStatusText(0, message.values().value(QStringLiteral("Date")).toString());
}

bool TMainForm::event(QEvent* event) {
    if (event->type() == TaskMessageEvent::eventType()) {
        const auto* message = static_cast<TaskMessageEvent*>(event);
        if (message->message() == WM_NEWDATA)
            MSGNewData(*message);
        // Every TaskMessageEvent is consumed here, including messages other than WM_NEWDATA.
        return true;
    }
    return QMainWindow::event(event);
}

// ---- frame host ----------------------------------------------------------------------------

TDataCon& TMainForm::dataModule() const {
    // Throws logic_error when the start options carried no data module.
    if (data_ == nullptr)
        throw std::logic_error("the main window was made without a data module");
    return *data_;
}

void TMainForm::CreateNewFrame(const FrameType& type, QObject* sender) {
    frameHost->create(type, sender);
}

void TMainForm::UpdateFrame(QObject* sender) {
    frameHost->update(sender);
}

void TMainForm::UpdateFrameControls() {
    frameHost->updateControls();
}
