/*
 * A dialog that closes or reopens one office-month. Its office, year and month combos start with
 * nothing chosen, and each change calls refresh, which asks HistoryStore::closedBy for that
 * month's state, shows it and labels the button Close or Reopen. closed_ carries that state to
 * sButton1Click, which asks the clerk to confirm, calls closeMonth or reopenMonth and refreshes.
 * choose preselects a month before the window is shown.
 */
#include "encoding/MonthClose_form.h"

#include "data/DataConn.h"
#include "encoding/HistoryStore.h"
#include "widgets/Notifier.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

TMonthClose_forms::TMonthClose_forms(TDataCon& data, QWidget* owner) : QDialog(owner), data_(data) {
    setObjectName(QStringLiteral("MonthClose_forms"));
    setWindowTitle(QStringLiteral("Close or reopen a month"));
    setAttribute(Qt::WA_DeleteOnClose);

    sComboBox3 = new QComboBox(this);
    sComboBox3->setObjectName(QStringLiteral("sComboBox3"));
    for (const HistoryStore::Office& o : HistoryStore::offices(data_))
        sComboBox3->addItem(o.name, o.id);
    // Index -1 leaves the combo empty; refresh keeps the button disabled until all three combos
    // are chosen.
    sComboBox3->setCurrentIndex(-1);

    sComboBox1 = new QComboBox(this);
    sComboBox1->setObjectName(QStringLiteral("sComboBox1"));
    // The year items carry no data, so monthStart reads the year from the shown text.
    for (int y = QDate::currentDate().year(); y >= 2019; --y)
        sComboBox1->addItem(QString::number(y));
    sComboBox1->setCurrentIndex(-1);

    sComboBox2 = new QComboBox(this);
    sComboBox2->setObjectName(QStringLiteral("sComboBox2"));
    const QLocale english(QLocale::English);
    for (int m = 1; m <= 12; ++m)
        sComboBox2->addItem(english.monthName(m), m);
    sComboBox2->setCurrentIndex(-1);

    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sButton1 = new QPushButton(QStringLiteral("Close month"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setEnabled(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Office :"), sComboBox3);
    form->addRow(QStringLiteral("Year :"), sComboBox1);
    form->addRow(QStringLiteral("Month :"), sComboBox2);
    form->addRow(QStringLiteral("Status :"), sLabel1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(sButton1, 0, Qt::AlignRight);
    setMinimumWidth(440);
    sLabel1->setWordWrap(true);

    for (QComboBox* box : {sComboBox3, sComboBox1, sComboBox2})
        connect(box, &QComboBox::currentIndexChanged, this, &TMonthClose_forms::refresh);
    connect(sButton1, &QPushButton::clicked, this, &TMonthClose_forms::sButton1Click);
}

QString TMonthClose_forms::office() const {
    return sComboBox3->currentIndex() < 0 ? QString() : sComboBox3->currentData().toString();
}

QString TMonthClose_forms::monthStart() const {
    if (sComboBox1->currentIndex() < 0 || sComboBox2->currentIndex() < 0)
        return {};
    // The month number is padded to two digits, so year Y with the third month gives "Y-03-01".
    return QStringLiteral("%1-%2-01")
        .arg(sComboBox1->currentText())
        .arg(sComboBox2->currentData().toInt(), 2, 10, QLatin1Char('0'));
}

void TMonthClose_forms::refresh() {
    const QString o = office(), m = monthStart();
    if (o.isEmpty() || m.isEmpty()) {
        sLabel1->clear();
        sButton1->setEnabled(false);
        return;
    }
    const QString by = HistoryStore::closedBy(data_, o, m);
    // An empty closedBy means the month is open. Otherwise it reads "MM/dd/yyyy HH:mm by NAME",
    // shown after "Closed on".
    closed_ = !by.isEmpty();
    sLabel1->setText(closed_ ? QStringLiteral("Closed on ") + by : QStringLiteral("Open"));
    sButton1->setText(closed_ ? QStringLiteral("Reopen month") : QStringLiteral("Close month"));
    sButton1->setEnabled(true);
}

void TMonthClose_forms::sButton1Click() {
    const QString o = office(), m = monthStart();
    if (o.isEmpty() || m.isEmpty())
        return;
    // Month name, year and office name, for the confirmation text.
    const QString what = sComboBox2->currentText() + QLatin1Char(' ') + sComboBox1->currentText() +
                         QStringLiteral(" of ") + sComboBox3->currentText();
    // closed_ is the state read by the last refresh, and it decides whether this click reopens or
    // closes.
    if (closed_) {
        if (!Notifier::ask(QStringLiteral("Reopen %1 for changes?").arg(what)))
            return;
        HistoryStore::reopenMonth(data_, o, m);
    } else {
        if (!Notifier::ask(QStringLiteral("Close %1? Its collections and expenses can then no "
                                          "longer be changed.")
                               .arg(what)))
            return;
        // A DbError thrown here, for an account outside office 5, leaves before refresh, so the
        // status shown stays as it was.
        HistoryStore::closeMonth(data_, o, m);
    }
    // The state is read again, so the label and the button show the month's new state.
    refresh();
}

void TMonthClose_forms::choose(const QString& officeId, int year, int month) {
    // Each part is set only when given. findData and findText return -1 for a value that is not
    // listed, which leaves that combo empty.
    if (!officeId.isEmpty())
        sComboBox3->setCurrentIndex(sComboBox3->findData(officeId));
    if (year > 0)
        sComboBox1->setCurrentIndex(sComboBox1->findText(QString::number(year)));
    if (month >= 1 && month <= 12)
        sComboBox2->setCurrentIndex(month - 1);
}

void ShowMonthClose_forms(TDataCon& data, QWidget* owner, const QString& officeId, int year,
                          int month) {
    auto* w = new TMonthClose_forms(data, owner);
    w->choose(officeId, year, month);
    w->exec();
}
