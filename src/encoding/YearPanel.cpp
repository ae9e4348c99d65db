#include "encoding/YearPanel.h"

#include "encoding/DataGrid.h"
#include "encoding/YearChart.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

QPushButton* captionButton(const QString& name, const QString& text, const char* tip,
                           QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumSize(48, 22);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(QCoreApplication::translate("YearPanel", tip));
    return b;
}

} // namespace

YearPanel YearPanel::build(QWidget* frame, QLabel* title, TDBGrid* yearTable) {
    YearPanel p;
    p.caption = new QWidget(frame);
    p.caption->setObjectName(QStringLiteral("sPanelCaption"));
    auto* row = new QHBoxLayout(p.caption);
    row->setContentsMargins(0, 0, 0, 0);
    // as wide an empty space on the left keeps the caption centred over the table
    row->addSpacing(102);
    row->addWidget(title, 1);
    p.chart = captionButton(QStringLiteral("sButtonChart"), QStringLiteral("Chart"),
                            "Show the year as a chart", p.caption);
    p.table = captionButton(QStringLiteral("sButtonTable"), QStringLiteral("Table"),
                            "Show the year table", p.caption);
    p.table->hide();
    p.csv = captionButton(QStringLiteral("sButtonCsv"), QStringLiteral("CSV"),
                          "Save the year table as a CSV file", p.caption);
    row->addWidget(p.chart, 0, Qt::AlignBottom);
    row->addWidget(p.table, 0, Qt::AlignBottom);
    row->addWidget(p.csv, 0, Qt::AlignBottom);

    p.yearChart = new TYearChart(QStringLiteral("sChart1"), frame);
    p.stack = new QStackedWidget(frame);
    p.stack->addWidget(yearTable);
    p.stack->addWidget(p.yearChart);
    QObject::connect(p.csv, &QPushButton::clicked, yearTable, &TDBGrid::saveCsvAs);
    return p;
}

void YearPanel::orderTabs(QWidget* lastTopControl, QWidget* list) const {
    QWidget::setTabOrder(lastTopControl, chart);
    QWidget::setTabOrder(chart, table);
    QWidget::setTabOrder(table, csv);
    QWidget::setTabOrder(csv, list);
    QWidget::setTabOrder(list, stack);
}

void YearPanel::showChart(bool on) const {
    stack->setCurrentIndex(on ? 1 : 0);
    chart->setVisible(!on);
    table->setVisible(on);
    csv->setEnabled(!on);
}
