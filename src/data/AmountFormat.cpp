/*
 * Formats the server's numeric text as an amount by string work alone. The sign and digits are
 * split off, and the amount is rounded to hundredths on the digit string. Surplus leading zeros
 * are dropped, thousands are grouped with the locale's separator, and the locale's minus and
 * decimal point are added.
 */
#include "data/AmountFormat.h"

namespace AmountFormat {

QLocale displayLocale() {
    QLocale locale;
    // C and any English locale both become US English, so the separators are "," and ".".
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

QString format(const QString& numericText) {
    const QString t = numericText.trimmed();
    if (t.isEmpty())
        return {};
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        ++i;
    }
    QString intPart, fracPart;
    for (; i < t.size() && t[i].isDigit(); ++i)
        intPart += t[i];
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size() && t[i].isDigit(); ++i)
            fracPart += t[i];
    }
    // Trailing characters, as in "1e5" or "1.2.3", or no digit at all, as in "-" or ".", return
    // the input untouched.
    if (i != t.size() || (intPart.isEmpty() && fracPart.isEmpty()))
        return numericText;
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");

    // Work on the digits as one number in hundredths, rounding on the third decimal.
    QString digits = intPart + (fracPart + QStringLiteral("00")).left(2);
    // For example, "12.345" gives digits "1234", rounds up to "1235" and shows "12.35". "999.995"
    // carries through every 9 to "100000" and shows "1,000.00".
    const bool roundUp = fracPart.size() > 2 && fracPart[2] >= '5';
    if (roundUp) {
        qsizetype k = digits.size() - 1;
        while (k >= 0 && digits[k] == '9') {
            digits[k] = '0';
            --k;
        }
        if (k < 0)
            digits.prepend('1');
        else
            digits[k] = QChar(digits[k].unicode() + 1);
    }
    // At least three digits stay, so the whole part keeps one: "007.5" gives "00750", then "750",
    // and shows "7.50".
    while (digits.size() > 3 && digits[0] == '0')
        digits.remove(0, 1);
    QString whole = digits.left(digits.size() - 2);
    const QString cents = digits.right(2);
    const QLocale locale = displayLocale();
    const QString group = locale.groupSeparator();
    QString grouped;
    for (qsizetype k = 0; k < whole.size(); ++k) {
        if (k > 0 && (whole.size() - k) % 3 == 0)
            grouped += group;
        grouped += whole[k];
    }
    // "-0.001" rounds to all zeros and shows "0.00" without a minus.
    const bool zero = digits.count('0') == digits.size();
    return (negative && !zero ? locale.negativeSign() : QString()) + grouped +
           locale.decimalPoint() + cents;
}

} // namespace AmountFormat
