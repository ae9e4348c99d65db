#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Glyphs of the FontAwesome 4 icon font, which is built into the program.
namespace IconFont {

// The font's family name; loads the embedded font on first use. Empty if it could not be loaded.
QString family();

QFont font(int pixelSize);

// One glyph drawn centred on a transparent square of `size` device-independent pixels.
QPixmap pixmap(char32_t codePoint, int size, const QColor& color);
QIcon icon(char32_t codePoint, int size, const QColor& color);

} // namespace IconFont
