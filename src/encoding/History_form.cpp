#include "encoding/History_form.h"

#include "app/Notifier.h"
#include "app/Vestrel_app.h"
#include "data/AmountFormat.h"
#include "data/DataConn.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString actionText(const HistoryStore::Change& c) {
    if (c.kind == QLatin1String("month")) {
        // the month cycle's steps; the key column holds a return's or reopening's reason
        if (c.action == QLatin1String("close"))
            return QStringLiteral("month closed");
        if (c.action == QLatin1String("reopen"))
            return QStringLiteral("month reopened");
        if (c.action == QLatin1String("submit"))
            return QStringLiteral("month submitted");
        if (c.action == QLatin1String("accept"))
            return QStringLiteral("month accepted");
        if (c.action == QLatin1String("return"))
            return QStringLiteral("month returned");
    }
    return c.action;
}

} // namespace

THistory_forms::THistory_forms(TDataCon& data, const QString& office, QWidget* owner)
    : QDialog(owner), data_(data) {
    setObjectName(QStringLiteral("History_forms"));
    setWindowTitle(QStringLiteral("History"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(980, 520);

    sComboBox3 = new QComboBox(this);
    sComboBox3->setObjectName(QStringLiteral("sComboBox3"));
    const bool central = office == QLatin1String("5");
    if (central)
        sComboBox3->addItem(QStringLiteral("All offices"), QString());
    for (const HistoryStore::Office& o : HistoryStore::offices(data_))
        if (central || o.id == office)
            sComboBox3->addItem(o.name, o.id);
    sComboBox3->setEnabled(central);
    sComboBox3->setCurrentIndex(0);

    const QDate today = QDate::currentDate();
    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    sComboBox1->addItem(QStringLiteral("All years"), 0);
    for (int y = today.year(); y >= 2019; --y)
        sComboBox1->addItem(QString::number(y), y);
    sComboBox1->setCurrentIndex(1);

    sComboBox2 = new QComboBox(this);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    sComboBox2->addItem(QStringLiteral("All months"), 0);
    const QLocale english(QLocale::English);
    for (int m = 1; m <= 12; ++m)
        sComboBox2->addItem(english.monthName(m), m);
    sComboBox2->setCurrentIndex(today.month());

    sComboBox4 = new QComboBox(this);
    sComboBox4->setObjectName(QStringLiteral("sComboBox4"));

    sDBGrid1 = new QTableWidget(this);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    sDBGrid1->setColumnCount(10);
    sDBGrid1->setHorizontalHeaderLabels({"When", "Account", "Workstation", "Change", "Kind",
                                         "Office", "Date", "Category / item", "Old amount",
                                         "New amount"});
    sDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sDBGrid1->verticalHeader()->hide();
    sDBGrid1->setTabKeyNavigation(false);
    sDBGrid1->horizontalHeader()->setStretchLastSection(true);

    sButton1 = new QPushButton(QStringLiteral("Export CSV..."), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));

    auto* filters = new QHBoxLayout;
    const auto add = [&](const QString& text, QComboBox* box) {
        auto* label = new QLabel(text, this);
        label->setBuddy(box);
        filters->addWidget(label);
        filters->addWidget(box);
    };
    add(QStringLiteral("&Office :"), sComboBox3);
    add(QStringLiteral("&Year :"), sComboBox1);
    add(QStringLiteral("&Month :"), sComboBox2);
    add(QStringLiteral("&Account :"), sComboBox4);
    filters->addStretch(1);
    filters->addWidget(sButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(sDBGrid1, 1);
    // the export button ends the filter row, above the table
    setTabOrder(sComboBox4, sButton1);
    setTabOrder(sButton1, sDBGrid1);

    fillAccounts();
    connect(sComboBox3, &QComboBox::currentIndexChanged, this, [this] {
        fillAccounts();
        refresh();
    });
    for (QComboBox* box : {sComboBox1, sComboBox2, sComboBox4})
        connect(box, &QComboBox::currentIndexChanged, this, &THistory_forms::refresh);
    connect(sButton1, &QPushButton::clicked, this, &THistory_forms::sButton1Click);
    refresh();
}

void THistory_forms::fillAccounts() {
    const QSignalBlocker block(sComboBox4);
    const QString kept = sComboBox4->currentData().toString();
    sComboBox4->clear();
    sComboBox4->addItem(QStringLiteral("All accounts"), QString());
    for (const HistoryStore::Account& a :
         HistoryStore::accountsInHistory(data_, sComboBox3->currentData().toString()))
        sComboBox4->addItem(a.label, a.id);
    const int i = sComboBox4->findData(kept);
    sComboBox4->setCurrentIndex(i < 0 ? 0 : i);
}

HistoryStore::Filter THistory_forms::filter() const {
    HistoryStore::Filter f;
    f.office = sComboBox3->currentData().toString();
    const int year = sComboBox1->currentData().toInt();
    const int month = sComboBox2->currentData().toInt();
    if (year > 0 && month > 0)
        f.monthStart = QDate(year, month, 1).toString(QStringLiteral("yyyy-MM-dd"));
    else if (year > 0)
        f.year = year;
    f.account = sComboBox4->currentData().toString();
    return f;
}

void THistory_forms::refresh() {
    rows_ = HistoryStore::changes(data_, filter());
    sDBGrid1->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const HistoryStore::Change& c = rows_[r];
        const QStringList cells{c.when,
                                c.account,
                                c.workstation,
                                actionText(c),
                                c.kind,
                                c.office,
                                c.date,
                                c.key,
                                AmountFormat::format(c.oldAmount),
                                AmountFormat::format(c.newAmount)};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            if (col >= 8)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            sDBGrid1->setItem(r, col, item);
        }
    }
    sDBGrid1->resizeColumnsToContents();
}

bool THistory_forms::exportCsv(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(HistoryStore::toCsv(rows_).toUtf8()) < 0 ||
        !file.commit()) {
        Notifier::warning(QStringLiteral("The file could not be written: ") + path);
        return false;
    }
    return true;
}

void THistory_forms::sButton1Click() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export history"),
                                                      QStringLiteral("history.csv"),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        exportCsv(path);
}

void ShowHistory_forms(TDataCon& data, QWidget* owner) {
    auto* w = new THistory_forms(data, officeid, owner);
    w->exec();
}
