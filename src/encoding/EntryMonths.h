#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;

// The months of the entry frames' month boxes: their names, the workstation's today (which tests
// may set), and the boxes' items, where a closed month says so.
namespace EntryMonths {

// "JAN".."DEC"
const QStringList& names();

// The workstation's date; `setToday` puts another clock in its place (an empty one restores the
// workstation's). Returns the clock that was in place.
QDate today();
std::function<QDate()> setToday(std::function<QDate()> clock);

// The first day of the month of `day`, and its "yyyy-mm-01" text.
QDate monthStart(const QDate& day);
QString isoMonth(const QDate& monthStart);

// The last twelve months up to today's, oldest first, as their first days.
QList<QDate> lastTwelve();

// Fills `box` with one item per month of `months`: its name ("MAR"), with the year when
// `withYear` ("MAR 2026"), and " (closed)" when it is in `closed` (as "yyyy-mm-01"). Each item
// carries its month's first day as data; nothing is chosen afterwards.
void fill(QComboBox* box, const QList<QDate>& months, bool withYear, const QSet<QString>& closed);

// Marks the items of a box filled by fill() again after `closed` changed.
void markClosed(QComboBox* box, bool withYear, const QSet<QString>& closed);

// The first day of the month of the box's current item; null when nothing is chosen.
QDate chosen(const QComboBox* box);

} // namespace EntryMonths

// A day or a month as the entry screens name them ("Friday, 17 May 2024", "May 2024").
QString EntryDayText(const QString& isoDay);
QString EntryMonthText(const QString& isoMonthStart);
