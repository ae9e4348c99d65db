/*
 * Selects and applies the program's look: one of four built-in skins held as data, or an external
 * skin read from a directory as a .qss file or a folder holding one. Every setter runs through
 * change, which emits beforeChange, resets hueOffset, saturation and brightness, updates the name
 * or active flag, applies, then emits afterChange. Applying sets the Fusion style and then the
 * application's palette, font and style sheet, with font point sizes and every px length in the
 * sheet multiplied by the scaling factor in effect. It then has Scaling fit every window's buttons
 * and boxes to the new style. When skins are inactive, Fusion's standard palette and the base font
 * are used with no sheet.
 */
#include "appearance/SkinManager.h"

#include "appearance/Appearance.h"
#include "appearance/Scaling.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <functional>

namespace {

// What makes one built-in skin: its palette, its font and the values of the shared style
// sheet's placeholders (colours, borders, corner radius of the ribbon, menus and status bar).
struct EmbeddedSkin {
    // Shown in skin lists and matched exactly by findEmbedded; while a built-in has this name, an
    // external skin of the same name is never read.
    QString name;
    QString fontFamily;
    // The size at 96 pixels per inch; applyLook multiplies it by the scaling factor, so 9.0
    // becomes 13.5 points at 144.
    double pointSize;
    QMap<QString, QString> palette; // role -> colour
    // Keys are written without the leading '@' that filledSheet puts in front when it replaces
    // them.
    QMap<QString, QString> sheet;   // placeholder -> value
};

// The parts of every window a skin draws beyond the palette. "@key" placeholders are filled from
// the skin; longer keys are replaced first so that no key eats the start of another.
const char* const kSkinSheet = R"(
QTabWidget#sPageControl1::pane {
    border: @ribbonBorder;
    border-radius: @radius;
    top: -1px;
    background: @ribbonPane;
}
QTabWidget#sPageControl1 > QTabBar::tab {
    height: 27px;
    padding: 0px 10px 0px 8px;
    margin-right: 2px;
    color: @tabText;
    border: 1px solid transparent;
    border-bottom: none;
    border-top-left-radius: @radius;
    border-top-right-radius: @radius;
}
QTabWidget#sPageControl1 > QTabBar::tab:selected {
    background: @tabSelected;
    border: @ribbonBorder;
    border-bottom: none;
    font-weight: bold;
}
QTabWidget#sPageControl1 > QTabBar::tab:hover:!selected {
    background: @tabHover;
}
QFrame[ribbonGrip="true"] {
    border-left: 1px @gripLine;
    border-right: 1px @gripLine;
    margin: 6px 2px 6px 0px;
}
QToolButton[ribbonButton="true"] {
    color: @tabText;
    border: 1px solid transparent;
    border-radius: @radius;
    padding-top: 4px;
}
QToolButton[ribbonButton="true"]:hover {
    background: @buttonHover;
    border: @buttonHoverBorder;
}
QToolButton[ribbonButton="true"]:pressed {
    background: @buttonPressed;
    border: @buttonHoverBorder;
}
QStatusBar#sStatusBar1 {
    background: @statusBar;
    border-top: @ribbonBorder;
}
QStatusBar#sStatusBar1::item { border: none; }
QStatusBar#sStatusBar1 QLabel {
    color: @statusText;
    padding: 0px 6px;
    margin: 2px 0px 2px 0px;
    border: @statusPanelBorder;
    border-radius: @radius;
    background: @statusPanel;
}
QPushButton {
    background: @pushButton;
    color: @tabText;
    border: @pushButtonBorder;
    border-radius: @radius;
    padding: 3px 12px;
    min-height: 18px;
}
QPushButton:hover { background: @buttonHover; border: @buttonHoverBorder; }
QPushButton:pressed { background: @buttonPressed; }
QPushButton:disabled { color: @disabledText; }
QPushButton:focus { border: @focusBorder; padding: @focusPadding; }
QMenu {
    background: @menuBack;
    border: @ribbonBorder;
    padding: 3px;
}
QMenu::item { padding: 4px 24px 4px 26px; color: @tabText; border-radius: @radius; }
QMenu::item:selected { background: @buttonHover; }
QMenu::item:disabled { color: @disabledText; }
QMenu::separator { height: 1px; background: @menuLine; margin: 3px 6px; }
QMenu::indicator { width: 14px; height: 14px; left: 6px; }
QToolTip { border: @ribbonBorder; padding: 2px 4px; }
)";

// Built on the first call as a function-local static and returned by reference, so the pointers
// findEmbedded hands out stay valid for the whole run; the list's order is the order embeddedSkins
// reports.
const QList<EmbeddedSkin>& builtIn() {
    static const QList<EmbeddedSkin> skins{
        // Warm tan leather with cream paper, brown ink and a book face.
        {QStringLiteral("Notes Leather (internal)"),
         QStringLiteral("P052"),
         9.0,
         {{"window", "#e9dcc6"},
          {"text", "#3b2714"},
          {"base", "#fffaf0"},
          {"alt", "#f6ecd9"},
          {"button", "#dcc7a4"},
          {"light", "#fbf3e4"},
          {"mid", "#a98b63"},
          {"highlight", "#8b4f1d"},
          {"highlightText", "#fff8ea"}},
         {{"ribbonBorder", "1px solid #8f6d45"},
          {"radius", "4px"},
          {"ribbonPane", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f8eedb, stop:1 #dcc5a0)"},
          {"tabText", "#3b2714"},
          {"tabSelected", "#f8eedb"},
          {"tabHover", "#eedcbc"},
          {"gripLine", "dotted #8f6d45"},
          {"buttonHover",
           "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f6e3bf, stop:1 #d9b277)"},
          {"buttonHoverBorder", "1px solid #9a6a2e"},
          {"buttonPressed",
           "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #c99a5b, stop:1 #e0bb82)"},
          {"statusBar", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #7a5632, stop:1 #5e3f22)"},
          {"statusText", "#fbefd9"},
          {"statusPanelBorder", "1px solid #a98058"},
          {"statusPanel", "rgba(0, 0, 0, 40)"},
          {"pushButton", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbf1de, stop:1 #e2cba6)"},
          {"pushButtonBorder", "1px solid #8f6d45"},
          {"focusBorder", "1px solid #5e3a12"},
          {"focusPadding", "3px 12px"},
          {"disabledText", "#a4927a"},
          {"menuBack", "#fbf3e4"},
          {"menuLine", "#c2a57d"}}},
        // Flat: white boxes, square corners, one strong blue, no gradients at all.
        {QStringLiteral("Flat Box (internal)"),
         QStringLiteral("Liberation Sans"),
         9.0,
         {{"window", "#f3f4f6"},
          {"text", "#1d2430"},
          {"base", "#ffffff"},
          {"alt", "#f3f4f6"},
          {"button", "#e5e7eb"},
          {"light", "#f9fafb"},
          {"mid", "#c4c8cf"},
          {"highlight", "#1769e0"},
          {"highlightText", "#ffffff"}},
         {{"ribbonBorder", "1px solid #c4c8cf"},
          {"radius", "0px"},
          {"ribbonPane", "#ffffff"},
          {"tabText", "#1d2430"},
          {"tabSelected", "#ffffff"},
          {"tabHover", "#e8f0fd"},
          {"gripLine", "solid #1769e0"},
          {"buttonHover", "#e8f0fd"},
          {"buttonHoverBorder", "1px solid #1769e0"},
          {"buttonPressed", "#cfe0fb"},
          {"statusBar", "#1769e0"},
          {"statusText", "#ffffff"},
          {"statusPanelBorder", "none"},
          {"statusPanel", "transparent"},
          {"pushButton", "#ffffff"},
          {"pushButtonBorder", "1px solid #9aa1ad"},
          {"focusBorder", "2px solid #1769e0"},
          // the caption keeps its room when the focus border is wider than the plain one
          {"focusPadding", "2px 11px"},
          {"disabledText", "#9aa1ad"},
          {"menuBack", "#ffffff"},
          {"menuLine", "#e5e7eb"}}},
        // Glossy sea-green plastic: rounded, shiny two-part gradients.
        {QStringLiteral("Notes Plastic (internal)"),
         QStringLiteral("DejaVu Sans"),
         8.5,
         {{"window", "#d9e8e6"},
          {"text", "#0f2e2b"},
          {"base", "#ffffff"},
          {"alt", "#eef6f5"},
          {"button", "#c5dedb"},
          {"light", "#f4fbfa"},
          {"mid", "#7fa9a4"},
          {"highlight", "#1f7a70"},
          {"highlightText", "#ffffff"}},
         {{"ribbonBorder", "1px solid #6f9e98"},
          {"radius", "7px"},
          {"ribbonPane", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.48 "
                         "#e3f1ef, stop:0.52 #cfe6e2, stop:1 #e8f4f2)"},
          {"tabText", "#0f2e2b"},
          {"tabSelected", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 "
                          "#e3f1ef)"},
          {"tabHover", "#d2ebe7"},
          {"gripLine", "solid #9cc3be"},
          {"buttonHover", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e9fbf3, stop:0.48 "
                          "#b9ecd6, stop:0.52 #8fdcba, stop:1 #c5f1dd)"},
          {"buttonHoverBorder", "1px solid #3f9d7d"},
          {"buttonPressed", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6cc9a2, stop:1 "
                            "#a8e5ca)"},
          {"statusBar", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4fbfa, stop:0.5 "
                        "#d5e9e6, stop:1 #bcd9d5)"},
          {"statusText", "#0f2e2b"},
          {"statusPanelBorder", "1px solid #8fb7b2"},
          {"statusPanel", "rgba(255, 255, 255, 120)"},
          {"pushButton", "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:0.48 "
                         "#e6f3f1, stop:0.52 #d3e9e5, stop:1 #eaf5f3)"},
          {"pushButtonBorder", "1px solid #6f9e98"},
          {"focusBorder", "1px solid #1f7a70"},
          {"focusPadding", "3px 12px"},
          {"disabledText", "#8aa6a2"},
          {"menuBack", "#f7fcfb"},
          {"menuLine", "#b7d3cf"}}},
        // A sketch pad: paper white, pencil-grey dashed outlines, a yellow marker for hover.
        {QStringLiteral("SketchPad (internal)"),
         QStringLiteral("URW Gothic"),
         9.0,
         {{"window", "#faf7ee"},
          {"text", "#2b2b2b"},
          {"base", "#fffef9"},
          {"alt", "#f7f3e6"},
          {"button", "#f1ecdc"},
          {"light", "#fffef9"},
          {"mid", "#8a8a8a"},
          {"highlight", "#3a5a8c"},
          {"highlightText", "#fffef9"}},
         {{"ribbonBorder", "1px dashed #5f5f5f"},
          {"radius", "2px"},
          {"ribbonPane", "#fffef9"},
          {"tabText", "#2b2b2b"},
          {"tabSelected", "#fffef9"},
          {"tabHover", "#fff4b8"},
          {"gripLine", "dashed #5f5f5f"},
          {"buttonHover", "#fff1a6"},
          {"buttonHoverBorder", "1px dashed #2b2b2b"},
          {"buttonPressed", "#ffe36b"},
          {"statusBar", "#f1ecdc"},
          {"statusText", "#2b2b2b"},
          {"statusPanelBorder", "1px dashed #8a8a8a"},
          {"statusPanel", "#fffef9"},
          {"pushButton", "#fffef9"},
          {"pushButtonBorder", "1px dashed #2b2b2b"},
          {"focusBorder", "2px dashed #3a5a8c"},
          // the caption keeps its room when the focus border is wider than the plain one
          {"focusPadding", "2px 11px"},
          {"disabledText", "#a9a59a"},
          {"menuBack", "#fffef9"},
          {"menuLine", "#8a8a8a"}}},
    };
    return skins;
}

// Why length order matters: were @buttonHover replaced before @buttonHoverBorder, the border's
// placeholder would turn into the hover value followed by the text Border. A placeholder that the
// skin lacks stays in the sheet as written.
QString filledSheet(const EmbeddedSkin& skin) {
    QString sheet = QString::fromLatin1(kSkinSheet);
    QStringList keys = skin.sheet.keys();
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& key : keys)
        sheet.replace(QLatin1Char('@') + key, skin.sheet.value(key));
    return sheet;
}

// A role missing from the map gives an empty string and so an invalid colour. Dark is mid passed
// through darker(130), its brightness divided by 1.3; disabled window, base and button text take
// mid, the same colour as placeholder text.
QPalette skinPalette(const EmbeddedSkin& skin) {
    auto colour = [&](const char* role) { return QColor(skin.palette.value(QLatin1String(role))); };
    QPalette p;
    p.setColor(QPalette::Window, colour("window"));
    p.setColor(QPalette::WindowText, colour("text"));
    p.setColor(QPalette::Base, colour("base"));
    p.setColor(QPalette::AlternateBase, colour("alt"));
    p.setColor(QPalette::Text, colour("text"));
    p.setColor(QPalette::Button, colour("button"));
    p.setColor(QPalette::ButtonText, colour("text"));
    p.setColor(QPalette::Light, colour("light"));
    p.setColor(QPalette::Midlight, colour("light"));
    p.setColor(QPalette::Mid, colour("mid"));
    p.setColor(QPalette::Dark, colour("mid").darker(130));
    p.setColor(QPalette::Highlight, colour("highlight"));
    p.setColor(QPalette::HighlightedText, colour("highlightText"));
    p.setColor(QPalette::ToolTipBase, colour("light"));
    p.setColor(QPalette::ToolTipText, colour("text"));
    p.setColor(QPalette::Link, colour("highlight"));
    p.setColor(QPalette::PlaceholderText, colour("mid"));
    const QColor disabled = colour("mid");
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// Linear, case-sensitive search over the four built-ins; nullptr means the name is not built in,
// and applyLook then treats it as external.
const EmbeddedSkin* findEmbedded(const QString& name) {
    for (const EmbeddedSkin& skin : builtIn()) {
        if (skin.name == name)
            return &skin;
    }
    return nullptr;
}

// The style-sheet file of an external skin entry: the file itself, or the first ".qss" file of
// a folder (sorted by name).
QString sheetFile(const QFileInfo& entry) {
    // A file counts only with a .qss suffix in any letter case. A folder counts when it holds at
    // least one *.qss file, and the first in case-insensitive name order wins. An empty string
    // means the entry is not a skin.
    if (entry.isFile())
        return entry.suffix().compare(QLatin1String("qss"), Qt::CaseInsensitive) == 0
                   ? entry.absoluteFilePath()
                   : QString();
    if (entry.isDir()) {
        const QFileInfoList inner = QDir(entry.absoluteFilePath())
                                        .entryInfoList({QStringLiteral("*.qss")}, QDir::Files,
                                                       QDir::Name | QDir::IgnoreCase);
        return inner.isEmpty() ? QString() : inner.front().absoluteFilePath();
    }
    return QString();
}

QString skinNameOf(const QFileInfo& entry) {
    // A folder is named as it stands, while a file loses only its last suffix, so Blue.dark.qss
    // gives Blue.dark. A folder Blue and a file Blue.qss therefore share the name Blue.
    return entry.isDir() ? entry.fileName() : entry.completeBaseName();
}

} // namespace

// Starts with the default skin's name but applies nothing; the look is installed only by change or
// reapply.
SkinManager::SkinManager(QObject* parent) : QObject(parent), skinName_(defaultSkin()) {
    setObjectName(QStringLiteral("sSkinManager1"));
}

// Static: it needs no directory and lists the built-ins in their fixed order.
QStringList SkinManager::embeddedSkins() {
    QStringList names;
    for (const EmbeddedSkin& skin : builtIn())
        names.append(skin.name);
    return names;
}

// Rescans the directory on every call; the list is empty when no directory is set or the directory
// does not exist.
QStringList SkinManager::externalSkins() const {
    QStringList names;
    if (skinDirectory_.isEmpty())
        return names;
    const QDir dir(skinDirectory_);
    if (!dir.exists())
        return names;
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries that share a name after skinNameOf, such as a folder and a file, appear once.
        if (!sheetFile(entry).isEmpty() && !names.contains(skinNameOf(entry)))
            names.append(skinNameOf(entry));
    }
    // Case-insensitive order, so names differing only in letter case sit together whatever order
    // the directory listing gave.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QString SkinManager::externalStyleSheet(const QString& name) const {
    // A built-in name always yields an empty sheet, so an external skin cannot take over a
    // built-in's name.
    if (skinDirectory_.isEmpty() || findEmbedded(name) != nullptr)
        return QString();
    const QDir dir(skinDirectory_);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Several entries can carry the name; each is tried in listing order, and one with no
        // sheet or one that cannot be opened passes the turn to the next.
        if (skinNameOf(entry) != name)
            continue;
        const QString path = sheetFile(entry);
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString sheet = QString::fromUtf8(file.readAll());
        // url(...) in the sheet is relative to the skin's own file
        const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
        // Only the double-quoted url(" form is rewritten: url("img/tab.png") in
        // /skins/Blue/blue.qss becomes url("/skins/Blue/img/tab.png").
        sheet.replace(QStringLiteral("url(\""), QStringLiteral("url(\"") + folder);
        return sheet;
    }
    // Empty when no entry of that name has a readable sheet; applyLook then draws over the base
    // look with no sheet.
    return QString();
}

bool SkinManager::skinInEffect() const {
    // True only when skins are active and the chosen name exists right now, as a built-in or in a
    // fresh scan of the directory.
    return active_ && (findEmbedded(skinName_) != nullptr || externalSkins().contains(skinName_));
}

void SkinManager::setSkinName(const QString& name) {
    // Each setter goes through change, so listeners get beforeChange and afterChange around it
    // even when the value stays the same.
    change([&] { skinName_ = name; });
}

void SkinManager::configure(const QString& name, bool active) {
    // The name and the active flag change inside one change call, so the look is applied once
    // rather than twice.
    change([&] {
        skinName_ = name;
        active_ = active;
    });
}

void SkinManager::setActive(bool active) {
    change([&] { active_ = active; });
}

void SkinManager::change(const std::function<void()>& step) {
    // beforeChange fires while the old state is still in place; hueOffset, saturation and
    // brightness go back to 0 on every change; step updates the state; apply installs the new
    // look; afterChange fires once it is installed.
    emit beforeChange();
    hueOffset = 0;
    saturation = 0;
    brightness = 0;
    step();
    apply();
    emit afterChange();
}

namespace {

// Lengths of a sheet at the scaling in effect.
QString scaledSheet(QString sheet) {
    // At 96 the factor is 1 and the sheet is returned as it is.
    if (Scaling::pixelsPerInch() == 96)
        return sheet;
    // Built once and matches each run of digits followed by px. At 144 pixels per inch (factor
    // 1.5), padding 3px 12px becomes 5px 18px because 4.5 rounds to 5, and top -1px becomes -2px
    // because the minus sign lies outside the match. Gradient stops and colours carry no px and
    // stay as they are.
    static const QRegularExpression pixels(QStringLiteral("(\\d+)px"));
    QString out;
    qsizetype last = 0;
    // Text between matches is copied unchanged and each match is replaced in place; last marks
    // where the previous match ended, and the tail after the last match is added afterwards.
    for (const QRegularExpressionMatch& m : pixels.globalMatch(sheet)) {
        out += sheet.mid(last, m.capturedStart() - last);
        out += QString::number(Scaling::scaled(m.captured(1).toInt())) + QStringLiteral("px");
        last = m.capturedEnd();
    }
    out += sheet.mid(last);
    return out;
}

QFont scaledFont(QFont font) {
    // A 9-point font becomes 13.5 points at 144 pixels per inch and stays as it is at 96.
    font.setPointSizeF(font.pointSizeF() * Scaling::factor());
    return font;
}

} // namespace

void SkinManager::reapply() {
    // Reinstalls the look from the present state without emitting the change signals and without
    // resetting hue, saturation or brightness.
    apply();
}

void SkinManager::apply() {
    // The look is set first, so the fitting measures controls with the new fonts and sheet.
    applyLook();
    // the new fonts, paddings and borders may need more height than a control was given
    Scaling::fitEveryWindowToStyle();
}

void SkinManager::applyLook() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Does nothing when the application object is not a QApplication, since the palette, font and
    // sheet belong to widgets.
    if (app == nullptr)
        return;
    // Fusion is created only when another style is in use, so repeated applies keep the same style
    // object.
    if (app->style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // Inactive: no sheet, Fusion's standard palette and the base font at the factor in effect.
    if (!active_) {
        // the platform's plain look
        app->setStyleSheet(QString());
        app->setPalette(app->style()->standardPalette());
        app->setFont(scaledFont(BaseFont()));
        return;
    }
    // Built-in skin: its palette and scaled font are set, then the sheet filled from its
    // placeholders and scaled to the factor.
    if (const EmbeddedSkin* skin = findEmbedded(skinName_)) {
        QFont font(skin->fontFamily);
        font.setPointSizeF(skin->pointSize);
        app->setPalette(skinPalette(*skin));
        app->setFont(scaledFont(font));
        app->setStyleSheet(scaledSheet(filledSheet(*skin)));
        return;
    }
    // an external skin draws itself with its own sheet over the program's base look
    app->setPalette(BasePalette());
    // An external skin keeps the base palette and the scaled base font; its sheet, with url paths
    // made absolute and lengths scaled, is set last.
    app->setFont(scaledFont(BaseFont()));
    app->setStyleSheet(scaledSheet(externalStyleSheet(skinName_)));
}
