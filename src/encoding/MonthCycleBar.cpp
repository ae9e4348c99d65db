/*
 * Shows the office's months that need attention and lets it submit one. The constructor lays out a
 * notice, a month box and a submit button, then fills them once. refresh() reads the office's own
 * months for the year of CycleStore::today() and writes the notice lines for returned, reopened
 * and overdue months. It fills the box with the months that can still be submitted and picks the
 * newest overdue or returned one. The submit button asks, stores through CycleStore, then
 * refreshes again.
 */
#include "encoding/MonthCycleBar.h"

#include "encoding/CycleStore.h"
#include "widgets/Notifier.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A fixed English locale keeps month names the same whatever the system language is.
const QLocale English(QLocale::English);

// Turns an ISO day into the month's full name and four-digit year, for box items and notice lines.
QString monthName(const QString& isoDate) {
    return English.toString(QDate::fromString(isoDate, Qt::ISODate), QStringLiteral("MMMM yyyy"));
}

// Day number and full month name, without the year, for due days and reopening ends.
QString dayName(const QString& isoDate) {
    return English.toString(QDate::fromString(isoDate, Qt::ISODate), QStringLiteral("d MMMM"));
}

// Data of a month box item: the month and whether it has entries.
constexpr int HasEntriesRole = Qt::UserRole + 1;

} // namespace

// Calls refresh() at its end, so the bar is already filled when it first shows.
MonthCycleBar::MonthCycleBar(TDataCon& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("MonthCycleBar"));
    sLabelNotice = new QLabel(this);
    sLabelNotice->setObjectName(QStringLiteral("sLabelNotice"));
    sLabelNotice->setWordWrap(true);
    // Rich text because the notes use <b> and <br>; reasons from the database are HTML-escaped
    // before they are put in.
    sLabelNotice->setTextFormat(Qt::RichText);
    sLabelNotice->setStyleSheet(QStringLiteral(
        "QLabel { background-color: #fff4ce; color: black; border: 1px solid #e0c060; "
        "padding: 3px; }"));
    sComboBoxMonth = new QComboBox(this);
    sComboBoxMonth->setObjectName(QStringLiteral("sComboBoxMonth"));
    sButtonSubmit = new QPushButton(tr("Submit month"), this);
    sButtonSubmit->setObjectName(QStringLiteral("sButtonSubmit"));
    sButtonSubmit->setCursor(Qt::PointingHandCursor);
    sButtonSubmit->setToolTip(tr("Tell office 5 that the chosen month is complete"));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sComboBoxMonth, 1);
    row->addWidget(sButtonSubmit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(sLabelNotice);
    layout->addLayout(row);
    setMaximumWidth(337);

    connect(sButtonSubmit, &QPushButton::clicked, this, &MonthCycleBar::sButtonSubmitClick);
    refresh();
}

void MonthCycleBar::refresh() {
    // The year comes from CycleStore::today() rather than the local clock, and only months of that
    // one year are read.
    const QString today = CycleStore::today(data_);
    const QList<CycleStore::OwnMonth> months =
        CycleStore::ownMonths(data_, QDate::fromString(today, Qt::ISODate).year());
    QStringList notes;
    int overdue = 0;
    sComboBoxMonth->clear();
    // Walks the months in reverse of the order ownMonths returns, so notes and box items come
    // newest first.
    for (auto m = months.crbegin(); m != months.crend(); ++m) {
        const QString name = monthName(m->monthStart);
        if (m->state == QLatin1String("returned"))
            notes << QStringLiteral("<b>%1</b> was returned: %2")
                         .arg(name, m->reason.toHtmlEscaped());
        else if (m->state == QLatin1String("reopened"))
            notes << (m->reopenUntil.isEmpty()
                          ? QStringLiteral("<b>%1</b> is reopened: %2")
                                .arg(name, m->reason.toHtmlEscaped())
                          : QStringLiteral("<b>%1</b> is reopened until %2: %3")
                                .arg(name, dayName(m->reopenUntil), m->reason.toHtmlEscaped()));
        // The && stops ++overdue for months that are not late or are returned, so only late, not
        // returned months are counted, and only the first three get a line. For example, five such
        // months give three lines and then "and 2 more months are overdue".
        if (m->late && m->state != QLatin1String("returned") && ++overdue <= 3)
            notes << QStringLiteral("<b>%1</b> is due since %2").arg(name, dayName(m->due));
        // A submitted month stays submittable only if it changed after submission; any other state
        // not listed here is left out of the box.
        const bool open = m->state == QLatin1String("open") ||
                          m->state == QLatin1String("returned") ||
                          m->state == QLatin1String("reopened") ||
                          (m->state == QLatin1String("submitted") && m->changed);
        if (open) {
            sComboBoxMonth->addItem(name, m->monthStart);
            // Keeps hasEntries on the item, so the submit question can differ without reading the
            // months again.
            sComboBoxMonth->setItemData(sComboBoxMonth->count() - 1, m->hasEntries, HasEntriesRole);
        }
    }
    // the newest month that is overdue or returned comes chosen
    for (int i = 0; i < sComboBoxMonth->count(); ++i) {
        // Matches each box item back to its month by monthStart. The first match in box order is
        // the newest, and if none matches, the box keeps the first item it got when it was filled.
        const QString start = sComboBoxMonth->itemData(i).toString();
        const auto m =
            std::find_if(months.cbegin(), months.cend(),
                         [&](const CycleStore::OwnMonth& o) { return o.monthStart == start; });
        if (m != months.cend() && (m->late || m->state == QLatin1String("returned"))) {
            sComboBoxMonth->setCurrentIndex(i);
            break;
        }
    }
    if (overdue > 3)
        notes << QStringLiteral("and %1 more months are overdue").arg(overdue - 3);
    sLabelNotice->setText(notes.join(QStringLiteral("<br>")));
    sLabelNotice->setVisible(!notes.isEmpty());
    // With nothing to submit, both the box and the button are disabled.
    sComboBoxMonth->setEnabled(sComboBoxMonth->count() > 0);
    sButtonSubmit->setEnabled(sComboBoxMonth->count() > 0);
}

void MonthCycleBar::sButtonSubmitClick() {
    // Guards against a click while the box is empty.
    if (sComboBoxMonth->currentIndex() < 0)
        return;
    const QString month = sComboBoxMonth->currentData().toString();
    const bool hasEntries = sComboBoxMonth->currentData(HasEntriesRole).toBool();
    const QString name = sComboBoxMonth->currentText();
    const QString question =
        hasEntries
            ? QStringLiteral("Submit %1 as it stands? It can still be changed until office "
                             "5 accepts it.")
                  .arg(name)
            : QStringLiteral("%1 has no entries. Submit it as \"nothing to report\"?").arg(name);
    // A No answer leaves the month untouched.
    if (!Notifier::ask(question))
        return;
    // A month without entries is submitted with the flag for "nothing to report".
    CycleStore::submitMonth(data_, month, !hasEntries);
    // Reads the months again, so the box and the notice show the new states before the message
    // appears.
    refresh();
    Notifier::information(QStringLiteral("%1 is submitted.").arg(name));
}
