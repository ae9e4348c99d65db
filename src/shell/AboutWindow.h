#pragma once

#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;
class TDataCon;

// The program's logo and its "About" window.
namespace AboutWindow {

// The program's mark on a rounded square, 90 x 90 pixels.
QPixmap logo();
// The logo, partly transparent, on a label of its size over `parent` that lets the mouse through.
QLabel* fadedLogo(QWidget* parent);

// The program's, Qt's and the database server's versions; the server's is asked of `data` while
// it is connected.
QString text(TDataCon* data);

// A small modal window over `parent`: the logo, `caption` and text(data).
void show(QWidget* parent, const QString& caption, TDataCon* data);

} // namespace AboutWindow
