/*
 * Month helpers of the entry frames: a replaceable clock, month-start dates and their ISO text,
 * and month boxes. Each box item carries its month's first day as QDate data, so chosen() and
 * markClosed() read the date back instead of parsing the label; closed months are matched by their
 * yyyy-mm-01 text.
 */
#include "encoding/EntryMonths.h"

#include <QComboBox>
#include <QLocale>

namespace EntryMonths {

namespace {

std::function<QDate()>& clock() {
    static std::function<QDate()> c;
    return c;
}

QString itemText(const QDate& month, bool withYear, const QSet<QString>& closed) {
    // month() runs 1 to 12, hence the minus one: March 2026 gives "MAR", "MAR 2026" with the year,
    // and "MAR 2026 (closed)" when closed.
    QString text = names().at(month.month() - 1);
    if (withYear)
        text += QLatin1Char(' ') + QString::number(month.year());
    if (closed.contains(isoMonth(month)))
        text += QStringLiteral(" (closed)");
    return text;
}

} // namespace

const QStringList& names() {
    static const QStringList n{QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                               QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                               QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                               QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
    return n;
}

QDate today() {
    // An empty std::function tests false, so the workstation's date is used.
    return clock() ? clock()() : QDate::currentDate();
}

std::function<QDate()> setToday(std::function<QDate()> c) {
    // The previous clock is handed back so a test can restore it.
    return std::exchange(clock(), std::move(c));
}

QDate monthStart(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QString isoMonth(const QDate& start) {
    return start.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<QDate> lastTwelve() {
    const QDate current = monthStart(today());
    QList<QDate> months;
    // Eleven months back to the current one: a today of 2026-03-14 gives 2025-04-01 up to
    // 2026-03-01.
    for (int back = 11; back >= 0; --back)
        months.append(current.addMonths(-back));
    return months;
}

void fill(QComboBox* box, const QList<QDate>& months, bool withYear, const QSet<QString>& closed) {
    box->clear();
    for (const QDate& month : months)
        box->addItem(itemText(month, withYear, closed), month);
    // Index -1 leaves the box unchosen, so chosen() yields a null date until the user picks.
    box->setCurrentIndex(-1);
}

void markClosed(QComboBox* box, bool withYear, const QSet<QString>& closed) {
    for (int i = 0; i < box->count(); ++i)
        box->setItemText(i, itemText(box->itemData(i).toDate(), withYear, closed));
}

QDate chosen(const QComboBox* box) {
    return box->currentIndex() < 0 ? QDate() : box->currentData().toDate();
}

} // namespace EntryMonths

QString EntryDayText(const QString& isoDay) {
    // The C locale keeps day and month names in English whatever the system locale.
    return QLocale::c().toString(QDate::fromString(isoDay, Qt::ISODate),
                                 QStringLiteral("dddd, d MMMM yyyy"));
}

QString EntryMonthText(const QString& isoMonthStart) {
    return QLocale::c().toString(QDate::fromString(isoMonthStart, Qt::ISODate),
                                 QStringLiteral("MMMM yyyy"));
}
