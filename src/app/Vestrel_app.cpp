/*
 * Builds and runs the program's main window: a ribbon of tabbed button pages, a floating skin bar
 * with a skin selector, "Change DPI" and "About", a four-panel status bar fed by a clock task, and
 * a grid area holding one info frame at a time. The constructor applies the stored skin first,
 * then builds the controls, and FormCreate starts the clock and restores the window's bounds;
 * FormClose writes bounds and skin back to the INI file. Ribbon buttons run actions registered by
 * name. CreateNewFrame and UpdateFrame swap frames through CurrentFrame and OldFrame, bringing a
 * kept frame back when a new one fails.
 */
#include "app/Vestrel_app.h"

#include "app/VestrelApplication.h"

#include "app/AccessibleNames.h"
#include "app/DSiWin32_own.h"
#include "app/FormatSettings.h"
#include "app/IconFont.h"
#include "app/Notifier.h"
#include "app/PopupScalings.h"
#include "app/Scaling.h"
#include "app/ScreenPlacement.h"
#include "app/SkinManager.h"
#include "app/TimedTask.h"
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "data/PgResult.h"
#include "data/PgSession.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

// Process-wide state shared with other units; the destructor clears MainForm only when it still
// names this window.
TMainForm* MainForm = nullptr;
QString IniName;
QString userid;
QString officeid;
QString pid;
// Both gate the fades of pages and frames: a fade runs only while Animated is true and AppLoading
// is false.
bool Animated = true;
bool AppLoading = false;

namespace {

const QString kCaption = QStringLiteral("Vestrel Desk System");
const QString kControl = QStringLiteral("Control");
const QString kCredit = QStringLiteral("Vestrel Desk  v1.0");

const QColor kGlyphColor(0x2b, 0x4c, 0x7e);

// Raises the first failure once every write has been tried.
class FirstError {
public:
    // Runs f and keeps only the first exception it sees, so later calls still run; e.g. if the Top
    // and Width writes both fail, rethrow raises the Top failure.
    template <class F> void attempt(F&& f) {
        try {
            f();
        } catch (...) {
            if (!error_)
                error_ = std::current_exception();
        }
    }
    void rethrow() const {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
};

// A 90x90 rounded square with a vertical blue gradient and a gold V stroke, drawn afresh on each
// call; the floating logo and the About box both use it.
QPixmap logoPixmap() {
    QPixmap pm(90, 90);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 90);
    fill.setColorAt(0, QColor(0x3d, 0x6a, 0xa8));
    fill.setColorAt(1, QColor(0x1f, 0x35, 0x53));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(3, 3, 84, 84), 18, 18);
    QPainterPath v;
    v.moveTo(22, 24);
    v.lineTo(45, 68);
    v.lineTo(68, 24);
    p.setPen(QPen(QColor(0xf7, 0xdc, 0x8f), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
    return pm;
}

} // namespace

// Every key is written even when an earlier write throws; only after the last one is the first
// failure raised, so one bad key does not stop the others.
void WriteIntegerKeys(const std::function<void(const QString& key, int value)>& write,
                      std::initializer_list<std::pair<QString, int>> keys) {
    FirstError first;
    for (const auto& [key, value] : keys)
        first.attempt([&] { write(key, value); });
    first.rethrow();
}

// The INI file sits beside the executable. The program's own path is dropped from the arguments,
// so arguments.first() is the first argument the user gave.
TMainForm::StartOptions TMainForm::StartOptions::fromApplication() {
    StartOptions options;
    options.iniName =
        QCoreApplication::applicationDirPath() + QStringLiteral("/System_Control.ini");
    options.arguments = QCoreApplication::arguments().mid(1);
    return options;
}

TMainForm::TMainForm(const StartOptions& options, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);
    // 889x542 is both the minimum and the starting size; readWindowBounds later moves and resizes
    // the window to the stored or a comfortable size.
    setMinimumSize(889, 542);
    resize(889, 542);
    InstallAccessibleNames();
    Scaling::installOnShow();
    sSkinManager1 = new SkinManager(this);
    // a developer's folder; replaced at start when it does not exist
    sSkinManager1->setSkinDirectory(QStringLiteral("/opt/vestrel/skins-design"));
    // The stored skin is in effect before any control exists: a control takes the skin's font
    // as it is made, while a font change of the application before its event loop runs would
    // not reach the controls made before it.
    readSkinSettings(options.iniName);
    // The skin signals are connected only after readSkinSettings, so applying the stored skin does
    // not reach the handlers, which use controls that do not exist yet.
    connect(sSkinManager1, &SkinManager::beforeChange, this, &TMainForm::sSkinManager1BeforeChange);
    connect(sSkinManager1, &SkinManager::afterChange, this, &TMainForm::sSkinManager1AfterChange);
    createControls();
    FormCreate(options);
}

TMainForm::~TMainForm() {
    // the clock's worker is joined before any control it reports to goes
    FTimedTask.reset();
    // the frame goes while the window and MainForm are still whole, since a frame's own
    // clean-up may reach for them
    delete std::exchange(CurrentFrame, nullptr);
    // A MainForm that names another window is left as it is.
    if (MainForm == this)
        MainForm = nullptr;
}

// ---- controls ------------------------------------------------------------------------------

void TMainForm::createControls() {
    // Stacks the ribbon, an 8-pixel spacer, the frame area (the only row that stretches) and
    // another 8-pixel spacer. The skin bar and the logo are not in this layout; they float over it
    // and placeOverlays positions them.
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("ClientArea"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(0);

    // createRibbon must run first, since sPageControl1 is added to the column right after it.
    createRibbon();
    column->addWidget(sPageControl1);

    sPanel2 = new QWidget(root);
    sPanel2->setObjectName(QStringLiteral("sPanel2"));
    sPanel2->setFixedHeight(8);
    column->addWidget(sPanel2);

    PanelContainer = new QWidget(root);
    PanelContainer->setObjectName(QStringLiteral("PanelContainer"));
    auto* area = new QGridLayout(PanelContainer);
    area->setContentsMargins(0, 0, 0, 0);
    column->addWidget(PanelContainer, 1);

    sPanel4 = new QWidget(root);
    sPanel4->setObjectName(QStringLiteral("sPanel4"));
    sPanel4->setFixedHeight(8);
    column->addWidget(sPanel4);

    setCentralWidget(root);
    // These run after setCentralWidget: createSkinPanel parents its bar to centralWidget(), and
    // the later placeOverlays needs both the bar and the logo.
    createSkinPanel();
    createStatusBar();
    createMainMenu();
    createFloatingLogo();
}

// Every ribbon button is 106x70, with a 32-pixel font glyph above its caption and the ribbonButton
// property set; it takes no keyboard focus.
QToolButton* TMainForm::makeSpeedButton(const QString& name, const QString& caption, char32_t glyph,
                                        const QColor& color) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setProperty("ribbonButton", true);
    button->setText(caption);
    button->setIcon(IconFont::icon(glyph, 32, color));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(106, 70);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Lays the buttons out left to right after a 7-pixel grip, centred vertically; the trailing
// stretch keeps them packed at the left however wide the page is.
QWidget* TMainForm::makeRibbonPage(const QString& name,
                                   std::initializer_list<QToolButton*> buttons) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 3, 4, 3);
    row->setSpacing(2);
    auto* grip = new QFrame(page);
    grip->setObjectName(name + QStringLiteral("Grip"));
    grip->setProperty("ribbonGrip", true);
    grip->setFixedWidth(7);
    row->addWidget(grip);
    for (QToolButton* button : buttons)
        row->addWidget(button, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return page;
}

void TMainForm::createRibbon() {
    sPageControl1 = new QTabWidget;
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setFixedHeight(107);
    sPageControl1->setMovable(true);
    sPageControl1->setIconSize(QSize(16, 16));

    sSpeedButton6 = makeSpeedButton(QStringLiteral("sSpeedButton6"), QStringLiteral("Office"),
                                    0xF1AD, QColor(0x8a, 0x5a, 0x2b));
    sSpeedButton2 = makeSpeedButton(QStringLiteral("sSpeedButton2"), QStringLiteral("Particular"),
                                    0xF0CA, QColor(0x2e, 0x7d, 0x32));
    sSpeedButton4 = makeSpeedButton(QStringLiteral("sSpeedButton4"), QStringLiteral("Expenses"),
                                    0xF1EC, QColor(0xc6, 0x28, 0x28));
    sSpeedButton3 = makeSpeedButton(QStringLiteral("sSpeedButton3"), QStringLiteral("Collections"),
                                    0xF1C0, QColor(0x15, 0x65, 0xc0));
    sSpeedButton5 = makeSpeedButton(QStringLiteral("sSpeedButton5"), QStringLiteral("Transaction"),
                                    0xF073, QColor(0x6a, 0x1b, 0x9a));
    sSpeedButton7 = makeSpeedButton(QStringLiteral("sSpeedButton7"), QStringLiteral("Reports"),
                                    0xF0E4, QColor(0xef, 0x6c, 0x00));

    sSpeedButton8 = makeSpeedButton(QStringLiteral("sSpeedButton8"), QStringLiteral("Status"),
                                    0xF0CE, QColor(0x00, 0x79, 0x6b));
    // shown by the login to office 5 only
    sSpeedButton8->setVisible(false);

    // The Menu tab's page stays empty: a click on its tab drops PopupMenu1 down (see eventFilter),
    // and selecting it by keyboard is undone in sPageControl1PageChanging.
    sTabSheet1 = new QWidget;
    sTabSheet1->setObjectName(QStringLiteral("sTabSheet1"));
    sTabSheet2 =
        makeRibbonPage(QStringLiteral("sTabSheet2"), {sSpeedButton6, sSpeedButton2, sSpeedButton4});
    sTabSheet3 =
        makeRibbonPage(QStringLiteral("sTabSheet3"), {sSpeedButton3, sSpeedButton5, sSpeedButton8});
    sTabSheet4 = makeRibbonPage(QStringLiteral("sTabSheet4"), {sSpeedButton7});

    sPageControl1->addTab(sTabSheet1, IconFont::icon(0xF03A, 16, kGlyphColor),
                          QStringLiteral("Menu    "));
    sPageControl1->addTab(sTabSheet2, IconFont::icon(0xF11C, 16, kGlyphColor),
                          QStringLiteral("Library"));
    sPageControl1->addTab(sTabSheet3, IconFont::icon(0xF298, 16, kGlyphColor),
                          QStringLiteral("Encode"));
    sPageControl1->addTab(sTabSheet4, IconFont::icon(0xF02F, 16, kGlyphColor),
                          QStringLiteral("Report"));
    sPageControl1->setCurrentWidget(sTabSheet2);
    // lastRibbonPage_ is where a selection of the Menu tab is sent back to; it starts as Library,
    // the page shown first.
    lastRibbonPage_ = sTabSheet2;
    // Mouse presses on the tab bar are filtered, so that the Menu tab opens the menu instead of
    // becoming the current tab.
    sPageControl1->tabBar()->installEventFilter(this);
    sPageControl1->tabBar()->setCursor(Qt::PointingHandCursor);

    connect(sSpeedButton2, &QToolButton::clicked, this, &TMainForm::sSpeedButton2Click);
    connect(sSpeedButton3, &QToolButton::clicked, this, &TMainForm::sSpeedButton3Click);
    connect(sSpeedButton4, &QToolButton::clicked, this, &TMainForm::sSpeedButton4Click);
    connect(sSpeedButton5, &QToolButton::clicked, this, &TMainForm::sSpeedButton5Click);
    connect(sSpeedButton6, &QToolButton::clicked, this, &TMainForm::sSpeedButton6Click);
    connect(sSpeedButton7, &QToolButton::clicked, this, &TMainForm::sSpeedButton7Click);
    connect(sSpeedButton8, &QToolButton::clicked, this, &TMainForm::sSpeedButton8Click);
    connect(sPageControl1, &QTabWidget::currentChanged, this,
            &TMainForm::sPageControl1PageChanging);

    // Until a login shows it the window offers only its appearance controls.
    sPageControl1->setVisible(false);
    sPageControl1->setEnabled(false);
}

void TMainForm::createSkinPanel() {
    sPanel1 = new QWidget(centralWidget());
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFixedHeight(25);
    auto* row = new QHBoxLayout(sPanel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Skin name :"), sPanel1);
    label->setObjectName(QStringLiteral("sSkinSelector1Label"));
    row->addWidget(label);
    sSkinSelector1 = new QComboBox(sPanel1);
    sSkinSelector1->setObjectName(QStringLiteral("sSkinSelector1"));
    // as wide as the longest skin name, so every name shows whole
    sSkinSelector1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sSkinSelector1->setMinimumWidth(144);
    // At first only the embedded skins are listed; refreshSkinSelector later appends the external
    // ones.
    sSkinSelector1->addItems(SkinManager::embeddedSkins());
    sSkinSelector1->setAccessibleName(QStringLiteral("Skin name"));
    label->setBuddy(sSkinSelector1);
    // activated fires only on a user's choice, so the selections that refreshSkinSelector makes do
    // not set the skin again.
    connect(sSkinSelector1, &QComboBox::activated, this,
            [this](int index) { sSkinManager1->setSkinName(sSkinSelector1->itemText(index)); });
    row->addWidget(sSkinSelector1);
    sSpeedButton1 = new QToolButton(sPanel1);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Change DPI"));
    sSpeedButton1->setIcon(IconFont::icon(0xF108, 14, kGlyphColor));
    sSpeedButton1->setIconSize(QSize(14, 14));
    sSpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sSpeedButton1->setAutoRaise(true);
    sSpeedButton1->setCursor(Qt::PointingHandCursor);
    sSpeedButton1->setFixedHeight(23);
    connect(sSpeedButton1, &QToolButton::clicked, this, &TMainForm::sSpeedButton1Click);
    row->addWidget(sSpeedButton1);
    // the title bar is the system's, so "About" sits at the right of the ribbon's tab row
    AboutButton = new QToolButton(sPanel1);
    AboutButton->setObjectName(QStringLiteral("AboutButton"));
    AboutButton->setText(QStringLiteral("About"));
    AboutButton->setIcon(IconFont::icon(0xF128, 14, kGlyphColor));
    AboutButton->setIconSize(QSize(14, 14));
    AboutButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AboutButton->setAutoRaise(true);
    AboutButton->setCursor(Qt::PointingHandCursor);
    AboutButton->setFixedHeight(23);
    connect(AboutButton, &QToolButton::clicked, this, &TMainForm::ShowAbout);
    row->addWidget(AboutButton);
    // The bar is at least 370x25 and wider when its contents need it. It sits outside any layout,
    // so its size is fixed here and placeOverlays sets its position.
    sPanel1->setFixedSize(row->sizeHint().expandedTo(QSize(370, 25)));
    sPanel1->raise();
}

void TMainForm::createStatusBar() {
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setFixedHeight(23);
    // Panel widths are fixed; panel 0 later holds the clock and panel 3 the credit line.
    const int widths[StatusPanelCount] = {220, 250, 150, 150};
    for (int i = 0; i < StatusPanelCount; ++i) {
        auto* panel = new QLabel(sStatusBar1);
        panel->setObjectName(QStringLiteral("sStatusBar1Panel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        sStatusBar1->addWidget(panel);
        statusPanels_[i] = panel;
    }
    setStatusText(3, kCredit);
    setStatusBar(sStatusBar1);
}

void TMainForm::createMainMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    auto* embedded = new QMenu(QStringLiteral("Embedded skins"), PopupMenu1);
    embedded->setObjectName(QStringLiteral("Builtinskins1Menu"));
    // addMenu returns the submenu's action. Builtinskins1 and Externalskins1 are those actions,
    // and their menus stay empty until PopupMenu1Popup fills them on the first opening.
    Builtinskins1 = PopupMenu1->addMenu(embedded);
    Builtinskins1->setObjectName(QStringLiteral("Builtinskins1"));
    Builtinskins1->setIcon(IconFont::icon(0xF1FC, 16, kGlyphColor));
    QFont bold = Builtinskins1->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    Builtinskins1->setFont(bold);

    auto* external = new QMenu(QStringLiteral("External skins"), PopupMenu1);
    external->setObjectName(QStringLiteral("Externalskins1Menu"));
    Externalskins1 = PopupMenu1->addMenu(external);
    Externalskins1->setObjectName(QStringLiteral("Externalskins1"));
    Externalskins1->setIcon(IconFont::icon(0xF07C, 16, kGlyphColor));

    H1 = PopupMenu1->addAction(IconFont::icon(0xF1DA, 16, kGlyphColor), QStringLiteral("History"));
    H1->setObjectName(QStringLiteral("H1"));
    // History and Change password stay disabled until showRibbon enables them.
    H1->setEnabled(false);
    connect(H1, &QAction::triggered, this, [this] { runButtonAction(QStringLiteral("H1")); });
    P1 = PopupMenu1->addAction(IconFont::icon(0xF084, 16, kGlyphColor),
                               QStringLiteral("Change password"));
    P1->setObjectName(QStringLiteral("P1"));
    P1->setEnabled(false);
    connect(P1, &QAction::triggered, this, [this] { runButtonAction(QStringLiteral("P1")); });
    R1 = PopupMenu1->addAction(IconFont::icon(0xF013, 16, kGlyphColor), QStringLiteral("Settings"));
    R1->setObjectName(QStringLiteral("R1"));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TMainForm::PopupMenu1Popup);
    E1 = PopupMenu1->addAction(IconFont::icon(0xF090, 16, kGlyphColor), QStringLiteral("Exit"));
    E1->setObjectName(QStringLiteral("E1"));
    connect(E1, &QAction::triggered, this, &TMainForm::E1Click);
}

// The logo is drawn once at opacity 150/255 into a pixmap of its own. It lets mouse events
// through, so it never blocks the controls under it.
void TMainForm::createFloatingLogo() {
    floatingLogo_ = new QLabel(this);
    floatingLogo_->setObjectName(QStringLiteral("FloatingLogo"));
    QPixmap faded(90, 90);
    faded.fill(Qt::transparent);
    {
        QPainter p(&faded);
        p.setOpacity(150.0 / 255.0);
        p.drawPixmap(0, 0, logoPixmap());
    }
    floatingLogo_->setPixmap(faded);
    floatingLogo_->setFixedSize(90, 90);
    floatingLogo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    floatingLogo_->raise();
}

// The skin bar's right edge sits 4 pixels in from the central widget's right edge, 5 pixels down;
// the logo sits 50 pixels in from the window's bottom right, e.g. at (749, 402) in an 889x542
// window. Both are raised each time, so laid-out widgets never cover them.
void TMainForm::placeOverlays() {
    QWidget* root = centralWidget();
    sPanel1->move(root->width() - sPanel1->width() - 4, 5);
    sPanel1->raise();
    floatingLogo_->move(width() - 50 - floatingLogo_->width(),
                        height() - 50 - floatingLogo_->height());
    floatingLogo_->raise();
}

// The overlays sit outside every layout, so each resize has to place them again.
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
    // systemdatetime posts the clock text as a WM_NEWDATA message; event() hands that message to
    // MSGNewData, which writes status panel 0.
    FTimedTask->setBody(&TMainForm::systemdatetime);
    FTimedTask->start();
    FTimedTask->runNow();
    FTimedTask->setReceiver(this);

    IniName = options.iniName;
    terminate_ = options.terminate;
    // The switch counts only as the first argument: "/acpreview x" sets it, "x /acpreview" does
    // not.
    discolouredGlyphs_ =
        !options.arguments.isEmpty() && options.arguments.first() == QLatin1String("/acpreview");
    readWindowBounds();
    refreshSkinSelector();
    placeOverlays();
}

// -1 marks a missing key. Width and height are raised to the minimum only for the visibility test,
// e.g. a stored width of 300 is tested as 889.
void TMainForm::readWindowBounds() {
    const int top = IniFile::readInteger(IniName, kControl, QStringLiteral("Top"), -1);
    const int left = IniFile::readInteger(IniName, kControl, QStringLiteral("Left"), -1);
    const int width = IniFile::readInteger(IniName, kControl, QStringLiteral("Width"), -1);
    const int height = IniFile::readInteger(IniName, kControl, QStringLiteral("Height"), -1);
    const QRect stored(left, top, std::max(width, minimumWidth()),
                       std::max(height, minimumHeight()));
    if (top != -1 && left != -1 && OnVisibleScreen(stored, ScreenGeometries())) {
        // moving marks the position as chosen, so the window manager keeps it
        move(left, top);
        resize(width, height);
        return;
    }
    // the first start, or bounds left behind by a screen that is gone: a comfortable size,
    // centred on the screen the program starts on
    const QScreen* start = QGuiApplication::screenAt(QCursor::pos());
    // The cursor's screen stands for the screen the program starts on, with the primary screen as
    // a fallback; with no screen at all, the constructor's size and position stay.
    if (start == nullptr)
        start = QGuiApplication::primaryScreen();
    if (start == nullptr)
        return;
    const QRect bounds = ComfortableBounds(start->availableGeometry(), minimumSize());
    move(bounds.topLeft());
    resize(bounds.size());
}

// Only a show that the program asks for runs FormShow; a spontaneous one, sent by the window
// system, does not.
void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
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
    // Accepted even when FormClose threw, so a close request always closes the window.
    event->accept();
}

void TMainForm::FormClose() {
    // ends the event loop once this close has been handled; the steps below still run
    terminateApplication();
    ProcessHousekeeping();
    DSiDisableStandby();
    if (FTimedTask)
        FTimedTask->deactivate();
    // A maximised window's bounds are not written, so the bounds stored by an earlier close stay
    // in the INI file.
    if (!isMaximized())
        writeWindowBounds();
    writeSkinSettings();
}

// A missing built-in directory is replaced by the Skins folder beside the executable, and a stored
// SkinDirectory overrides both. A missing SkinName keeps the manager's current name. SkinActive
// defaults to 1, and any other value, e.g. 2, turns skins off.
void TMainForm::readSkinSettings(const QString& iniName) {
    if (!QFileInfo(sSkinManager1->skinDirectory()).isDir())
        sSkinManager1->setSkinDirectory(QCoreApplication::applicationDirPath() +
                                        QStringLiteral("/Skins"));
    const QString directory =
        IniFile::readString(iniName, kControl, QStringLiteral("SkinDirectory"));
    const QString name = IniFile::readString(iniName, kControl, QStringLiteral("SkinName"));
    const int active = IniFile::readInteger(iniName, kControl, QStringLiteral("SkinActive"), 1);
    if (!directory.isEmpty())
        sSkinManager1->setSkinDirectory(directory);
    sSkinManager1->configure(name.isEmpty() ? sSkinManager1->skinName() : name, active == 1);
}

// SkinActive is written as the text 1 or 0, which readSkinSettings reads back as an integer.
void TMainForm::writeSkinSettings() {
    IniFile::writeString(IniName, kControl, QStringLiteral("SkinDirectory"),
                         sSkinManager1->skinDirectory());
    IniFile::writeString(IniName, kControl, QStringLiteral("SkinName"), sSkinManager1->skinName());
    IniFile::writeString(IniName, kControl, QStringLiteral("SkinActive"),
                         sSkinManager1->active() ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- skins ---------------------------------------------------------------------------------

namespace {

// Removes every ampersand, so a caption such as "&Blue" matches the skin name "Blue".
QString withoutAccelerators(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

} // namespace

// Rebuilds both submenus from scratch and checks the item named like the current skin. Each menu
// has an action group of its own, so each holds at most one check.
void TMainForm::GenerateSkinsList() {
    const QString current = sSkinManager1->skinName();
    QMenu* embedded = Builtinskins1->menu();
    embedded->clear();
    auto* embeddedGroup = new QActionGroup(embedded);
    for (const QString& name : SkinManager::embeddedSkins()) {
        QAction* item = embedded->addAction(name);
        item->setCheckable(true);
        item->setActionGroup(embeddedGroup);
        item->setChecked(name == current);
        connect(item, &QAction::triggered, this, [this, item] { SkinMenuClick(item); });
    }

    QMenu* external = Externalskins1->menu();
    external->clear();
    externalItems_.clear();
    auto* externalGroup = new QActionGroup(external);
    const QStringList names = sSkinManager1->externalSkins();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // External items belong to the action group, not to the menu; they are added to the menu
        // below, or reached through the grid of buttons.
        auto* item = new QAction(names[i], externalGroup);
        item->setCheckable(true);
        item->setChecked(names[i] == current);
        // every twentieth item opens a new column of the menu
        item->setProperty("menuColumn", int(i / 20));
        connect(item, &QAction::triggered, this, [this, item] { SkinMenuClick(item); });
        externalItems_.append(item);
    }
    // Twenty items or fewer go straight into the menu; with more, the menu holds only the single
    // widget action with the grid.
    if (externalItems_.size() <= 20) {
        external->addActions(externalItems_);
    } else {
        // A long list is laid out in columns of twenty: one panel of menu-like buttons, each
        // showing and triggering its item.
        auto* columns = new QWidget(external);
        columns->setObjectName(QStringLiteral("Externalskins1Columns"));
        auto* grid = new QGridLayout(columns);
        grid->setContentsMargins(2, 2, 2, 2);
        grid->setSpacing(0);
        for (qsizetype i = 0; i < externalItems_.size(); ++i) {
            auto* button = new QToolButton(columns);
            button->setDefaultAction(externalItems_[i]);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setFocusPolicy(Qt::StrongFocus);
            // Triggering an item through its grid button closes the whole pop-up menu.
            connect(button, &QToolButton::triggered, PopupMenu1, &QMenu::close);
            // Row i % 20 and column i / 20, e.g. item 23 goes to row 3 of column 1.
            grid->addWidget(button, int(i % 20), int(i / 20));
        }
        auto* panel = new QWidgetAction(external);
        panel->setDefaultWidget(columns);
        external->addAction(panel);
    }
    markDefaultSkinItem();
}

// The checked external item is drawn bold. It becomes the menu's default action only when it is
// one of the menu's own actions, that is, with twenty items or fewer.
void TMainForm::markDefaultSkinItem() {
    QMenu* external = Externalskins1->menu();
    external->setDefaultAction(nullptr);
    for (QAction* item : externalItems_) {
        QFont font = item->font();
        font.setBold(item->isChecked());
        item->setFont(font);
        if (item->isChecked() && external->actions().contains(item))
            external->setDefaultAction(item);
    }
}

QMenu* TMainForm::skinMenu(bool embedded) const {
    return embedded ? Builtinskins1->menu() : Externalskins1->menu();
}

void TMainForm::SkinMenuClick(QAction* item) {
    sSkinManager1->setSkinName(withoutAccelerators(item->text()));
}

// The skin lists are built on the first opening. While both stay empty, because no skins exist,
// they are rebuilt at every opening.
void TMainForm::PopupMenu1Popup() {
    if (Builtinskins1->menu()->isEmpty() && Externalskins1->menu()->isEmpty())
        GenerateSkinsList();
}

// Hue, saturation and brightness go back to 0 before every skin change, and the current frame, if
// there is one, hears of the change first.
void TMainForm::sSkinManager1BeforeChange() {
    sSkinManager1->hueOffset = 0;
    sSkinManager1->saturation = 0;
    sSkinManager1->brightness = 0;
    if (CurrentFrame != nullptr)
        CurrentFrame->BeforeSkinChange();
}

// The frame is told and the menu checks follow the new name only when a frame exists and
// DoNotUpdate is false, the checks only while a skin is in effect. The selector, the status texts
// (elided again for the new font) and housekeeping are always refreshed.
void TMainForm::sSkinManager1AfterChange() {
    if (CurrentFrame != nullptr && !DoNotUpdate) {
        CurrentFrame->AfterSkinChange();
        if (sSkinManager1->skinInEffect()) {
            const QString name = sSkinManager1->skinName();
            for (QAction* item : Builtinskins1->menu()->actions())
                item->setChecked(withoutAccelerators(item->text()) == name);
            for (QAction* item : externalItems_)
                item->setChecked(withoutAccelerators(item->text()) == name);
            markDefaultSkinItem();
        }
    }
    refreshSkinSelector();
    for (int i = 0; i < StatusPanelCount; ++i)
        showStatusText(i);
    ProcessHousekeeping();
}

// Signals are blocked, so filling the list and selecting an item here do not lead back to
// setSkinName.
void TMainForm::refreshSkinSelector() {
    const QSignalBlocker quiet(sSkinSelector1);
    QStringList names = SkinManager::embeddedSkins();
    for (const QString& name : sSkinManager1->externalSkins()) {
        if (!names.contains(name))
            names.append(name);
    }
    // The list holds the embedded skins, then each external skin that is not already listed; it is
    // rebuilt only when its length changes.
    if (sSkinSelector1->count() != names.size()) {
        sSkinSelector1->clear();
        sSkinSelector1->addItems(names);
    }
    // findText gives -1 for a name that is not in the list, which leaves the selector with no
    // current item.
    sSkinSelector1->setCurrentIndex(sSkinSelector1->findText(sSkinManager1->skinName()));
    // The bar's width follows the selector, which grows to its longest name; the bar is then
    // placed again at the right.
    sPanel1->setFixedSize(sPanel1->layout()->sizeHint().expandedTo(QSize(0, 25)));
    placeOverlays();
}

// x() and y() give the frame's position, while width and height give the client size, which
// matches the move and resize in readWindowBounds.
void TMainForm::writeWindowBounds() {
    WriteIntegerKeys(
        [](const QString& key, int value) { IniFile::writeInteger(IniName, kControl, key, value); },
        {{QStringLiteral("Top"), y()},
         {QStringLiteral("Left"), x()},
         {QStringLiteral("Width"), width()},
         {QStringLiteral("Height"), height()}});
}

void TMainForm::E1Click() {
    terminateApplication();
}

// A terminate callback from the start options, when set, takes the place of the application-wide
// termination request.
void TMainForm::terminateApplication() {
    if (terminate_)
        terminate_();
    else
        RequestApplicationTermination();
}

// ---- ribbon --------------------------------------------------------------------------------

void TMainForm::setButtonAction(const QString& buttonName, std::function<void()> action) {
    // Only the object name of a ribbon button is accepted; any other name throws
    // std::invalid_argument. A later call for the same name replaces the earlier action.
    if (speedButton(buttonName) == nullptr)
        throw std::invalid_argument("no ribbon button " + buttonName.toStdString());
    buttonActions_[buttonName] = std::move(action);
}

// Matches on object name; null for an unknown name.
QToolButton* TMainForm::speedButton(const QString& buttonName) const {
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
    sPageControl1->setVisible(true);
    sPageControl1->setEnabled(true);
    H1->setEnabled(true);
    P1->setEnabled(true);
    placeOverlays();
}

void TMainForm::runButtonAction(const QString& buttonName) {
    const auto found = buttonActions_.find(buttonName);
    // A name that has no action, or only an empty one, does nothing.
    if (found == buttonActions_.end() || !found->second)
        return;
    const std::function<void()> action = found->second; // an action may replace itself
    // An exception from the action is reported here instead of leaving the click handler.
    NotifyGuarded([&] {
        action();
        return true;
    });
}

// The pop-up is made on the first click and reused after that. It is shown under the button's
// bottom-left corner, then moved so that its frame lies within the screen's available area.
void TMainForm::sSpeedButton1Click() {
    if (PopupScalings == nullptr)
        PopupScalings = new TPopupScalings(this);
    PopupScalings->move(sSpeedButton1->mapToGlobal(QPoint(0, sSpeedButton1->height())));
    PopupScalings->show();
    // Under the button, but whole on its screen: the button sits at the window's right edge,
    // so a window near the screen's right edge would cut the pop-up off.
    if (const QScreen* screen = sSpeedButton1->screen())
        PopupScalings->move(
            MovedInside(PopupScalings->frameGeometry(), screen->availableGeometry()).topLeft());
}

// The scale is the custom value in CustomPpi mode and the screen's own otherwise. Before a change,
// the window's normal bounds are stored under the old scale; after it, bounds stored for the new
// scale come back, e.g. going 96, 144, then 96 restores the bounds kept at 96.
void TMainForm::applyScaling() {
    const int ppi = sSkinManager1->scaleMode == SkinManager::ScaleMode::CustomPpi
                        ? sSkinManager1->customPixelsPerInch
                        : Scaling::screenPixelsPerInch();
    const int before = Scaling::pixelsPerInch();
    // Bounds are stored only for a visible window that is neither maximised nor full screen.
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
    keepOnScreen();
    placeOverlays();
}

void TMainForm::keepOnScreen() {
    // A larger scale must not push the window past its screen: the appearance controls at its
    // top right, "Change DPI" among them (the way back), stay within reach.
    const QScreen* screen = this->screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // frame is the size of the title bar and borders, the frame size less the client size; room is
    // what the client may take, at least 1x1.
    const QSize frame = frameGeometry().size() - size();
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    // The minimum size is lowered to the room first, or the resize below could not shrink the
    // window below its old minimum.
    setMinimumSize(minimumSize().boundedTo(room));
    if (isMaximized() || isFullScreen())
        return;
    resize(size().boundedTo(room));
    move(MovedInside(frameGeometry(), area).topLeft());
}
// Each ribbon button runs the action stored under its own object name.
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
    // A 140 ms fade runs only with animation on, a skin active, no loading under way and the
    // window visible.
    if (Animated && sSkinManager1->active() && !AppLoading && isVisible())
        fadeIn(page, 140);
    ProcessHousekeeping();
}

// Asks an open connection for the server's version; a failed query gives "not reachable", and a
// closed or absent connection gives "not connected". The program version falls back to
// VESTREL_VERSION when the application sets none.
QString TMainForm::AboutText() {
    QString server = QStringLiteral("not connected");
    if (DataCon != nullptr && DataCon->UniConnection1().isOpen()) {
        try {
            const PgResult version =
                DataCon->UniConnection1().exec(QStringLiteral("SHOW server_version"));
            if (version.rowCount() > 0)
                server = QStringLiteral("PostgreSQL ") + version.text(0, 0);
        } catch (const std::exception&) {
            server = QStringLiteral("not reachable");
        }
    }
    return QStringLiteral("Program version: %1\nQt version: %2\nDatabase server: %3")
        .arg(QCoreApplication::applicationVersion().isEmpty()
                 ? QStringLiteral(VESTREL_VERSION)
                 : QCoreApplication::applicationVersion(),
             QString::fromLatin1(qVersion()), server);
}

// Modal; returns once OK is pressed or the box is closed. The dialog lives on the stack, and the
// widgets it owns go with it.
void TMainForm::ShowAbout() {
    QDialog about(this);
    about.setObjectName(QStringLiteral("AboutWindow"));
    about.setWindowTitle(QStringLiteral("About ") + kCaption);
    auto* column = new QVBoxLayout(&about);
    auto* logo = new QLabel(&about);
    logo->setPixmap(logoPixmap().scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* title = new QLabel(kCaption, &about);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    title->setFont(bold);
    auto* head = new QHBoxLayout;
    head->addWidget(logo);
    head->addWidget(title, 1);
    column->addLayout(head);
    auto* text = new QLabel(AboutText(), &about);
    text->setObjectName(QStringLiteral("AboutText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    column->addWidget(buttons);
    about.exec();
}

// Opacity runs from 0 to 1 over the given time. The animation belongs to the widget and deletes
// itself once stopped; at the end, setGraphicsEffect(nullptr) deletes the effect.
void TMainForm::fadeIn(QWidget* widget, int milliseconds) {
    if (widget == nullptr)
        return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(milliseconds);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // the effect goes once the fade is over, so the widget draws as usual again
    connect(fade, &QPropertyAnimation::finished, widget,
            [widget] { widget->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The menu opens under the Menu tab's bottom-left corner, wherever the tab has been dragged to,
// since its index is looked up each time.
void TMainForm::dropDownMainMenu() {
    QTabBar* bar = sPageControl1->tabBar();
    const QRect tab = bar->tabRect(sPageControl1->indexOf(sTabSheet1));
    PopupMenu1->popup(bar->mapToGlobal(tab.bottomLeft()));
}

// Presses and double-clicks on the Menu tab are swallowed, so that tab never becomes current by
// mouse; only a left press opens the menu. Every other event goes on as usual.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sPageControl1->tabBar() && (event->type() == QEvent::MouseButtonPress ||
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
    // A panel number outside 0 to StatusPanelCount - 1 is ignored.
    if (panel < 0 || panel >= StatusPanelCount)
        return;
    statusTexts_[panel] = text;
    showStatusText(panel);
}

void TMainForm::showStatusText(int panel) {
    // a text longer than its panel ends with an ellipsis; the whole text is the tool tip
    QLabel* label = statusPanels_[panel];
    const QString& text = statusTexts_[panel];
    const QMargins margins = label->contentsMargins();
    // 12 pixels are kept free besides the margins, e.g. panel 1, 250 wide with no margins, elides
    // its text at 238 pixels.
    const int room = label->width() - margins.left() - margins.right() - 12;
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    // The tool tip is set only when the text has been cut.
    label->setToolTip(shown == text ? QString() : text);
    label->setAccessibleName(text);
}

// May be called from any thread: off the window's thread it queues itself to run on that thread.
// The message may cover the panels while it shows; repaint draws it at once.
void TMainForm::showReconnecting(bool reconnecting) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, reconnecting] { showReconnecting(reconnecting); }, Qt::QueuedConnection);
        return;
    }
    if (reconnecting)
        sStatusBar1->showMessage(ReconnectingText);
    else
        sStatusBar1->clearMessage();
    sStatusBar1->repaint();
}

QString TMainForm::statusText(int panel) const {
    return panel >= 0 && panel < StatusPanelCount ? statusTexts_[panel] : QString();
}

// e.g. when TimeToStr gives 10:15:00, the text is "Time Check : 10:15:00 " with a trailing space.
QString TMainForm::ClockText(const QTime& time) {
    return QStringLiteral("Time Check : ") + TimeToStr(time) + QStringLiteral(" ");
}

void TMainForm::systemdatetime(TimedTask& task) {
    task.post(WM_NEWDATA, {{QStringLiteral("Date"), ClockText(QTime::currentTime())}});
}

void TMainForm::MSGNewData(const TaskMessageEvent& message) {
    ProcessHousekeeping();
    setStatusText(0, message.values().value(QStringLiteral("Date")).toString());
}

// Every task message counts as handled; one other than WM_NEWDATA is dropped.
bool TMainForm::event(QEvent* event) {
    if (event->type() == TaskMessageEvent::eventType()) {
        const auto* message = static_cast<TaskMessageEvent*>(event);
        if (message->message() == WM_NEWDATA)
            MSGNewData(*message);
        return true;
    }
    return QMainWindow::event(event);
}

// ---- frame host ----------------------------------------------------------------------------

void TMainForm::CreateNewFrame(const FrameType& type, QObject* sender) {
    // The current frame becomes the old one; an OldFrame left from an earlier swap is kept only
    // when there is no current frame.
    if (CurrentFrame != nullptr)
        OldFrame = CurrentFrame;
    // A frame of another class stays in OldFrame until UpdateFrame has the new one ready, and is
    // destroyed only then.
    if (OldFrame != nullptr && type.isInstance(OldFrame)) {
        // the same kind of frame is made afresh, so its data are loaded anew
        CurrentFrame = nullptr;
        delete std::exchange(OldFrame, nullptr);
    }
    TCustomInfoFrame* frame = nullptr;
    try {
        frame = type.create(this);
    } catch (...) {
        // a frame of another class stays where it was; otherwise the area is left empty
        CurrentFrame = std::exchange(OldFrame, nullptr);
        throw;
    }
    CurrentFrame = frame;
    // A new frame is scaled to the current pixels per inch before it is placed.
    Scaling::scaleTree(frame);
    UpdateFrame(sender);
}

void TMainForm::UpdateFrame(QObject* sender) {
    if (CurrentFrame == nullptr)
        return;
    // A ribbon button's frame stays hidden until it is ready; any other is shown as soon as it
    // is placed.
    const auto* button = qobject_cast<QToolButton*>(sender);
    // A button with an icon counts as a ribbon button; a null sender, or a button without an icon,
    // shows the frame at once.
    const bool hideUntilReady = button != nullptr && !button->icon().isNull();
    if (hideUntilReady)
        CurrentFrame->hide();
    // The frame is parented and put into the area's single grid cell once; a frame already in the
    // area keeps its place.
    if (CurrentFrame->parentWidget() != PanelContainer) {
        CurrentFrame->setParent(PanelContainer);
        static_cast<QGridLayout*>(PanelContainer->layout())->addWidget(CurrentFrame, 0, 0);
    }
    if (!hideUntilReady)
        CurrentFrame->show();
    // If setup throws, the new frame is deleted and the old one becomes current again before the
    // error goes on.
    try {
        UpdateFrameControls();
    } catch (...) {
        discardNewFrame();
        throw;
    }
    CurrentFrame->show();
    if (Animated && sSkinManager1->active() && !AppLoading && isVisible())
        fadeIn(CurrentFrame, 80);
    // The old frame is destroyed only after the new one shows. BeforeDestruct runs first, and the
    // unique_ptr deletes the frame even if BeforeDestruct throws.
    if (OldFrame != nullptr) {
        const std::unique_ptr<TCustomInfoFrame> old(std::exchange(OldFrame, nullptr));
        old->BeforeDestruct();
    }
    placeOverlays();
}

void TMainForm::UpdateFrameControls() {
    if (CurrentFrame != nullptr)
        CurrentFrame->AfterCreation();
}

// OldFrame is emptied as the kept frame becomes current again, so a later UpdateFrame will not
// destroy it.
void TMainForm::discardNewFrame() {
    delete std::exchange(CurrentFrame, nullptr);
    CurrentFrame = std::exchange(OldFrame, nullptr);
}
