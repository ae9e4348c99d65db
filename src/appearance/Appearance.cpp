/*
 * Sets the program-wide look in one call: the Fusion style, then the palette and the font built by
 * the two helpers below, so widgets created after the call pick them up. The helpers return fresh
 * values each time and can also be used alone as a base.
 */
#include "appearance/Appearance.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

void ApplyDefaultAppearance(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(BasePalette());
    app.setFont(BaseFont());
}

// The two-argument setColor calls apply to every colour group, so the three Disabled entries must
// come after them or they would be overwritten; roles not set here keep the values of a
// default-constructed QPalette.
QPalette BasePalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xee, 0xf2, 0xf7));
    palette.setColor(QPalette::WindowText, QColor(0x1f, 0x2a, 0x3a));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf7, 0xfb));
    palette.setColor(QPalette::Text, QColor(0x1f, 0x2a, 0x3a));
    palette.setColor(QPalette::Button, QColor(0xe6, 0xec, 0xf3));
    palette.setColor(QPalette::ButtonText, QColor(0x1f, 0x2a, 0x3a));
    palette.setColor(QPalette::Highlight, QColor(0x2b, 0x5f, 0xa8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
    palette.setColor(QPalette::ToolTipText, QColor(0x1f, 0x2a, 0x3a));
    palette.setColor(QPalette::Link, QColor(0x2b, 0x5f, 0xa8));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x98, 0xa4));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x98, 0xa4));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x98, 0xa4));
    return palette;
}

QFont BaseFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    return font;
}
