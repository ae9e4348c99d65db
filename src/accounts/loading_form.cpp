/*
 * A frameless 99x103 dialog that paints a grey ring, a highlighted 100-degree arc turning over it,
 * and a "Please Wait" line below. A 40 ms timer turns the arc while the dialog is shown; each show
 * also centres it on the main window.
 */
#include "accounts/loading_form.h"

#include "widgets/ScreenPlacement.h"
#include <QPainter>
#include <QTimer>

Tloading_forms::Tloading_forms(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), spin_(new QTimer(this)) {
    setObjectName(QStringLiteral("loading_forms"));
    setFixedSize(99, 103);
    spin_->setInterval(40);
    connect(spin_, &QTimer::timeout, this, [this] {
        // At 12 degrees per 40 ms tick the arc goes round once every 30 ticks, 1.2 seconds; the
        // modulo keeps the angle within 0 to 348.
        angle_ = (angle_ + 12) % 360;
        update();
    });
}

void Tloading_forms::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CentreOnMainWindow(this);
    spin_->start();
}

void Tloading_forms::hideEvent(QHideEvent* e) {
    spin_->stop();
    QDialog::hideEvent(e);
}

void Tloading_forms::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(24.5, 14.5, 50, 50);
    p.setPen(QPen(palette().color(QPalette::Mid), 5));
    p.drawEllipse(ring);
    p.setPen(QPen(palette().color(QPalette::Highlight), 5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise.
    p.drawArc(ring, -angle_ * 16, 100 * 16);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 72, width(), 22), Qt::AlignCenter, QStringLiteral("Please Wait"));
}
