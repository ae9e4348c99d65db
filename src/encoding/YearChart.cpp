/*
 * Draws an office's twelve months as collections and expenses bars with a balance line over them,
 * on one month axis and one amount axis, coloured from the widget's palette. The constructor
 * starts with an empty year. Each setFigures call drops every series and axis and builds new ones,
 * then colours them through applyPalette. changeEvent calls applyPalette again whenever the
 * palette changes, so the chart follows the skin.
 */
#include "encoding/YearChart.h"

#include "data/AmountFormat.h"
#include "encoding/EntryMonths.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>

namespace {

// Fixed two decimals before AmountFormat, e.g. 1500 goes in as "1500.00".
QString amountText(double value) {
    return AmountFormat::format(QString::number(value, 'f', 2));
}

} // namespace

TYearChart::TYearChart(const QString& name, QWidget* parent) : QChartView(parent) {
    setObjectName(name);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(300, 200);
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    setChart(chart);
    setFigures(QString(), {});
}

void TYearChart::setFigures(const QString& title, const QList<StatusStore::MonthFigures>& figures) {
    QChart* c = chart();
    // QChart deletes the removed series and their bar sets, so the three member pointers dangle
    // until they are reassigned below.
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes())
        c->removeAxis(axis);
    c->setTitle(title);

    collections_ = new QBarSet(QStringLiteral("Collections"));
    expenses_ = new QBarSet(QStringLiteral("Expenses"));
    auto* bars = new QBarSeries;
    balance_ = new QLineSeries;
    balance_->setName(QStringLiteral("Balance"));
    balance_->setPointsVisible(true);
    // Both bounds start at 0, so the amount axis always shows zero; months beyond the end of
    // figures count as 0. Example: in 100, out 250 gives a balance of -150, so low is -150 and
    // high is 250.
    double low = 0, high = 0;
    for (int m = 0; m < 12; ++m) {
        const double in = m < figures.size() ? figures[m].collections.toDouble() : 0;
        const double out = m < figures.size() ? figures[m].expenses.toDouble() : 0;
        *collections_ << in;
        *expenses_ << out;
        // the line's points sit over the middle of their month's bars
        balance_->append(m, in - out);
        low = std::min({low, in - out});
        high = std::max({high, in, out, in - out});
    }
    bars->append(collections_);
    bars->append(expenses_);
    c->addSeries(bars);
    c->addSeries(balance_);

    auto* months = new QBarCategoryAxis;
    months->append(EntryMonths::names());
    c->addAxis(months, Qt::AlignBottom);
    bars->attachAxis(months);
    balance_->attachAxis(months);
    auto* amounts = new QValueAxis;
    // An all-zero year leaves high equal to low, so the range becomes low to low + 1 rather than
    // an empty span.
    amounts->setRange(low, high > low ? high : low + 1);
    // whole amounts with the workstation's thousands separator: "150,000"
    c->setLocale(AmountFormat::displayLocale());
    c->setLocalizeNumbers(true);
    amounts->setLabelFormat(QStringLiteral("%.0f"));
    // Nice numbers may widen the range to round tick values.
    amounts->applyNiceNumbers();
    c->addAxis(amounts, Qt::AlignLeft);
    bars->attachAxis(amounts);
    balance_->attachAxis(amounts);

    // The bar index is the month, which picks both the month's name and the bar's amount.
    connect(bars, &QBarSeries::hovered, this, [this](bool on, int month, QBarSet* set) {
        if (on)
            QToolTip::showText(QCursor::pos(),
                               QStringLiteral("%1 %2: %3")
                                   .arg(set->label(), EntryMonths::names().value(month),
                                        amountText(set->at(month))),
                               this);
        else
            QToolTip::hideText();
    });
    connect(balance_, &QLineSeries::hovered, this, [this](const QPointF& point, bool on) {
        // The hovered point need not sit exactly on a month, so x is rounded and clamped to 0..11
        // before it indexes the line.
        const int month = qBound(0, qRound(point.x()), 11);
        if (on)
            QToolTip::showText(
                QCursor::pos(),
                QStringLiteral("Balance %1: %2")
                    .arg(EntryMonths::names().value(month), amountText(balance_->at(month).y())),
                this);
        else
            QToolTip::hideText();
    });
    // The series and axes were just replaced, so they carry no palette colours until this call.
    applyPalette();
}

void TYearChart::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void TYearChart::applyPalette() {
    const QPalette p = palette();
    QChart* c = chart();
    c->setBackgroundBrush(p.base());
    c->setTitleBrush(p.text());
    c->legend()->setLabelColor(p.color(QPalette::Text));
    for (QAbstractAxis* axis : c->axes()) {
        axis->setLabelsColor(p.color(QPalette::Text));
        axis->setLinePenColor(p.color(QPalette::Mid));
        axis->setGridLineColor(p.color(QPalette::Midlight));
    }
    // collections in the skin's highlight, expenses in its opposite hue
    const QColor accent = p.color(QPalette::Highlight);
    // Hue turned by 180 degrees, e.g. 210 becomes 30; a grey highlight has hue -1, so it counts as
    // 0. Saturation and value are floored at 120 and 160, so even a grey highlight gives a visible
    // colour.
    const QColor opposite =
        QColor::fromHsv((std::max(accent.hsvHue(), 0) + 180) % 360,
                        std::max(accent.hsvSaturation(), 120), std::max(accent.value(), 160));
    if (collections_)
        collections_->setColor(accent);
    if (expenses_)
        expenses_->setColor(opposite);
    if (balance_) {
        QPen pen(p.color(QPalette::Text));
        pen.setWidth(2);
        balance_->setPen(pen);
    }
    // The view around the plot takes the window colour, while the chart's own area above takes the
    // base colour.
    setBackgroundBrush(p.window());
}
