/*
 * Tests the main window's start, close and exit, clock, ribbon, menu and status bar. Most tests
 * use the MainFormTest fixture, which gives each window its own configuration file, captures
 * message boxes and records power commands instead of running them. A test builds a window with
 * createForm or on the stack, drives it through Qt calls or QTest input, then checks its geometry,
 * its widgets, the keys written to the file or the fixture's counters. Some tests call free
 * functions (WriteIntegerKeys, ClockText, LongTimeFormatOf, IconFont) with no window. Process-wide
 * FormatSettings and the pixels-per-inch scale are set by some tests; the clock-text and scaling
 * tests put back what they change.
 */
#include "MainFormFixture.h"

#include "QtPrinters.h"
#include "appearance/IconFont.h"
#include "appearance/Scaling.h"
#include "appearance/SkinManager.h"
#include "data/IniFile.h"
#include "shell/FormatSettings.h"
#include "widgets/ScreenPlacement.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

namespace {

// ---- start --------------------------------------------------------------------------------

TEST_F(MainFormTest, StoredBoundsApplyOnlyWhenTopAndLeftAreDecimalIntegers) {
    // Every case starts from an ini that always holds Left=20, adds its Top line (or none when top
    // is null) and its size lines, and says whether the stored position should be used.
    struct Case {
        const char* name;
        const char* top; // nullptr: no Top key
        const char* size;
        bool applied;
        QRect bounds; // position and size when applied
    };
    // A size under 889 by 542, or no size at all, comes back as the window's minimum size; Top=-5
    // is used but Top=-1 is not, and -3000 is rejected because it lies off every screen.
    const Case cases[] = {
        {"decimal", "Top=12", "Width=900\nHeight=600", true, {20, 12, 900, 600}},
        {"negative", "Top=-5", "Width=900\nHeight=600", true, {20, -5, 900, 600}},
        {"blanks around", "Top=  12  ", "Width=900\nHeight=600", true, {20, 12, 900, 600}},
        {"below the minimum size", "Top=12", "Width=100\nHeight=50", true, {20, 12, 889, 542}},
        {"size absent", "Top=12", "", true, {20, 12, 889, 542}},
        {"Top absent", nullptr, "Width=900\nHeight=600", false, {}},
        {"Top empty", "Top=", "Width=900\nHeight=600", false, {}},
        {"Top -1", "Top=-1", "Width=900\nHeight=600", false, {}},
        {"Top a word", "Top=abc", "Width=900\nHeight=600", false, {}},
        {"Top hexadecimal", "Top=0x10", "Width=900\nHeight=600", false, {}},
        {"Top a fraction", "Top=1.5", "Width=900\nHeight=600", false, {}},
        {"off every screen", "Top=-3000", "Width=900\nHeight=600", false, {}},
    };
    // Each pass rewrites the file and replaces form, so no window or setting carries over from one
    // case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray ini = "[Control]\nLeft=20\n";
        if (c.top != nullptr)
            ini += QByteArray(c.top) + "\n";
        ini += QByteArray(c.size) + "\n";
        writeIni(ini);

        createForm();
        // either way the position is the program's choice, not the window manager's
        EXPECT_TRUE(form->testAttribute(Qt::WA_Moved));
        if (c.applied) {
            EXPECT_EQ(QRect(form->pos(), form->size()), c.bounds);
        } else {
            // a comfortable size, centred on the screen
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            // A rejected position falls back to ComfortableBounds of the primary screen's
            // available area at the minimum size, so this expectation follows whatever screen the
            // test runs on.
            EXPECT_EQ(QRect(form->pos(), form->size()), ComfortableBounds(screen, QSize(889, 542)));
        }
        // IniName is the global path the window records; each case checks that it points at this
        // test's own file.
        EXPECT_EQ(IniName, iniPath);
    }
}

TEST_F(MainFormTest, CreationSetsTheProcessWideShortDateFormat) {
    // The format is set to something else first, so the check proves that creation writes
    // "MM/dd/yyyy" rather than finding it already there; nothing restores it afterwards.
    FormatSettings().ShortDateFormat = "yyyy-MM-dd";
    createForm();
    EXPECT_EQ(FormatSettings().ShortDateFormat, "MM/dd/yyyy");
    EXPECT_EQ(DateToStr(QDate(2024, 3, 7)), "03/07/2024");
    EXPECT_EQ(StrToDate("03/07/2024"), QDate(2024, 3, 7));
    // StrToDate takes month and day with or without leading zeros; the blanks of an empty mask and
    // month 13 both throw std::runtime_error.
    EXPECT_EQ(StrToDate("3/7/2024"), QDate(2024, 3, 7));
    EXPECT_THROW(StrToDate("  /  /    "), std::runtime_error);
    EXPECT_THROW(StrToDate("13/01/2024"), std::runtime_error);
}

// Discoloured glyphs are on only when the first argument is exactly "/acpreview", case included;
// arguments after it don't matter, and the same text in second place does nothing.
TEST_F(MainFormTest, AcPreviewIsRecognisedOnlyAsTheExactFirstArgument) {
    const std::pair<QStringList, bool> cases[] = {
        {{}, false},
        {{"/acpreview"}, true},
        {{"/acpreview", "x"}, true},
        {{"/ACPREVIEW"}, false},
        {{"x", "/acpreview"}, false},
    };
    for (const auto& [arguments, discoloured] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        TMainForm::StartOptions o = options();
        o.arguments = arguments;
        // The window is a local on the stack rather than the fixture's form, so each case's window
        // is destroyed at the end of its pass.
        TMainForm f(o);
        EXPECT_EQ(f.discolouredGlyphs(), discoloured);
    }
}

// ---- close and exit -------------------------------------------------------------------------

TEST_F(MainFormTest, ClosingRunsThePowerCommandsAndStoresTheBounds) {
    // A close through close() must end the program once, counted by the fixture's terminate, run
    // five power commands and write all four bounds keys; move(30, 40) is stored as Left 30 and
    // Top 40.
    createForm();
    form->show();
    form->move(30, 40);
    form->resize(950, 650);
    ASSERT_TRUE(form->close());

    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(powerCommands.size(), 5U);
    EXPECT_EQ(IniFile::readInteger(iniPath, "Control", "Top", 0), 40);
    EXPECT_EQ(IniFile::readInteger(iniPath, "Control", "Left", 0), 30);
    EXPECT_EQ(IniFile::readInteger(iniPath, "Control", "Width", 0), 950);
    EXPECT_EQ(IniFile::readInteger(iniPath, "Control", "Height", 0), 650);
    // An empty capture means that writing the file raised no error box.
    EXPECT_TRUE(messages.messages().empty());

    // the next run starts where this one ended
    createForm();
    // The stored 950 by 650 is above the 889 by 542 minimum, so it is applied unchanged.
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(30, 40, 950, 650));
}

// While the window is maximised the four bounds keys keep the values written before the start, yet
// the skin keys are still written and the five power commands still run.
TEST_F(MainFormTest, AMaximisedWindowLeavesTheStoredBoundsUntouched) {
    writeIni("[Control]\nTop=10\nLeft=20\nWidth=900\nHeight=600\n");
    createForm();
    form->showMaximized();
    ASSERT_TRUE(form->isMaximized());
    ASSERT_TRUE(form->close());
    for (const auto& [key, value] :
         {std::pair{"Top", 10}, {"Left", 20}, {"Width", 900}, {"Height", 600}})
        EXPECT_EQ(IniFile::readInteger(iniPath, "Control", key, 0), value) << key;
    // the skin settings are written all the same
    EXPECT_EQ(IniFile::readString(iniPath, "Control", "SkinActive"), "1");
    EXPECT_EQ(powerCommands.size(), 5U);
}

TEST_F(MainFormTest, AnUnwritableConfigurationFileIsReportedAndTheWindowStillCloses) {
    // Appending ".d/missing-folder/" puts the file inside a folder that doesn't exist, so writing
    // fails; the close still succeeds and terminates once, and the failure appears as one error
    // box with an empty caption naming the file.
    iniPath = iniPath + ".d/missing-folder/System_Control.ini";
    createForm();
    form->show();
    ASSERT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(terminations, 1);
    ASSERT_EQ(messages.messages().size(), 1U);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages.messages()[0].caption, "");
    EXPECT_TRUE(messages.messages()[0].text.contains("System_Control.ini"));
}

// WriteIntegerKeys calls the writer for every key in order even after one throws, then rethrows
// the first exception: Top and Height both fail, all four keys are tried, and the message raised
// is Top's.
TEST(WriteIntegerKeys, AFailedWriteStillLetsTheLaterOnesTryThenRaisesTheFirstError) {
    std::vector<QString> tried;
    auto write = [&](const QString& key, int) {
        tried.push_back(key);
        if (key == "Top" || key == "Height")
            throw std::runtime_error(("cannot write " + key).toStdString());
    };
    try {
        WriteIntegerKeys(write, {{"Top", 1}, {"Left", 2}, {"Width", 3}, {"Height", 4}});
        // Reached only if no exception left the call.
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot write Top");
    }
    EXPECT_EQ(tried, (std::vector<QString>{"Top", "Left", "Width", "Height"}));
}

// "Exit" in the menu ends the program as the window's close box does: the window's place and the
// skin are there for the next run.
TEST_F(MainFormTest, ExitKeepsTheWindowsPlaceAndTheSkinAsTheCloseBoxDoes) {
    // Exit through the E1 action must end the program as the close box does: one termination, a
    // hidden window and five power commands. The file is read only after form.reset, so the keys
    // need to be written by the time the window is destroyed at the latest.
    createForm();
    form->show();
    form->move(30, 40);
    form->resize(950, 650);
    form->sSkinManager1->setSkinName(QStringLiteral("Flat Box (internal)"));
    form->E1->trigger();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(powerCommands.size(), 5U);
    form.reset(); // what the program entry does once the loop has ended
    EXPECT_EQ(IniFile::readInteger(iniPath, "Control", "Left", 0), 30);
    EXPECT_EQ(IniFile::readInteger(iniPath, "Control", "Width", 0), 950);
    // SkinName holds the name set on sSkinManager1 just before the exit.
    EXPECT_EQ(IniFile::readString(iniPath, "Control", "SkinName"), "Flat Box (internal)");
    EXPECT_TRUE(messages.messages().empty());
}

// ---- clock ----------------------------------------------------------------------------------

TEST_F(MainFormTest, TheClockShowsAtOnceWithoutWaitingForAnInterval) {
    // With an hour between ticks, panel 0 filling within the ten-second wait shows the first text
    // is written without waiting for a tick. The pattern needs "Time Check : ", a non-blank
    // character and a trailing space.
    clockInterval = std::chrono::hours(1);
    createForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->statusText(0).isEmpty(); }, 10000));
    const QRegularExpression clock("^Time Check : \\S.* $");
    EXPECT_TRUE(clock.match(form->statusText(0)).hasMatch()) << form->statusText(0).toStdString();
}

// With a tick every 2 ms, the closed window's panel 0 must keep "closed" for 30 ms, so no clock
// text reaches it after close. The second window is destroyed while ticks are still coming, and
// the test passes if nothing touches it afterwards.
TEST_F(MainFormTest, NoTickReachesAClosedOrDestroyedWindow) {
    clockInterval = std::chrono::milliseconds(2);
    createForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->statusText(0).isEmpty(); }, 10000));
    ASSERT_TRUE(form->close());
    form->setStatusText(0, "closed");
    QTest::qWait(30);
    EXPECT_EQ(form->statusText(0), "closed");

    createForm();
    QTest::qWait(10); // ticks keep being sent while the window goes
    form.reset();
    QTest::qWait(30);
}

// ClockText formats through FormatSettings' locale and LongTimeFormat: 13:05:09 with "h:mm:ss AP"
// gives "1:05:09 PM", "ap" gives the lower-case designator, and each case is framed by "Time Check
// : " and a trailing space.
TEST(ClockText, UsesTheLongTimeFormatWithTheLocalesDesignators) {
    TFormatSettings saved = FormatSettings();
    struct Case {
        QLocale locale;
        QString format;
        QString expected;
    };
    const Case cases[] = {
        {QLocale::c(), "HH:mm:ss", "Time Check : 13:05:09 "},
        {QLocale(QLocale::English, QLocale::UnitedStates), "h:mm:ss AP",
         "Time Check : 1:05:09 PM "},
        {QLocale(QLocale::English, QLocale::UnitedStates), "h:mm:ss ap",
         "Time Check : 1:05:09 pm "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        FormatSettings().locale = c.locale;
        FormatSettings().LongTimeFormat = c.format;
        EXPECT_EQ(TMainForm::ClockText(QTime(13, 5, 9)), c.expected);
    }
    // FormatSettings is process-wide, so it is put back before the test goes on.
    FormatSettings() = saved;

    // the locale's own long format, without its time zone
    const QString us = LongTimeFormatOf(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(us.contains('t'));
    const QString shown =
        QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(13, 5, 9), us);
    EXPECT_TRUE(shown.startsWith("1:05:09")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("PM")) << shown.toStdString();
}

// ---- ribbon, menu and status bar ------------------------------------------------------------

TEST_F(MainFormTest, TheRibbonIsHiddenAndDisabledUntilShown) {
    // Before showRibbon the page control is hidden and disabled, so a click on sSpeedButton2
    // doesn't reach its action; after showRibbon the same click does. setButtonVisible and
    // setButtonAction find a button by its object name, and an unknown name throws
    // std::invalid_argument.
    createForm();
    form->show();
    EXPECT_FALSE(form->sPageControl1->isVisible());
    EXPECT_FALSE(form->sPageControl1->isEnabled());
    EXPECT_TRUE(form->sPanel1->isVisible()) << "the appearance controls are there before login";

    int clicks = 0;
    form->setButtonAction("sSpeedButton2", [&] { ++clicks; });
    form->sSpeedButton2->click();
    EXPECT_EQ(clicks, 0);

    form->showRibbon();
    EXPECT_TRUE(form->sPageControl1->isVisible());
    EXPECT_TRUE(form->sPageControl1->isEnabled());
    form->sSpeedButton2->click();
    EXPECT_EQ(clicks, 1);

    form->setButtonVisible("sSpeedButton6", false);
    EXPECT_FALSE(form->sSpeedButton6->isVisible());
    EXPECT_TRUE(form->sSpeedButton2->isVisible());
    EXPECT_THROW(form->setButtonAction("sSpeedButton9", [] {}), std::invalid_argument);
}

// The ribbon has four tabs, each with an icon. It opens on sTabSheet2, is movable and is 107
// pixels high. Each of the six speed buttons is found by object name and is 106 by 70 with its
// caption and an icon. The first tab's caption keeps its trailing spaces.
TEST_F(MainFormTest, RibbonTabsAndButtonsAreLaidOutAsDesigned) {
    createForm();
    QTabWidget* ribbon = form->sPageControl1;
    ASSERT_EQ(ribbon->count(), 4);
    const QString captions[] = {"Menu    ", "Library", "Encode", "Report"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ribbon->tabText(i), captions[i]);
        EXPECT_FALSE(ribbon->tabIcon(i).isNull());
    }
    EXPECT_EQ(ribbon->currentWidget(), form->sTabSheet2);
    EXPECT_TRUE(ribbon->isMovable());
    EXPECT_EQ(ribbon->height(), 107);

    const std::pair<const char*, const char*> buttons[] = {
        {"sSpeedButton6", "Office"},      {"sSpeedButton2", "Particular"},
        {"sSpeedButton4", "Expenses"},    {"sSpeedButton3", "Collections"},
        {"sSpeedButton5", "Transaction"}, {"sSpeedButton7", "Reports"}};
    for (const auto& [name, caption] : buttons) {
        SCOPED_TRACE(name);
        auto* button = form->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->size(), QSize(106, 70));
        EXPECT_FALSE(button->icon().isNull());
    }
    EXPECT_EQ(form->sSpeedButton1->text(), "Change DPI");
    EXPECT_EQ(form->windowTitle(), "Vestrel Desk System");
    EXPECT_EQ(form->minimumSize(), QSize(889, 542));
}

// The program makes the ribbon once the login is on screen, into a window already shown (and
// scaled): it must end up as the ribbon of a window made whole, at any scale.
TEST_F(MainFormTest, ARibbonMadeLaterLandsWhereOneMadeAtOnceDoes) {
    // At 96 and at 144 pixels per inch, a window made whole is compared with one built with
    // ribbonLater once both show their ribbon. Their geometry, button size and font must match. A
    // second call to completeControls keeps the same buttons. The scale is process-wide, so it is
    // set back to 96 at the end.
    for (const int ppi : {96, 144}) {
        SCOPED_TRACE(ppi);
        Scaling::setPixelsPerInch(ppi);
        TMainForm::StartOptions later = options();
        later.ribbonLater = true;
        TMainForm whole(options());
        TMainForm lazy(later);
        whole.show();
        lazy.show();
        EXPECT_EQ(lazy.sPageControl1, nullptr);
        EXPECT_TRUE(lazy.sPanel1->isVisible());

        lazy.completeControls();
        ASSERT_NE(lazy.sPageControl1, nullptr);
        EXPECT_FALSE(lazy.sPageControl1->isVisible()) << "hidden until a login";
        EXPECT_FALSE(lazy.sPageControl1->isEnabled());
        QToolButton* const first = lazy.sSpeedButton6;
        lazy.completeControls();
        EXPECT_EQ(lazy.sSpeedButton6, first) << "made once";

        for (TMainForm* f : {&whole, &lazy})
            f->showRibbon();
        // Lets the pending layout work run before the geometries are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(lazy.sPageControl1->geometry(), whole.sPageControl1->geometry());
        EXPECT_EQ(lazy.PanelContainer->geometry(), whole.PanelContainer->geometry());
        EXPECT_EQ(lazy.sSpeedButton6->size(), whole.sSpeedButton6->size());
        EXPECT_EQ(lazy.sSpeedButton6->font(), whole.sSpeedButton6->font());
        EXPECT_EQ(lazy.sPanel1->geometry(), whole.sPanel1->geometry());
    }
    Scaling::setPixelsPerInch(96);
}

// Asked for before it is made (a ribbon button's action or visibility), the ribbon is made.
TEST_F(MainFormTest, TheRibbonIsMadeWhenFirstAskedFor) {
    // With ribbonLater, setButtonAction makes the ribbon itself, so sSpeedButton3 exists without a
    // call to completeControls and carries the action it was given.
    TMainForm::StartOptions later = options();
    later.ribbonLater = true;
    TMainForm lazy(later);
    lazy.show();
    int clicks = 0;
    lazy.setButtonAction("sSpeedButton3", [&] { ++clicks; });
    ASSERT_NE(lazy.sSpeedButton3, nullptr);
    lazy.showRibbon();
    lazy.sSpeedButton3->click();
    EXPECT_EQ(clicks, 1);
}

// For each glyph the font must report the code point, and its 16-pixel pixmap must have more than
// ten pixels with any alpha, so the glyph is really drawn.
TEST(IconFont, TheEmbeddedFontDrawsTheRibbonGlyphs) {
    ASSERT_FALSE(IconFont::family().isEmpty());
    const QFontMetrics metrics(IconFont::font(16));
    for (char32_t glyph : {0xF03A, 0xF11C, 0xF298, 0xF02F, 0xF090}) {
        SCOPED_TRACE(static_cast<unsigned>(glyph));
        EXPECT_TRUE(metrics.inFontUcs4(glyph));
        const QImage image = IconFont::pixmap(glyph, 16, Qt::black).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(inked, 10);
    }
}

TEST(IconFont, AnIconDrawsItsGlyphAtTheSizeAskedAndGreyWhenDisabled) {
    const QIcon icon = IconFont::icon(0xF108, 16, QColor(200, 0, 0));
    // Counts fully opaque pixels and reports the colour of the last one found.
    auto inkOf = [](const QImage& image, QColor* colour) {
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ++inked;
                    *colour = image.pixelColor(x, y);
                }
        return inked;
    };
    QColor colour;
    const QImage small = icon.pixmap(QSize(16, 16)).toImage();
    const int smallInk = inkOf(small, &colour);
    EXPECT_EQ(colour, QColor(200, 0, 0));
    // a scaled window asks for a larger icon: drawn anew at that size, not a stretched 16
    const QImage large = icon.pixmap(QSize(48, 48)).toImage();
    // The larger pixmap must be exactly 48 by 48 and hold more than six times the ink of the
    // 16-pixel one. The disabled mode then draws grey 150, 150, 150 instead of the red asked for.
    EXPECT_EQ(large.size(), QSize(48, 48));
    EXPECT_GT(inkOf(large, &colour), smallInk * 6);
    inkOf(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage(), &colour);
    EXPECT_EQ(colour, QColor(150, 150, 150));
}

// History and Change password are disabled until showRibbon. A click on the first tab keeps
// sTabSheet2 as the page and opens PopupMenu1 instead. Other tabs switch pages, but selecting
// index 0 from code also leaves the page where it is. The menu's actions are listed in order, with
// "-" standing for the separator.
TEST_F(MainFormTest, TheMenuTabDropsDownTheMainMenuInsteadOfShowingAPage) {
    createForm();
    EXPECT_FALSE(form->H1->isEnabled()); // the history needs a logged-in user
    EXPECT_FALSE(form->P1->isEnabled()); // and so does a change of password
    form->show();
    form->showRibbon();
    QTabBar* bar = form->sPageControl1->tabBar();
    // The window must be exposed before synthetic clicks at tab rectangles can reach the tab bar.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(form->sPageControl1->currentWidget(), form->sTabSheet2);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(form->sPageControl1->currentWidget(), form->sTabSheet3);
    form->sPageControl1->setCurrentIndex(0); // as the keyboard would
    EXPECT_EQ(form->sPageControl1->currentWidget(), form->sTabSheet3);

    QStringList items;
    for (QAction* action : form->PopupMenu1->actions())
        items << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(items, (QStringList{"Embedded skins", "External skins", "Use skins", "History",
                                  "Change password", "Log out", "Settings", "-", "Exit"}));
    // once the ribbon is shown
    EXPECT_TRUE(form->H1->isEnabled());
    EXPECT_TRUE(form->P1->isEnabled());
    EXPECT_TRUE(form->L1->isEnabled());
}

// The four status panels are QLabels named sStatusBar1Panel0 to sStatusBar1Panel3 with widths 220,
// 250, 150 and 150. Panel 3 starts with credit text and panel 2 starts empty, and setStatusText
// then statusText gives back the same text.
TEST_F(MainFormTest, StatusBarHasFourPanelsWithReadableText) {
    createForm();
    const int widths[] = {220, 250, 150, 150};
    for (int i = 0; i < TMainForm::StatusPanelCount; ++i) {
        auto* panel = form->sStatusBar1->findChild<QLabel*>(QString("sStatusBar1Panel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->width(), widths[i]);
    }
    EXPECT_FALSE(form->statusText(3).isEmpty()) << "credit text";
    EXPECT_TRUE(form->statusText(2).isEmpty());
    form->setStatusText(1, "WELCOME : Ana Reyes");
    EXPECT_EQ(form->statusText(1), "WELCOME : Ana Reyes");
}

} // namespace
