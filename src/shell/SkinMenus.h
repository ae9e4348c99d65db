#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QComboBox;
class QMenu;
class QWidget;
class SkinManager;

// The skin choice of the main window: the skin selector of its appearance panel, the main menu's
// two skin submenus ("Embedded skins" and "External skins") and the skin settings of the
// configuration file. Each lists the skins and follows the skin in effect; a choice in any of
// them becomes the skin.
class SkinMenus : public QObject {
    Q_OBJECT
public:
    SkinMenus(SkinManager* skins, QObject* parent);

    // The selector, made once into `parent`.
    QComboBox* makeSelector(QWidget* parent);
    // The two submenus of `mainMenu`, made once; `mainMenu` closes when a skin is picked from
    // the columns of a long external list.
    void makeSubmenus(QMenu* mainMenu, const QColor& glyphColor);
    QAction* embeddedItem() const { return embedded_; }
    QAction* externalItem() const { return external_; }
    // "Use skins": ticked while skins are on; turns them on and off.
    QAction* activeItem() const { return active_; }

    // Fills the two submenus: the embedded skins in their order, the external ones sorted, each
    // a radio item checked when it names the skin in effect.
    void generate();
    // The main menu opens: the submenus are filled the first time.
    void fillOnFirstOpen();
    // The item's caption without its "&" becomes the skin.
    void choose(QAction* item);
    // The submenus tick the skin in effect, and none while skins are off; "Use skins" follows.
    void checkSkinInEffect();
    // The selector lists every skin and shows the one in effect.
    void refreshSelector();

    QMenu* menu(bool embedded) const;
    const QList<QAction*>& externalItems() const { return externalItems_; }

    // [Control] SkinDirectory, SkinName and SkinActive: read before any control exists (a
    // missing skin directory falls back to Skins beside the program), written on closing.
    void readSettings(const QString& iniName);
    void writeSettings(const QString& iniName) const;

private:
    void fillEmbedded();
    // Without external skins, a disabled line says how to add one.
    void fillExternal();
    void markDefaultItem();

    SkinManager* skins_;
    QComboBox* selector_ = nullptr;
    QMenu* mainMenu_ = nullptr;
    QAction* embedded_ = nullptr;
    QAction* external_ = nullptr;
    QAction* active_ = nullptr;
    QList<QAction*> externalItems_;
};
