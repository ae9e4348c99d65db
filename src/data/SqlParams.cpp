/*
 * Converts named-parameter SQL into the positional $n form, renders QVariant values as the text
 * sent for each parameter, and escapes text for LIKE patterns. prepareNamed scans the statement
 * once. It copies quoted spans and -- comments unchanged, and records each distinct name in
 * first-seen order so values can be matched to $1..$n by position. paramText then renders each
 * value in that order.
 */
#include "data/SqlParams.h"

#include "data/DbError.h"

#include <QDate>
#include <QDateTime>

PreparedSql prepareNamed(const QString& sql) {
    PreparedSql out;
    QString text;
    text.reserve(sql.size());
    const qsizetype n = sql.size();
    // A placeholder name must start with a letter or underscore, so ":1" or ": x" stays literal
    // text; later characters may also be digits.
    auto isIdentStart = [](QChar c) { return c.isLetter() || c == '_'; };
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') {
            // copy a quoted literal or identifier whole; doubled quotes stay inside it
            const qsizetype start = i;
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // i stops on the closing quote, so the span includes it; for 'it''s' the doubled quote
            // is skipped as a pair and all seven characters are copied. With no closing quote, i
            // reaches n and mid() returns the rest of the text.
            text += sql.mid(start, i - start + 1);
            continue;
        }
        // The comment is copied up to its newline but not including it. i is set one before the
        // newline, so the loop's ++i lands on the newline and copies it as plain text. A colon
        // inside the comment never becomes a placeholder.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            const qsizetype stop = end < 0 ? n : end;
            text += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == ':') {
            // The pair is consumed together so the second colon cannot start a placeholder:
            // ":month::date" becomes "$1::date".
            if (i + 1 < n && sql[i + 1] == ':') {
                text += QStringLiteral("::");
                ++i;
                continue;
            }
            if (i + 1 < n && isIdentStart(sql[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && isIdent(sql[j]))
                    ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                // The name is looked up by exact, case-sensitive match, and a repeated name reuses
                // its index. For ":a, :b, :a" the order is [a, b] and the text becomes "$1, $2,
                // $1".
                auto it = std::find(out.order.begin(), out.order.end(), name);
                qsizetype index = it - out.order.begin();
                if (it == out.order.end())
                    out.order.push_back(name);
                text += '$' + QString::number(index + 1);
                // j is the first character after the name; setting i one before it lets the loop's
                // ++i resume there.
                i = j - 1;
                continue;
            }
        }
        text += c;
    }
    out.text = text.toUtf8();
    return out;
}

std::optional<QByteArray> paramText(const QVariant& v) {
    // A default-constructed, invalid QVariant is sent as NULL as well.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::QDateTime:
        // Fixed formats keep the text independent of the user's locale; milliseconds and time zone
        // are not sent.
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    case QMetaType::Bool:
        return QByteArray(v.toBool() ? "t" : "f");
    default: {
        const QString text = v.toString();
        // libpq takes each value as a C string and would silently cut it at the NUL; the
        // server refuses the character in text anyway.
        if (text.contains(QChar(u'\0')))
            throw DbError("The text contains a NUL character, which cannot be stored. "
                          "Remove it and try again.",
                          "22021");
        // Any other type goes as QVariant::toString() in UTF-8.
        return text.toUtf8();
    }
    }
}

QString escapeLike(const QString& text) {
    // Uses backslash, LIKE's default escape character when no ESCAPE clause is given. Example:
    // "50%_off" becomes "50\%\_off".
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == '\\' || c == '%' || c == '_')
            out += '\\';
        out += c;
    }
    return out;
}
