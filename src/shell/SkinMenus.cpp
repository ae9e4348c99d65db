/*
 * Keeps three views of the skin choice in step with the SkinManager it is given: a combo box, two
 * submenus of a main menu, and a "Use skins" toggle. makeSelector and makeSubmenus are meant to
 * run before the rest, since the other methods use selector_, embedded_, external_ and mainMenu_
 * without checking them. The submenus are filled lazily by fillOnFirstOpen. Every skin item's
 * triggered signal goes through choose, which hands the caption to the manager with skins switched
 * on, and the manager's change is then mirrored back by checkSkinInEffect and refreshSelector.
 * readSettings and writeSettings carry the directory, name and on/off flag through the
 * configuration file's control section.
 */
#include "shell/SkinMenus.h"

#include "appearance/IconFont.h"
#include "appearance/SkinManager.h"
#include "data/IniFile.h"

#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Takes the caption by value and strips every '&', so a caption carrying mnemonic marks compares
// equal to the plain skin name; for example "&Aqua" becomes "Aqua".
QString withoutAccelerators(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

} // namespace

// skins_ is not owned; every method reaches it, so the manager must outlive this object.
SkinMenus::SkinMenus(SkinManager* skins, QObject* parent) : QObject(parent), skins_(skins) {}

QComboBox* SkinMenus::makeSelector(QWidget* parent) {
    selector_ = new QComboBox(parent);
    selector_->setObjectName(QStringLiteral("sSkinSelector1"));
    // As wide as the longest skin name, so every name shows whole: the box measures its names
    // when first shown and again with each skin's look. (Measuring them at every change would
    // make its list window now, before the first paint.)
    selector_->setMinimumWidth(144);
    // Only the embedded names at first; refreshSelector adds the external ones once the manager's
    // directory is known. activated fires only on a user's choice, so later changes made in code
    // do not call configure.
    selector_->addItems(SkinManager::embeddedSkins());
    selector_->setAccessibleName(QStringLiteral("Skin name"));
    // a skin picked is a skin wanted: skins that were off come on with it
    connect(selector_, &QComboBox::activated, this,
            [this](int index) { skins_->configure(selector_->itemText(index), true); });
    return selector_;
}

void SkinMenus::makeSubmenus(QMenu* mainMenu, const QColor& glyphColor) {
    mainMenu_ = mainMenu;
    // Each submenu is kept through the QAction that addMenu returns and reached again through its
    // menu(); the QMenu is parented to mainMenu, so it lives as long as the main menu.
    auto* embedded = new QMenu(QStringLiteral("Embedded skins"), mainMenu);
    embedded->setObjectName(QStringLiteral("Builtinskins1Menu"));
    embedded_ = mainMenu->addMenu(embedded);
    embedded_->setObjectName(QStringLiteral("Builtinskins1"));
    embedded_->setIcon(IconFont::icon(0xF1FC, 16, glyphColor));
    // The embedded entry is drawn bold and two points larger than its own default font.
    QFont bold = embedded_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 2);
    embedded_->setFont(bold);

    auto* external = new QMenu(QStringLiteral("External skins"), mainMenu);
    external->setObjectName(QStringLiteral("Externalskins1Menu"));
    external_ = mainMenu->addMenu(external);
    external_->setObjectName(QStringLiteral("Externalskins1"));
    external_->setIcon(IconFont::icon(0xF07C, 16, glyphColor));

    // Skins off is the plain look of the platform; the same item brings them back.
    active_ = mainMenu->addAction(QStringLiteral("Use skins"));
    active_->setObjectName(QStringLiteral("SkinsActive1"));
    active_->setCheckable(true);
    // Starts from the manager's current on/off state; later changes reach the tick through
    // checkSkinInEffect.
    active_->setChecked(skins_->active());
    connect(active_, &QAction::triggered, this, [this](bool on) { skins_->setActive(on); });
}

void SkinMenus::generate() {
    fillEmbedded();
    fillExternal();
}

void SkinMenus::fillEmbedded() {
    const QString current = skins_->skinName();
    QMenu* embedded = embedded_->menu();
    // Rebuilt from scratch on each call, so a repeated generate shows no duplicates.
    embedded->clear();
    auto* embeddedGroup = new QActionGroup(embedded);
    // with skins off no item is ticked
    embeddedGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const QString& name : SkinManager::embeddedSkins()) {
        QAction* item = embedded->addAction(name);
        item->setCheckable(true);
        item->setActionGroup(embeddedGroup);
        // Ticked only when skins are on and the name matches, so with skins off the group shows no
        // tick, which ExclusiveOptional allows.
        item->setChecked(name == current && skins_->active());
        // The item is captured, so choose reads its caption at the moment of the click.
        connect(item, &QAction::triggered, this, [this, item] { choose(item); });
    }
}

void SkinMenus::fillExternal() {
    const QString current = skins_->skinName();
    QMenu* external = external_->menu();
    external->clear();
    // externalItems_ is rebuilt together with the menu, so markDefaultItem, checkSkinInEffect and
    // fillOnFirstOpen only ever see the current list.
    externalItems_.clear();
    auto* externalGroup = new QActionGroup(external);
    externalGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const QStringList names = skins_->externalSkins();
    if (names.isEmpty()) {
        QAction* hint = external->addAction(
            QStringLiteral("No external skins. To add one, put its .qss file into %1, then open "
                           "this menu again.")
                .arg(QDir::toNativeSeparators(skins_->skinDirectory())));
        hint->setObjectName(QStringLiteral("Externalskins1Empty"));
        hint->setEnabled(false);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Parented to the group rather than added to the menu, so in the column layout the items
        // exist without being menu entries.
        auto* item = new QAction(names[i], externalGroup);
        item->setCheckable(true);
        item->setChecked(names[i] == current && skins_->active());
        // every twentieth item opens a new column of the menu
        item->setProperty("menuColumn", int(i / 20));
        connect(item, &QAction::triggered, this, [this, item] { choose(item); });
        externalItems_.append(item);
    }
    // Twenty names or fewer are plain menu entries; with a twenty-first name the whole list moves
    // into the grid.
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
            // The button takes its text and check state from the item, and clicking it triggers
            // the item, so it runs the same choose lambda.
            button->setDefaultAction(externalItems_[i]);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setFocusPolicy(Qt::StrongFocus);
            // The embedded button handles the click itself, so the main menu is closed explicitly;
            // mainMenu_ comes from makeSubmenus.
            connect(button, &QToolButton::triggered, mainMenu_, &QMenu::close);
            // Row i % 20 and column i / 20: item 45 lands in row 5 of column 2.
            grid->addWidget(button, int(i % 20), int(i / 20));
        }
        auto* panel = new QWidgetAction(external);
        panel->setDefaultWidget(columns);
        external->addAction(panel);
    }
    markDefaultItem();
}

void SkinMenus::markDefaultItem() {
    QMenu* external = external_->menu();
    // Cleared first, so a checked item that has since gone does not stay the default.
    external->setDefaultAction(nullptr);
    for (QAction* item : externalItems_) {
        QFont font = item->font();
        font.setBold(item->isChecked());
        item->setFont(font);
        // Every checked item is drawn bold, but it becomes the menu's default only while it is a
        // real entry of the menu, which happens with twenty items or fewer; in the grid it is only
        // bolded.
        if (item->isChecked() && external->actions().contains(item))
            external->setDefaultAction(item);
    }
}

QMenu* SkinMenus::menu(bool embedded) const {
    return embedded ? embedded_->menu() : external_->menu();
}

void SkinMenus::choose(QAction* item) {
    // a skin picked is a skin wanted: skins that were off come on with it
    skins_->configure(withoutAccelerators(item->text()), true);
}

// Both menus being empty means they were never filled, because once filled the external menu holds
// either the hint line or the items. After that only an empty external list is looked up again,
// and the embedded items are left as they are.
void SkinMenus::fillOnFirstOpen() {
    if (embedded_->menu()->isEmpty() && external_->menu()->isEmpty())
        generate();
    else if (externalItems_.isEmpty())
        fillExternal(); // looked for again, so a skin just added shows
}

void SkinMenus::checkSkinInEffect() {
    // Null until makeSubmenus has run.
    if (active_)
        active_->setChecked(skins_->active());
    // none is ticked while skins are off or the name is not a skin found
    const QString name = skins_->skinInEffect() ? skins_->skinName() : QString();
    // setChecked emits toggled, not triggered, so ticking here does not choose the skin again.
    for (QAction* item : embedded_->menu()->actions())
        item->setChecked(withoutAccelerators(item->text()) == name);
    for (QAction* item : externalItems_)
        item->setChecked(withoutAccelerators(item->text()) == name);
    markDefaultItem();
}

void SkinMenus::refreshSelector() {
    // Also silences currentIndexChanged while the list and the index are replaced.
    const QSignalBlocker quiet(selector_);
    // Embedded names first, then each external name not already present, so a name found in both
    // places appears once.
    QStringList names = SkinManager::embeddedSkins();
    for (const QString& name : skins_->externalSkins()) {
        if (!names.contains(name))
            names.append(name);
    }
    // Only a change in the number of names rebuilds the list; with the same count the existing
    // entries are kept.
    if (selector_->count() != names.size()) {
        selector_->clear();
        selector_->addItems(names);
    }
    // findText gives -1 for a name that is not listed, and index -1 leaves the box with no current
    // entry.
    selector_->setCurrentIndex(selector_->findText(skins_->skinName()));
}

// The fallback directory is set first, a stored SkinDirectory then overrides it, and configure
// comes last, so the skin is looked up in the final directory.
void SkinMenus::readSettings(const QString& iniName) {
    if (!QFileInfo(skins_->skinDirectory()).isDir())
        skins_->setSkinDirectory(QCoreApplication::applicationDirPath() + QStringLiteral("/Skins"));
    const QString directory =
        IniFile::readString(iniName, IniFile::ControlSection, QStringLiteral("SkinDirectory"));
    const QString name =
        IniFile::readString(iniName, IniFile::ControlSection, QStringLiteral("SkinName"));
    const int active =
        IniFile::readInteger(iniName, IniFile::ControlSection, QStringLiteral("SkinActive"), 1);
    if (!directory.isEmpty())
        skins_->setSkinDirectory(directory);
    // An empty or missing SkinName keeps the manager's current name.
    skins_->configure(name.isEmpty() ? skins_->skinName() : name, active == 1);
}

void SkinMenus::writeSettings(const QString& iniName) const {
    IniFile::writeString(iniName, IniFile::ControlSection, QStringLiteral("SkinDirectory"),
                         skins_->skinDirectory());
    IniFile::writeString(iniName, IniFile::ControlSection, QStringLiteral("SkinName"),
                         skins_->skinName());
    // Stored as the text "1" or "0", which readSettings reads back as an integer.
    IniFile::writeString(iniName, IniFile::ControlSection, QStringLiteral("SkinActive"),
                         skins_->active() ? QStringLiteral("1") : QStringLiteral("0"));
}
