/*
 * Tests the main window's look: where it opens, which skin it uses and how that choice is read
 * from and written back to the [Control] section of the ini file, and the skin menus built from
 * embedded and external .qss skins. It also covers accessible names, the about window, and scaling
 * through the "Change DPI" pop-up and its track bar. SkinTest saves the application's palette,
 * font and style sheet before each test and restores them afterwards, because a skin restyles
 * every window. Menus are filled by emitting PopupMenu1's aboutToShow before they are inspected.
 * Tests that change the scale set it back to 96 at their end.
 */
#include "MainFormFixture.h"
#include "QtPrinters.h"
#include "appearance/PopupScalings.h"
#include "appearance/Scaling.h"
#include "appearance/SkinManager.h"
#include "data/IniFile.h"
#include "data/PgResult.h"
#include "data/PgSession.h"
#include "support/DataConFixture.h"
#include "widgets/AccessibleNames.h"
#include "widgets/CustomInfoFrames.h"
#include "widgets/ScreenPlacement.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// ---- where the main window opens -----------------------------------------------------------

TEST(ScreenPlacement, StoredBoundsCountOnlyWhenTheirTitleStripIsOnAScreen) {
    // Two screens side by side, the second one shorter. The "gone" case starts at 3300, past the
    // second screen's right edge at 1920 + 1280 = 3200.
    const QList<QRect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* name;
        QRect bounds;
        bool visible;
    };
    // Only 40 px of the window show when x = -860 with a width of 900, and that is not enough. At
    // y = -590 only the bottom 10 px are on screen and the title strip is off it.
    const Case cases[] = {
        {"on the first screen", {100, 100, 900, 600}, true},
        {"on the second screen", {2000, 50, 900, 600}, true},
        {"across both", {1500, 10, 900, 600}, true},
        {"left of every screen", {-2000, 100, 900, 600}, false},
        {"below every screen", {100, 1500, 900, 600}, false},
        {"right of a screen that is gone", {3300, 100, 900, 600}, false},
        {"only the bottom edge shows", {100, -590, 900, 600}, false},
        {"only 40 px of the title show", {-860, 100, 900, 600}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnVisibleScreen(c.bounds, screens), c.visible);
    }
}

TEST(ScreenPlacement, AComfortableSizeIsMostOfTheScreenCentredButNeverBelowTheMinimum) {
    // On the laptop, 1366 x 0.85 gives 1161 and 728 x 0.85 gives 618, both truncated. Centred,
    // that is x = (1366 - 1161) / 2 = 102 and y = (728 - 618) / 2 = 55.
    const QSize minimum(889, 542);
    // a laptop screen: 85 % of it, centred
    EXPECT_EQ(ComfortableBounds({0, 0, 1366, 728}, minimum), QRect(102, 55, 1161, 618));
    // a large monitor: a comfortable cap, not the whole screen
    EXPECT_EQ(ComfortableBounds({1920, 0, 2560, 1400}, minimum).size(), QSize(1400, 900));
    // A capped size must still lie inside the monitor, which here starts at x = 1920.
    EXPECT_TRUE(
        QRect(1920, 0, 2560, 1400).contains(ComfortableBounds({1920, 0, 2560, 1400}, minimum)));
    // a screen smaller than the minimum: the minimum, from the screen's corner
    EXPECT_EQ(ComfortableBounds({0, 0, 800, 600}, minimum), QRect(0, 29, 889, 542));
}

// ---- skins ---------------------------------------------------------------------------------

std::vector<std::string> gSkinLog;

// Logs the skin name at each notification, so a test can see that an open frame is told of a
// change and in which order.
class SkinFrame : public TCustomInfoFrame {
public:
    explicit SkinFrame(QWidget* owner) : TCustomInfoFrame(owner) {}
    void BeforeSkinChange() override { gSkinLog.push_back("before " + skin()); }
    void AfterSkinChange() override { gSkinLog.push_back("after " + skin()); }

private:
    // Reads the live skin name from the main window's skin manager. Before a change this is still
    // the old skin, and after it the new one.
    static std::string skin() { return MainWindow()->sSkinManager1->skinName().toStdString(); }
};

// A main window whose skin changes are undone afterwards, since they reach the whole
// application.
class SkinTest : public MainFormTest {
protected:
    // The temporary skin folder must exist, since the skin tests write .qss files into it.
    void SetUp() override {
        MainFormTest::SetUp();
        palette_ = qApp->palette();
        font_ = qApp->font();
        sheet_ = qApp->styleSheet();
        gSkinLog.clear();
        ASSERT_TRUE(skins_.isValid());
    }
    // Puts back the application-wide look saved in SetUp, so one test's skin cannot leak into the
    // next.
    void TearDown() override {
        MainFormTest::TearDown();
        qApp->setStyleSheet(sheet_);
        qApp->setPalette(palette_);
        qApp->setFont(font_);
    }

    QString skinDir() const { return skins_.path(); }
    // Writes name.qss into the test's skin folder; an empty sheet still makes a listed skin.
    void addExternalSkin(const QString& name, const QByteArray& sheet) {
        QFile f(skins_.filePath(name + ".qss"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sheet);
    }
    // Reads what the window wrote to the ini file, normally at close.
    QString key(const char* name) { return IniFile::readString(iniPath, "Control", name); }
    // Collects the texts of the checked actions in menu order, which shows which skin carries the
    // mark.
    static QStringList checked(const QList<QAction*>& items) {
        QStringList names;
        for (const QAction* item : items) {
            if (item->isChecked())
                names << item->text();
        }
        return names;
    }

private:
    QTemporaryDir skins_;
    QPalette palette_;
    QFont font_;
    QString sheet_;
};

TEST_F(SkinTest, TheThreeKeysAreReadAtStartAndWrittenBackAtClose) {
    struct Case {
        const char* name;
        QByteArray ini; // empty: no file
        bool active;
        const char* skin;
        bool ownDirectory; // the folder of the test's skins, else "Skins" beside the program
        const char* writtenActive;
    };
    // Appended to the "skins on" case so that its skin folder is the test's own.
    const QByteArray dir = ("SkinDirectory=" + skinDir() + "\n").toUtf8();
    // SkinActive counts as on when it is absent, empty or "1"; "yes" and "2" turn skins off and
    // are written back as "0". An empty or missing SkinName falls back to "Notes Leather
    // (internal)".
    const Case cases[] = {
        {"no file", "", true, "Notes Leather (internal)", false, "1"},
        {"skins on", "[Control]\nSkinActive=1\nSkinName=Flat Box (internal)\n" + dir, true,
         "Flat Box (internal)", true, "1"},
        {"a word", "[Control]\nSkinActive=yes\n", false, "Notes Leather (internal)", false, "0"},
        {"zero", "[Control]\nSkinActive=0\nSkinName=SketchPad (internal)\n", false,
         "SketchPad (internal)", false, "0"},
        {"two", "[Control]\nSkinActive=2\n", false, "Notes Leather (internal)", false, "0"},
        {"empty values", "[Control]\nSkinActive=\nSkinName=\nSkinDirectory=\n", true,
         "Notes Leather (internal)", false, "1"},
        {"a missing skin folder", "[Control]\nSkinDirectory=/no/such/skins\n", true,
         "Notes Leather (internal)", false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts either from no file or from exactly its own contents.
        QFile::remove(iniPath);
        if (!c.ini.isEmpty())
            writeIni(c.ini);
        createForm();
        SkinManager* skins = form->sSkinManager1;
        EXPECT_EQ(skins->active(), c.active);
        EXPECT_EQ(skins->skinName(), c.skin);
        // A stored folder is kept even when it does not exist. An empty or absent value means
        // "Skins" beside the program.
        const QString expectedDir = c.ownDirectory ? skinDir()
                                    : QString(c.name) == "a missing skin folder"
                                        ? QStringLiteral("/no/such/skins")
                                        : QCoreApplication::applicationDirPath() + "/Skins";
        EXPECT_EQ(skins->skinDirectory(), expectedDir);
        // with skins off the windows have no skin sheet; on, the skin draws the ribbon
        EXPECT_EQ(qApp->styleSheet().contains("sPageControl1"), c.active);

        form->show();
        // Closing writes the three keys back; this is checked below.
        ASSERT_TRUE(form->close());
        EXPECT_EQ(key("SkinDirectory"), expectedDir);
        EXPECT_EQ(key("SkinName"), c.skin);
        EXPECT_EQ(key("SkinActive"), c.writtenActive);
        // a missing folder lists no external skin
        if (QString(c.name) == "a missing skin folder") {
            EXPECT_TRUE(skins->externalSkins().isEmpty());
        }
    }
}

// The 45 files plus one folder holding a sheet give 46 items, while a folder with no sheet gives
// none. With 20 to a column, items 0-19, 20-39 and 40-45 fill three columns.
TEST_F(SkinTest, FortyFiveExternalSkinsMakeThreeColumnsOfTwenty) {
    for (int i = 0; i < 45; ++i)
        addExternalSkin(QStringLiteral("Skin %1").arg(i, 2, 10, QLatin1Char('0')), "");
    QDir(skinDir()).mkdir("Folder skin");
    QFile inner(skinDir() + "/Folder skin/look.qss");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    QDir(skinDir()).mkdir("Empty folder"); // holds no sheet: no skin
    writeIni(("[Control]\nSkinName=Skin 07\nSkinDirectory=" + skinDir() + "\n").toUtf8());
    createForm();
    // Emitted by hand so that the lists are built as they would be just before the menu opens.
    emit form->PopupMenu1->aboutToShow();

    const QList<QAction*>& items = form->externalSkinItems();
    ASSERT_EQ(items.size(), 46);
    // "Folder skin" sorts ahead of every "Skin" name.
    EXPECT_EQ(items.front()->text(), "Folder skin");
    EXPECT_EQ(items.back()->text(), "Skin 44");
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->property("menuColumn").toInt(), i / 20) << i;
    auto* columns = form->skinMenu(false)->findChild<QWidget*>("Externalskins1Columns");
    ASSERT_NE(columns, nullptr);
    auto* grid = static_cast<QGridLayout*>(columns->layout());
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->rowCount(), 20);
    // the current skin is checked and the bold default item
    EXPECT_EQ(checked(items), QStringList{"Skin 07"});
    // "Skin 07" sits at index 8 because "Folder skin" takes index 0. The stored skin is both
    // checked and the bold default item.
    EXPECT_TRUE(items[8]->font().bold());
    EXPECT_FALSE(items[9]->font().bold());
    // The embedded menu lists the four internal skins.
    EXPECT_EQ(form->skinMenu(true)->actions().size(), 4);
}

TEST_F(SkinTest, AnAcceleratedCaptionStillSelectsAndChecksAndTheFrameHearsOfTheChange) {
    addExternalSkin("Ocean", "QPushButton { color: #123456; }");
    writeIni(("[Control]\nSkinDirectory=" + skinDir() + "\n").toUtf8());
    createForm();
    emit form->PopupMenu1->aboutToShow();
    const QList<QAction*> embedded = form->skinMenu(true)->actions();
    ASSERT_EQ(embedded.size(), 4);
    EXPECT_EQ(checked(embedded), QStringList{"Notes Leather (internal)"});

    // with no frame shown too, the marks follow the skin however it was chosen
    embedded[1]->trigger();
    EXPECT_EQ(form->sSkinManager1->skinName(), "Flat Box (internal)");
    EXPECT_EQ(form->sSkinSelector1->currentText(), "Flat Box (internal)");
    EXPECT_EQ(checked(embedded), QStringList{"Flat Box (internal)"});
    const int sketch = form->sSkinSelector1->findText("SketchPad (internal)");
    form->sSkinSelector1->setCurrentIndex(sketch);
    // setCurrentIndex alone does not emit activated, so the signal is emitted as a user's pick
    // would emit it.
    emit form->sSkinSelector1->activated(sketch);
    EXPECT_EQ(form->sSkinManager1->skinName(), "SketchPad (internal)");
    EXPECT_EQ(checked(embedded), QStringList{"SketchPad (internal)"});

    // with a frame: the menu system's "&" is dropped, the marks follow, the frame is told
    form->CreateNewFrame<SkinFrame>(nullptr);
    // An "&" like the one the menu system adds must not reach the skin name, yet the mark stays on
    // the action with its own text.
    embedded[2]->setText("Notes &Plastic (internal)");
    embedded[2]->trigger();
    EXPECT_EQ(form->sSkinManager1->skinName(), "Notes Plastic (internal)");
    EXPECT_EQ(checked(embedded), QStringList{"Notes &Plastic (internal)"});
    // One "before" with the old skin and one "after" with the new, even though two skins were
    // picked earlier; only this last change happens with the frame open.
    EXPECT_EQ(gSkinLog, (std::vector<std::string>{"before SketchPad (internal)",
                                                  "after Notes Plastic (internal)"}));

    // an external skin: its sheet draws every window, its item becomes the bold default
    form->externalSkinItems().front()->trigger();
    // The external sheet becomes the whole application sheet as written, and no embedded item
    // stays checked.
    EXPECT_EQ(qApp->styleSheet(), "QPushButton { color: #123456; }");
    EXPECT_EQ(checked(embedded), QStringList{});
    EXPECT_EQ(form->skinMenu(false)->defaultAction(), form->externalSkinItems().front());
}

// Skins stored as off: no skin is ticked, "Use skins" turns them on again, and so does a skin
// picked in the selector; an empty "External skins" says how to add one and finds one added.
TEST_F(SkinTest, SkinsOffTickNoSkinAndTheMenuTurnsThemOnAgain) {
    // SkinActive=0 with a stored name: the name is kept but nothing is ticked.
    writeIni(
        ("[Control]\nSkinActive=0\nSkinName=Flat Box (internal)\nSkinDirectory=" + skinDir() + "\n")
            .toUtf8());
    createForm();
    emit form->PopupMenu1->aboutToShow();
    const QList<QAction*> embedded = form->skinMenu(true)->actions();
    // The "Use skins" item lives in PopupMenu1 and starts unchecked here.
    QAction* use = form->skinMenus->activeItem();
    ASSERT_NE(use, nullptr);
    EXPECT_TRUE(form->PopupMenu1->actions().contains(use));
    EXPECT_FALSE(use->isChecked());
    EXPECT_EQ(checked(embedded), QStringList{});

    // An empty external menu holds one disabled hint that names the .qss extension and the folder.
    const QList<QAction*> hint = form->skinMenu(false)->actions();
    ASSERT_EQ(hint.size(), 1);
    EXPECT_FALSE(hint[0]->isEnabled());
    EXPECT_TRUE(hint[0]->text().contains(".qss")) << hint[0]->text().toStdString();
    EXPECT_TRUE(hint[0]->text().contains(skinDir())) << hint[0]->text().toStdString();
    addExternalSkin("Ocean", "QPushButton { color: #123456; }");
    // Emitting aboutToShow again rescans the folder, so a skin added while the program runs is
    // found.
    emit form->PopupMenu1->aboutToShow();
    ASSERT_EQ(form->externalSkinItems().size(), 1);
    EXPECT_EQ(form->skinMenu(false)->actions(), form->externalSkinItems());

    // Each trigger toggles skins on or off; turned back on, the stored "Flat Box" is in effect and
    // ticked.
    use->trigger();
    EXPECT_TRUE(form->sSkinManager1->active());
    EXPECT_TRUE(use->isChecked());
    EXPECT_TRUE(qApp->styleSheet().contains("sPageControl1"));
    EXPECT_EQ(checked(embedded), QStringList{"Flat Box (internal)"});

    use->trigger();
    EXPECT_FALSE(form->sSkinManager1->active());
    EXPECT_EQ(checked(embedded), QStringList{});
    // Picking a skin in the selector while skins are off turns them on as well.
    const int sketch = form->sSkinSelector1->findText("SketchPad (internal)");
    form->sSkinSelector1->setCurrentIndex(sketch);
    emit form->sSkinSelector1->activated(sketch);
    EXPECT_TRUE(form->sSkinManager1->active());
    EXPECT_TRUE(use->isChecked());
    EXPECT_EQ(checked(embedded), QStringList{"SketchPad (internal)"});

    // kept for the next run, by "Exit" as by the close box
    form->E1->trigger();
    EXPECT_EQ(key("SkinActive"), "1");
    EXPECT_EQ(key("SkinName"), "SketchPad (internal)");
}

TEST_F(SkinTest, EachEmbeddedSkinIsItsOwnLookAndRestylesEveryOpenWindow) {
    createForm();
    QWidget other; // another window already open
    other.show();
    QStringList windows, fonts, sheets;
    // Each embedded skin must differ from the others in window colour, font family and sheet; the
    // four sets are counted after the loop.
    for (const QString& name : SkinManager::embeddedSkins()) {
        SCOPED_TRACE(name.toStdString());
        form->sSkinSelector1->setCurrentIndex(form->sSkinSelector1->findText(name));
        emit form->sSkinSelector1->activated(form->sSkinSelector1->currentIndex());
        EXPECT_EQ(form->sSkinManager1->skinName(), name);
        EXPECT_TRUE(form->sSkinManager1->skinInEffect());
        // A window that was already open takes the new palette too.
        EXPECT_EQ(other.palette().color(QPalette::Window), qApp->palette().color(QPalette::Window));
        EXPECT_FALSE(qApp->styleSheet().contains('@')) << "a placeholder left unfilled";
        windows << qApp->palette().color(QPalette::Window).name();
        fonts << qApp->font().family();
        sheets << qApp->styleSheet();
        // the selector shows the whole name
        const int needed = form->sSkinSelector1->fontMetrics().horizontalAdvance(name);
        // The selector is wide enough for the whole skin name.
        EXPECT_GT(form->sSkinSelector1->width(), needed);
    }
    EXPECT_EQ(QSet<QString>(windows.begin(), windows.end()).size(), 4);
    EXPECT_EQ(QSet<QString>(fonts.begin(), fonts.end()).size(), 4);
    EXPECT_EQ(QSet<QString>(sheets.begin(), sheets.end()).size(), 4);

    // skins off: the plain platform look
    form->sSkinManager1->setActive(false);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(qApp->palette(), qApp->style()->standardPalette());
}

// A skin added to the folder while the program runs joins the selector once picked, and the
// selector, already shown, widens to show its whole name.
TEST_F(SkinTest, ASkinAddedLaterWidensTheShownSelector) {
    writeIni(("[Control]\nSkinDirectory=" + skinDir() + "\n").toUtf8());
    createForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QString name = QStringLiteral("Harbour at dusk, deep blue with copper accents");
    // The name is longer than the shown selector is wide, so passing the final check needs the
    // selector to widen.
    ASSERT_GT(form->sSkinSelector1->fontMetrics().horizontalAdvance(name),
              form->sSkinSelector1->width());
    addExternalSkin(name, "QPushButton { color: #123456; }");
    emit form->PopupMenu1->aboutToShow();
    ASSERT_EQ(form->externalSkinItems().size(), 1);
    form->externalSkinItems().front()->trigger();
    ASSERT_NE(form->sSkinSelector1->findText(name), -1);
    EXPECT_EQ(form->sSkinSelector1->currentText(), name);
    EXPECT_GT(form->sSkinSelector1->width(),
              form->sSkinSelector1->fontMetrics().horizontalAdvance(name));
}

} // namespace

namespace {

// ---- accessible names ----------------------------------------------------------------------

TEST(AccessibleNames, LabelsNameTheirBoxesInPlainTextAndIconButtonsGetTheirHint) {
    // Markup, single "&" marks and a trailing colon with its spaces are dropped, and "&&" becomes
    // "&". A colon inside the text, as in "Office : all", stays.
    const std::pair<const char*, const char*> texts[] = {
        {"<b>Type : </b>", "Type"},
        {"Skin name :", "Skin name"},
        {"&Amount:", "Amount"},
        {"Profit && Loss", "Profit & Loss"},
        {"<b>Office : </b><i>all</i>", "Office : all"},
    };
    for (const auto& [text, plain] : texts)
        EXPECT_EQ(PlainAccessibleText(text), plain) << text;

    // Names are given when the window is shown, so the hook is installed before that.
    InstallAccessibleNames();
    QWidget window;
    auto* label = new QLabel("<b>Type : </b>", &window);
    auto* box = new QComboBox(&window);
    label->setBuddy(box);
    auto* named = new QLineEdit(&window);
    named->setAccessibleName("Amount in pesos");
    auto* namedLabel = new QLabel("<b>Amount : </b>", &window);
    namedLabel->setBuddy(named);
    auto* icon = new QToolButton(&window);
    icon->setToolTip("Save");
    auto* captioned = new QToolButton(&window);
    captioned->setText("Go");
    window.show(); // named as it is shown

    EXPECT_EQ(box->accessibleName(), "Type");
    // An accessible name that is already set is kept rather than taken from the label.
    EXPECT_EQ(named->accessibleName(), "Amount in pesos");
    EXPECT_EQ(icon->accessibleName(), "Save");
    // Only a button without text takes its tooltip as its name; a captioned button stays unnamed.
    EXPECT_EQ(captioned->accessibleName(), "");
}

} // namespace

namespace {

// ---- about ---------------------------------------------------------------------------------

class AboutTest : public pgtest::DataConTest {};

TEST_F(AboutTest, TheAboutWindowNamesTheProgramQtAndTheServerVersion) {
    TMainForm::StartOptions options;
    options.data = DataCon;
    QTemporaryDir dir;
    options.iniName = dir.filePath("System_Control.ini");
    options.terminate = [] {};
    options.clockInterval = std::chrono::hours(1);
    TMainForm form(options);
    // The server's own version is queried, so the expected line matches whatever server the test
    // connects to.
    const QString server = DataCon->UniConnection1().exec("SHOW server_version").text(0, 0);

    QString shown;
    // The timer is queued before the click. Because the about window is modal, the timer fires
    // inside it, reads the text and closes it, and only then does click() return.
    QTimer::singleShot(0, [&] {
        auto* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        shown = about->findChild<QLabel*>("AboutText")->text();
        about->close();
    });
    form.AboutButton->click();
    EXPECT_THAT(shown.toStdString(), testing::HasSubstr("Program version: 1.0.0"));
    EXPECT_THAT(shown.toStdString(), testing::HasSubstr(std::string("Qt version: ") + qVersion()));
    EXPECT_THAT(shown.toStdString(),
                testing::HasSubstr("Database server: PostgreSQL " + server.toStdString()));
}

} // namespace

namespace {

// ---- scaling -------------------------------------------------------------------------------

TEST(ScalingTrackBar, PositionsWithinTwoOfAStandardValueSnapToIt) {
    const std::pair<int, int> cases[] = {{118, 120}, {117, 117}, {120, 120}, {94, 96}, {98, 96},
                                         {99, 99},   {146, 144}, {190, 192}, {72, 72}, {288, 288}};
    // A value within 2 of a standard one snaps to it: 118 becomes 120 and 98 becomes 96, while 117
    // and 99 are 3 away and stay.
    for (const auto& [position, snapped] : cases)
        EXPECT_EQ(ScalingTrackBar::Snapped(position), snapped) << position;
    // the marks: width x (v - min) / (max - min + 3) + left + 3, in whole numbers
    EXPECT_EQ(ScalingTrackBar::ArrowX(219, 10, 96, 72, 288), 37);
    EXPECT_EQ(ScalingTrackBar::ArrowX(219, 10, 192, 72, 288), 133);

    // each mark carries its number: ink under every arrow, where the number goes
    ScalingTrackBar bar;
    bar.resize(300, bar.minimumHeight());
    const QImage drawn = bar.grab().toImage();
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.orientation = Qt::Horizontal;
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.value();
    const QRect channel =
        bar.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, &bar);
    const QRgb ink = bar.palette().color(QPalette::WindowText).rgb();
    for (const int v : ScalingTrackBar::ArrowArray) {
        const int x = ScalingTrackBar::ArrowX(channel.width(), channel.left(), v, bar.minimum(),
                                              bar.maximum());
        int inked = 0;
        // Scans a 17 px wide band from 12 px below the channel to the image's bottom. A pixel
        // counts as ink when its grey is below the ink's grey plus 80.
        for (int y = channel.bottom() + 12; y < drawn.height(); ++y)
            for (int dx = -8; dx <= 8; ++dx)
                inked += qGray(drawn.pixel(x + dx, y)) < qGray(ink) + 80 ? 1 : 0;
        EXPECT_GT(inked, 6) << "no number under the mark of " << v;
    }
}

// A frame with a fixed-size button and a fixed font pixel size, so that what scaling changes can
// be measured exactly.
class FixedControlsFrame : public TCustomInfoFrame {
public:
    explicit FixedControlsFrame(QWidget* owner) : TCustomInfoFrame(owner) {
        button = new QToolButton(this);
        // high enough for its style at any scale, so only the scaling sets its size
        button->setFixedSize(26, 24);
        button->setIconSize(QSize(16, 16));
        button->move(40, 10);
        QFont f = font();
        f.setPixelSize(11);
        button->setFont(f);
    }
    QToolButton* button;
};

TEST_F(SkinTest, ACustomValueRescalesTheRunningProgramAndAutoScalingReturns) {
    createForm();
    form->showRibbon();
    form->show();
    form->CreateNewFrame<FixedControlsFrame>(nullptr);
    const double fontBefore = qApp->font().pointSizeF();
    const QRect boundsBefore = form->geometry();

    form->sSpeedButton1->click(); // "Change DPI"
    auto* popup = form->findChild<TPopupScalings*>("PopupScalings");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // the button is at the window's right edge; the pop-up stays whole on the screen
    const QRect screenArea = form->screen()->availableGeometry();
    EXPECT_TRUE(screenArea.contains(popup->frameGeometry()))
        << popup->frameGeometry().x() << "+" << popup->frameGeometry().width() << " on "
        << screenArea.width();
    EXPECT_EQ(popup->sSpeedButton2->text(), "Custom PixelsPerInch value: 96");
    popup->sSpeedButton2->click();
    EXPECT_EQ(form->sSpeedButton1->text(), "Custom PPI: 96");
    popup->sTrackBar1->setValue(144);
    // Emitted by hand as the release of the thumb, which is when a chosen value is applied.
    emit popup->sTrackBar1->sliderReleased();

    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(form->sSpeedButton1->text(), "Custom PPI: 144");
    EXPECT_EQ(popup->sSpeedButton2->text(), "Custom PixelsPerInch value: 144");
    // 144 is 1.5 times 96. So 106 x 70 becomes 159 x 105, the button's 26 x 24 at (40, 10) becomes
    // 39 x 36 at (60, 15), and its 11 px font becomes 16.5, rounded to 17.
    EXPECT_EQ(form->sSpeedButton3->size(), QSize(159, 105));
    EXPECT_EQ(form->sSpeedButton3->iconSize(), QSize(48, 48));
    auto* frame = static_cast<FixedControlsFrame*>(form->currentFrame());
    EXPECT_EQ(frame->button->size(), QSize(39, 36));
    EXPECT_EQ(frame->button->pos(), QPoint(60, 15));
    EXPECT_EQ(frame->button->font().pixelSize(), 17);
    EXPECT_DOUBLE_EQ(qApp->font().pointSizeF(), fontBefore * 1.5);
    // 1.5 times the design's 889, but never wider than the screen: the window, and its
    // "Change DPI" button (the way back), stay within reach
    const QRect area = form->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(form->frameGeometry()));
    // 889 x 1.5 = 1333.5 is kept as 1333 when the screen has room. On a narrower screen the
    // minimum width comes within 20 px of the screen's width.
    if (area.width() > 1333) {
        EXPECT_GE(form->minimumWidth(), 1333);
    } else {
        EXPECT_LE(form->minimumWidth(), area.width());
        EXPECT_GE(form->minimumWidth(), area.width() - 20);
    }
    // a frame made now starts at the new scale
    form->CreateNewFrame<FixedControlsFrame>(nullptr);
    frame = static_cast<FixedControlsFrame*>(form->currentFrame());
    EXPECT_EQ(frame->button->size(), QSize(39, 36));

    // "Auto scaling": the screen's own value, the design sizes again
    form->sSpeedButton1->click();
    popup->sSpeedButton1->click();
    EXPECT_EQ(form->sSpeedButton1->text(),
              QStringLiteral("Auto PPI: %1").arg(Scaling::screenPixelsPerInch()));
    // Design sizes can be compared exactly only when the screen itself is at 96.
    if (Scaling::screenPixelsPerInch() == 96) {
        EXPECT_EQ(form->sSpeedButton3->size(), QSize(106, 70));
        EXPECT_EQ(frame->button->size(), QSize(26, 24));
        EXPECT_EQ(frame->button->font().pixelSize(), 11);
        // back where and as large as it was (within the screen), though 144 had to fit it
        // to the screen
        EXPECT_EQ(form->geometry().topLeft(), boundsBefore.topLeft());
        EXPECT_EQ(form->height(), boundsBefore.height());
        const int frameWidth = form->frameGeometry().width() - form->width();
        // The width returns to the old one, limited to the screen's width less the window frame.
        EXPECT_EQ(form->width(), std::min(boundsBefore.width(), area.width() - frameWidth));
    }
    // Scaling is global, so it is reset for the tests that follow.
    Scaling::setPixelsPerInch(96);
}

// The track bar applies a value chosen with the keys (Enter, or once they rest) or by a click on
// its channel, and shows the value while the thumb is dragged.
TEST_F(SkinTest, TheTrackBarAppliesAValueChosenWithTheKeysOrAClickOnItsChannel) {
    createForm();
    form->show();
    const auto openPopup = [&] {
        form->sSpeedButton1->click();
        auto* popup = form->findChild<TPopupScalings*>("PopupScalings");
        EXPECT_NE(popup, nullptr);
        popup->sTrackBar1->setFocus();
        return popup;
    };
    TPopupScalings* popup = openPopup();
    // PageUp moves the value from 96 to 120 but, with more keys possibly to come, applies it only
    // after a pause; the wait allows up to 5 s.
    QTest::keyClick(popup->sTrackBar1, Qt::Key_PageUp);
    EXPECT_EQ(popup->sTrackBar1->value(), 120);
    EXPECT_EQ(Scaling::pixelsPerInch(), 96) << "not while the keys may go on";
    EXPECT_TRUE(QTest::qWaitFor([] { return Scaling::pixelsPerInch() == 120; }, 5000));
    EXPECT_EQ(form->sSpeedButton1->text(), "Custom PPI: 120");
    EXPECT_FALSE(popup->isVisible());

    popup = openPopup();
    QTest::keyClick(popup->sTrackBar1, Qt::Key_Right);
    // Right moves from the 120 now in effect to 121, and Return applies it at once.
    QTest::keyClick(popup->sTrackBar1, Qt::Key_Return);
    EXPECT_EQ(Scaling::pixelsPerInch(), 121) << "Enter applies at once";

    // a click on the channel takes the value under the mouse
    popup = openPopup();
    ScalingTrackBar* bar = popup->sTrackBar1;
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->value();
    const QRect groove =
        bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, bar);
    const QRect handle =
        bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, bar);
    // The thumb's centre travels across the groove less the thumb's width. Adding half a thumb to
    // the pixel position of 240 puts the click where the centre would be at 240.
    const int span = groove.width() - handle.width();
    const int x = groove.left() + handle.width() / 2 +
                  QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), 240, span);
    // The click must miss the thumb, or it would start a drag instead of a click on the channel.
    ASSERT_FALSE(handle.contains(QPoint(x, groove.center().y())));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, groove.center().y()));
    // Converting to and from pixels may land within 2 of 240.
    EXPECT_NEAR(Scaling::pixelsPerInch(), 240, 2);
    EXPECT_FALSE(popup->isVisible());

    // dragging shows the value under the thumb, letting go applies it
    popup = openPopup();
    // Holding the slider down stands in for a drag: the label follows the position, but nothing is
    // applied until it is released.
    popup->sTrackBar1->setSliderDown(true);
    popup->sTrackBar1->setSliderPosition(150);
    EXPECT_EQ(popup->sSpeedButton2->text(), "Custom PixelsPerInch value: 150");
    EXPECT_NE(Scaling::pixelsPerInch(), 150);
    popup->sTrackBar1->setSliderDown(false);
    EXPECT_EQ(Scaling::pixelsPerInch(), 150);
    Scaling::setPixelsPerInch(96);
}

TEST_F(SkinTest, ThePopUpsMarksShowTheScaleInEffectHoweverItWasChosen) {
    createForm();
    form->show();
    SkinManager* skins = form->sSkinManager1;
    // a custom value chosen elsewhere before the pop-up was ever shown
    skins->customPixelsPerInch = 144;
    skins->scaleMode = SkinManager::ScaleMode::CustomPpi;
    form->applyScaling();
    form->sSpeedButton1->click();
    auto* popup = form->findChild<TPopupScalings*>("PopupScalings");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->sSpeedButton2->font().bold());
    EXPECT_FALSE(popup->sSpeedButton1->font().bold());
    EXPECT_EQ(popup->sSpeedButton2->text(), "Custom PixelsPerInch value: 144");
    // made at 144, the pop-up is 1.5 times its design size, not scaled twice
    EXPECT_EQ(popup->size(), QSize(476, 203));
    popup->close();

    // back to the screen's own value without the pop-up
    skins->scaleMode = SkinManager::ScaleMode::Vcl;
    form->applyScaling();
    form->sSpeedButton1->click();
    EXPECT_TRUE(popup->sSpeedButton1->font().bold());
    EXPECT_FALSE(popup->sSpeedButton2->font().bold());
    const QImage check = popup->sSpeedButton1->icon().pixmap(14).toImage();
    // Marking a button that is already selected leaves its check glyph unchanged.
    popup->MakeSelected(popup->sSpeedButton1, true);
    EXPECT_EQ(check, popup->sSpeedButton1->icon().pixmap(14).toImage()) << "the check glyph";
    popup->close();
    Scaling::setPixelsPerInch(96);
}

} // namespace
namespace {

TEST_F(SkinTest, TheMainWindowsControlsStartInTheStoredSkinsFont) {
    // the program's own look is in effect before the window is made, as at start
    qApp->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    createForm();
    const QString skinFamily = qApp->font().family();
    ASSERT_NE(skinFamily, "DejaVu Sans") << "the stored skin brings a font of its own";
    for (QWidget* w :
         {static_cast<QWidget*>(form->sSpeedButton1), static_cast<QWidget*>(form->sSpeedButton3),
          static_cast<QWidget*>(form->sSkinSelector1)}) {
        // Polishing applies the style and font before they are read.
        w->ensurePolished();
        EXPECT_EQ(w->font().family(), skinFamily) << w->objectName().toStdString();
    }
}

} // namespace
