/*
 * Builds the entry windows' flat glyph buttons, drawing the icon from the icon font at 16 px in
 * the button's button-text colour at creation.
 */
#include "encoding/EncodingGlyphs.h"

#include "appearance/IconFont.h"

#include <QToolButton>

QToolButton* GlyphButton(const QString& name, char16_t glyph, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(26, 21);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(IconFont::icon(glyph, 16, b->palette().color(QPalette::ButtonText)));
    b->setIconSize(QSize(16, 16));
    return b;
}
