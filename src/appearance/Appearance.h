#pragma once

#include <QFont>
#include <QPalette>

class QApplication;

// The program's base look: the Fusion style with a light blue-grey palette and a compact
// sans-serif font. Skins are applied on top of it.
void ApplyDefaultAppearance(QApplication& app);
QPalette BasePalette();
QFont BaseFont();
