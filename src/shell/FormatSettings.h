#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

// The process-wide format settings that dates and times are shown and parsed with. The main
// window sets the short date format once, on the main thread, before any worker starts; after
// that every thread only reads them.
struct TFormatSettings {
    QLocale locale;          // names of months, days and the AM/PM designators
    QString ShortDateFormat; // Qt date pattern
    QString LongTimeFormat;  // Qt time pattern, from the user's regional settings
};

TFormatSettings& FormatSettings();

// The locale's long time format without its time-zone part.
QString LongTimeFormatOf(const QLocale& locale);

QString DateToStr(const QDate& date);
QString TimeToStr(const QTime& time);
// Parses text in the short date format; a month or day may also be written with one digit.
// Throws std::runtime_error("'<text>' is not a valid date") when it is not a date.
QDate StrToDate(const QString& text);
