#pragma once

#include "encoding/StatusStore.h"

#include <QChartView>

class QBarSet;
class QLineSeries;

// An office's year at a glance: its collections and expenses per month as bars and the month's
// balance (collections minus expenses) as a line; hovering a bar or a point shows its amount.
// Drawn in the colours of the window's palette, so it follows the skin.
class TYearChart : public QChartView {
    Q_OBJECT
public:
    explicit TYearChart(const QString& name, QWidget* parent = nullptr);

    // Shows the twelve months of `figures` under `title`.
    void setFigures(const QString& title, const QList<StatusStore::MonthFigures>& figures);

    QBarSet* collections() const { return collections_; }
    QBarSet* expenses() const { return expenses_; }
    QLineSeries* balance() const { return balance_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyPalette();

    QBarSet* collections_ = nullptr;
    QBarSet* expenses_ = nullptr;
    QLineSeries* balance_ = nullptr;
};
