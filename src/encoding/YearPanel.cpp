#include "encoding/YearPanel.h"

#include "encoding/DataGrid.h"
#include "encoding/YearChart.h"

#include <QCoreApplication>
#include <QGridLayout>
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

YearPanel YearPanel::layOut(QWidget* frame, QWidget* top, QWidget* lastTopControl, TDBGrid* list,
                            QLabel* title, TDBGrid* yearTable) {
    list->setFixedWidth(337);
    list->setMinimumHeight(200);
    yearTable->setMinimumSize(300, 200);
    yearTable->setOddRowShading(true);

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

    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(8, 4, 8, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->addWidget(top, 0, 0);
    grid->addWidget(p.caption, 0, 1);
    grid->addWidget(list, 1, 0);
    grid->addWidget(p.stack, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    QWidget::setTabOrder(lastTopControl, p.chart);
    QWidget::setTabOrder(p.chart, p.table);
    QWidget::setTabOrder(p.table, p.csv);
    QWidget::setTabOrder(p.csv, list);
    QWidget::setTabOrder(list, p.stack);
    return p;
}

void YearPanel::showChart(bool on) const {
    stack->setCurrentIndex(on ? 1 : 0);
    chart->setVisible(!on);
    table->setVisible(on);
    csv->setEnabled(!on);
}
