/*
 * Draws the program's mark with QPainter and builds the "About" window and its text. logo() is the
 * one source of the picture: fadedLogo() paints it at reduced opacity onto a mouse-transparent
 * label, and show() scales it down to 48 pixels. That label polls its parent and hides itself
 * while any visible scroll area overlaps it. text() asks the server for its version only while the
 * connection is open, so the window also opens without a database.
 */
#include "shell/AboutWindow.h"

#include "data/DataConn.h"
#include "data/PgResult.h"
#include "data/PgSession.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGlobal>

#include <exception>

namespace AboutWindow {

// The rounded square is inset by 3 pixels on each side (3 + 84 + 3 = 90), which keeps its
// antialiased edge inside the pixmap. The mark is an open stroked path from (22,24) down to
// (45,68) and back up to (68,24), with round caps and joins.
QPixmap logo() {
    QPixmap pm(90, 90);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 90);
    fill.setColorAt(0, QColor(0x3d, 0x6a, 0xa8));
    fill.setColorAt(1, QColor(0x1f, 0x35, 0x53));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(3, 3, 84, 84), 18, 18);
    QPainterPath v;
    v.moveTo(22, 24);
    v.lineTo(45, 68);
    v.lineTo(68, 24);
    p.setPen(QPen(QColor(0xf7, 0xdc, 0x8f), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
    return pm;
}

QLabel* fadedLogo(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("FloatingLogo"));
    // The logo is painted into a separate transparent pixmap at opacity 150/255 (about 0.59), so
    // the label only ever shows a plain pixmap.
    QPixmap faded(90, 90);
    faded.fill(Qt::transparent);
    {
        // The inner braces end this painter before setPixmap, so painting is finished before the
        // pixmap is handed to the label.
        QPainter p(&faded);
        p.setOpacity(150.0 / 255.0);
        p.drawPixmap(0, 0, logo());
    }
    label->setPixmap(faded);
    label->setFixedSize(90, 90);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The logo never covers content: while a grid, chart or preview reaches under it, it hides.
    auto* watch = new QTimer(label);
    watch->setInterval(200);
    QObject::connect(watch, &QTimer::timeout, label, [label] {
        bool covered = false;
        const QRect at = label->geometry();
        for (const QAbstractScrollArea* area :
             label->parentWidget()->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisible())
                continue;
            const QRect r(area->mapTo(label->parentWidget(), QPoint(0, 0)), area->size());
            if (r.intersects(at)) {
                covered = true;
                break;
            }
        }
        // setVisible is called only when the state changes, so a steady state causes no repeated
        // show or hide on each tick.
        if (label->isVisible() == covered)
            label->setVisible(!covered);
    });
    watch->start();
    return label;
}

QString text(TDataCon* data) {
    QString server = QStringLiteral("not connected");
    // With no module or a closed connection the text says "not connected". A query that throws
    // turns it into "not reachable" instead of failing the window.
    if (data != nullptr && data->UniConnection1().isOpen()) {
        try {
            const PgResult version =
                data->UniConnection1().exec(QStringLiteral("SHOW server_version"));
            if (version.rowCount() > 0)
                server = QStringLiteral("PostgreSQL ") + version.text(0, 0);
        } catch (const std::exception&) {
            server = QStringLiteral("not reachable");
        }
    }
    // An empty application version falls back to the version macro set at build time.
    return QStringLiteral("Program version: %1\nQt version: %2\nDatabase server: %3")
        .arg(QCoreApplication::applicationVersion().isEmpty()
                 ? QStringLiteral(VESTREL_VERSION)
                 : QCoreApplication::applicationVersion(),
             QString::fromLatin1(qVersion()), server);
}

void show(QWidget* parent, const QString& caption, TDataCon* data) {
    // The dialog lives on the stack and exec() blocks until OK is pressed. Every widget is
    // parented to it, directly or through its layouts, so all of them go when the function
    // returns.
    QDialog about(parent);
    about.setObjectName(QStringLiteral("AboutWindow"));
    about.setWindowTitle(QStringLiteral("About ") + caption);
    auto* column = new QVBoxLayout(&about);
    auto* mark = new QLabel(&about);
    mark->setPixmap(logo().scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* title = new QLabel(caption, &about);
    QFont bold = title->font();
    bold.setBold(true);
    // The title uses the default font, bold and two points larger.
    bold.setPointSizeF(bold.pointSizeF() + 2);
    title->setFont(bold);
    auto* head = new QHBoxLayout;
    head->addWidget(mark);
    head->addWidget(title, 1);
    column->addLayout(head);
    auto* versions = new QLabel(text(data), &about);
    versions->setObjectName(QStringLiteral("AboutText"));
    versions->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(versions);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    column->addWidget(buttons);
    about.exec();
}

} // namespace AboutWindow
