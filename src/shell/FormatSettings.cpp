/*
 * Keeps one process-wide set of format settings, built on first use from the system locale, and
 * formats and parses dates and times with it. FormatSettings() returns a reference to a
 * function-local static, so every caller shares, and may change, the same object. StrToDate tries
 * the strict short date pattern first, then a relaxed copy in which month and day also accept one
 * digit.
 */
#include "shell/FormatSettings.h"

#include <stdexcept>

namespace {

TFormatSettings systemSettings() {
    TFormatSettings settings;
    settings.locale = QLocale::system();
    settings.ShortDateFormat = settings.locale.dateFormat(QLocale::ShortFormat);
    // The long time format is stored without its time-zone fields, so times are shown without a
    // zone.
    settings.LongTimeFormat = LongTimeFormatOf(settings.locale);
    return settings;
}

// The same pattern with two-digit month and day fields (MM, dd) turned into their one-or-two
// digit forms (M, d); other fields stay as they are.
QString lenientDatePattern(const QString& pattern) {
    QString result;
    qsizetype i = 0;
    // Walks the pattern in runs of equal characters. For "dd.MM.yyyy" the runs are dd . MM . yyyy,
    // giving "d.M.yyyy". Only runs of exactly two change, so "MMM" or "ddd" stay as they are.
    while (i < pattern.size()) {
        qsizetype end = i + 1;
        while (end < pattern.size() && pattern.at(end) == pattern.at(i))
            ++end;
        const QString run = pattern.mid(i, end - i);
        result += (run == QLatin1String("MM") || run == QLatin1String("dd")) ? run.left(1) : run;
        i = end;
    }
    return result;
}

} // namespace

TFormatSettings& FormatSettings() {
    // The local static is initialised once, on the first call.
    static TFormatSettings settings = systemSettings();
    return settings;
}

QString LongTimeFormatOf(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    // Each apostrophe toggles quoting, so a 't' inside quoted literal text is kept. For example,
    // "HH:mm:ss t" loses its t and trims to "HH:mm:ss".
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    return result.trimmed();
}

QString DateToStr(const QDate& date) {
    const TFormatSettings& settings = FormatSettings();
    return settings.locale.toString(date, settings.ShortDateFormat);
}

QString TimeToStr(const QTime& time) {
    const TFormatSettings& settings = FormatSettings();
    return settings.locale.toString(time, settings.LongTimeFormat);
}

QDate StrToDate(const QString& text) {
    const TFormatSettings& settings = FormatSettings();
    const QString trimmed = text.trimmed();
    // With the pattern "dd.MM.yyyy", "5.3.2020" fails here and then parses with "d.M.yyyy".
    QDate date = settings.locale.toDate(trimmed, settings.ShortDateFormat);
    if (!date.isValid())
        date = settings.locale.toDate(trimmed, lenientDatePattern(settings.ShortDateFormat));
    if (!date.isValid())
        throw std::runtime_error("'" + text.toStdString() + "' is not a valid date");
    return date;
}
