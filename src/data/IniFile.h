#pragma once

#include <QString>

// System_Control.ini is read and written one key at a time: every call opens the file, reads or
// changes one key and closes it again, so the rest of the file is kept as it is.
//
// A write never leaves a half-written file: the whole new file goes to a temporary file beside
// it, is flushed to disk and then renamed over the old one. Writers, in this process or in
// another copy of the program, take turns through a lock file beside it
// ("System_Control.ini.lock"), so one writer's key is never dropped by another's rewrite.
namespace IniFile {

// The section of the program's own settings: the window's place, the skin, the switches.
inline const QString ControlSection = QStringLiteral("Control");

// A missing file, section or key reads as the empty string.
QString readString(const QString& path, const QString& section, const QString& key);

// An absent or empty value gives the default; a value that is not a decimal integer gives -1.
int readInteger(const QString& path, const QString& section, const QString& key, int defaultValue);

// Throws std::runtime_error naming the file when it cannot be written (a read-only file or
// folder, a full disk, a lock held too long by another writer); the file is then unchanged.
void writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value);
void writeInteger(const QString& path, const QString& section, const QString& key, int value);

// Opens the temporary file a write goes through and returns its descriptor, or -1 with errno
// set. The default creates `tempPath` as a new file. Tests point it elsewhere (a device that
// is always full) to see how a failing write is handled; answers the opener it replaced.
using TempFileOpener = int (*)(const char* tempPath);
TempFileOpener setTempFileOpener(TempFileOpener opener);

} // namespace IniFile
