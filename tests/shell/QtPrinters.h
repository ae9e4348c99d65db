#pragma once

#include <QString>

#include <ostream>

// Failure messages show Qt strings as text instead of their bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
