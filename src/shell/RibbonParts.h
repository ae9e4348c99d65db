#pragma once

#include <QString>

#include <initializer_list>

class QColor;
class QToolButton;
class QWidget;

// The pieces of the main window's ribbon and appearance panel.
namespace RibbonParts {

// A ribbon button: `caption` under a 32-pixel glyph, 106 x 70, taking no focus.
QToolButton* speedButton(const QString& name, const QString& caption, char32_t glyph,
                         const QColor& color);
// A ribbon page: a grip, then `buttons` in a row.
QWidget* page(const QString& name, std::initializer_list<QToolButton*> buttons);

// A button of the appearance panel: `text` beside a 14-pixel glyph, 23 pixels high.
QToolButton* panelButton(const QString& name, const QString& text, char32_t glyph,
                         const QColor& color, QWidget* parent);
// Fades `widget` in over `milliseconds`; it draws as usual again afterwards.
void fadeIn(QWidget* widget, int milliseconds);

} // namespace RibbonParts
