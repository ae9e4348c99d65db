#pragma once

#include <QString>

class QToolButton;
class QWidget;

// FontAwesome 4 code points of the entry windows' buttons.
inline constexpr char16_t GlyphPencil = 0xF040;
inline constexpr char16_t GlyphTrash = 0xF014;

// A flat 26 x 21 button with a hand cursor showing one FontAwesome glyph.
QToolButton* GlyphButton(const QString& name, char16_t glyph, QWidget* parent);
