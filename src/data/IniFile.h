#pragma once

#include <QString>

// System_Control.ini is read and written one key at a time: every call opens the file, reads or
// changes one key and closes it again, so the rest of the file is kept as it is.
namespace IniFile {

// A missing file, section or key reads as the empty string.
QString readString(const QString& path, const QString& section, const QString& key);

// An absent or empty value gives the default; a value that is not a decimal integer gives -1.
int readInteger(const QString& path, const QString& section, const QString& key, int defaultValue);

// Throws std::runtime_error naming the file when it cannot be written.
void writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value);
void writeInteger(const QString& path, const QString& section, const QString& key, int value);

} // namespace IniFile
