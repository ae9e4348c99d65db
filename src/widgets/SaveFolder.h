#pragma once

#include <QString>

#include <functional>

// Where the program's save dialogs open and how they name what they save: the folder last
// saved to in this run, else the user's Documents folder; names read "Public Market collections
// 2026.csv". After a save the status bar says where the file went.
namespace SaveFolder {

// `fileName` in the folder a save dialog opens in.
QString proposed(const QString& fileName);

// "Public Market collections 2026" + extension: the office's name, what is saved and the year.
QString exportName(const QString& officeName, const QString& what, int year,
                   const QString& extension);

// Remembers the file's folder for the next dialog and says on the status bar where it went.
void saved(const QString& path);

// The status bar's message after a save; tests put their own in its place.
using Notice = std::function<void(const QString& message)>;
void setNotice(Notice notice);

} // namespace SaveFolder
