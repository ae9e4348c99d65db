/*
 * Keeps the last folder saved to and the save notice in function-local statics shared by these
 * calls: proposed reads the folder, while saved sets it and reports through the notice, or else on
 * the first visible window's status bar.
 */
#include "widgets/SaveFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStatusBar>
#include <QWidget>

namespace SaveFolder {

namespace {

QString& lastFolder() {
    static QString folder;
    return folder;
}

Notice& notice() {
    static Notice n;
    return n;
}

// The main window's status bar, where there is one.
void showOnStatusBar(const QString& message) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* bar = w->findChild<QStatusBar*>(); bar && w->isVisible()) {
            bar->showMessage(message, 20000);
            return;
        }
}

QString cleanName(QString name) {
    for (QChar bad : QStringLiteral("/\\:*?\"<>|"))
        name.replace(bad, QLatin1Char('_'));
    return name.simplified();
}

} // namespace

QString proposed(const QString& fileName) {
    QString folder = lastFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(cleanName(fileName));
}

QString exportName(const QString& officeName, const QString& what, int year,
                   const QString& extension) {
    return cleanName(QStringLiteral("%1 %2 %3").arg(officeName.trimmed(), what).arg(year)) +
           extension;
}

void saved(const QString& path) {
    const QFileInfo file(path);
    lastFolder() = file.absolutePath();
    const QString message =
        QApplication::translate("SaveFolder", "Saved %1 in %2")
            .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
    // An empty notice tests false, so calling setNotice with an empty function brings back the
    // status bar, where a message stays for 20 seconds.
    if (notice())
        notice()(message);
    else
        showOnStatusBar(message);
}

void setNotice(Notice n) {
    notice() = std::move(n);
}

} // namespace SaveFolder
