/*
 * Builds export text from a model one cell at a time. cellText picks a cell's text, neutralised
 * and csvField turn it into a CSV field, toCsv and toTsv lay the fields into lines, and
 * writeCsvFile stores the result through QSaveFile.
 */
#include "widgets/TableExport.h"

#include "data/SqlQuery.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace TableExport {

QString cellText(const QModelIndex& index) {
    // The raw text role wins whenever the model gives a valid value for it, and date edit values
    // come next, so exported dates do not depend on how the grid formats them.
    const QVariant raw = index.data(SqlQuery::RawTextRole);
    if (raw.isValid())
        return raw.toString();
    const QVariant value = index.data(Qt::EditRole);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return index.data(Qt::DisplayRole).toString();
}

QString neutralised(const QString& text) {
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    const bool risky = first == u'=' || first == u'+' || first == u'-' || first == u'@' ||
                       first == u'\t' || first == u'\r';
    if (!risky)
        return text;
    // A minus, ASCII digits and an optional fraction: what the server writes for a negative
    // numeric. Anything else ("-1+2", "-x", "+1") is not left to the spreadsheet to work out.
    static const QRegularExpression plainNumber(QStringLiteral("^-[0-9]+(\\.[0-9]+)?$"));
    // For example, "-12.50" matches and stays as it is, "-1+2" becomes "'-1+2", and "+1" is quoted
    // too because the pattern requires a leading minus.
    if (plainNumber.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}

QString csvField(const QString& raw) {
    const QString text = neutralised(raw);
    // A field a,b becomes "a,b", and say "hi" becomes "say ""hi""".
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quote)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString toCsv(const QAbstractItemModel& model, const QList<int>& columns) {
    const QString eol = QStringLiteral("\r\n");
    QString out;
    QStringList line;
    for (int c : columns)
        line << csvField(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    out += line.join(QLatin1Char(',')) + eol;
    for (int r = 0; r < model.rowCount(); ++r) {
        line.clear();
        for (int c : columns)
            line << csvField(cellText(model.index(r, c)));
        out += line.join(QLatin1Char(',')) + eol;
    }
    return out;
}

QString toTsv(const QModelIndexList& selected) {
    QMap<int, QSet<int>> byRow; // row -> columns
    QSet<int> columnSet;
    for (const QModelIndex& i : selected) {
        byRow[i.row()].insert(i.column());
        columnSet.insert(i.column());
    }
    // The columns are the union over all rows, sorted, so every line has the same number of cells:
    // selecting (0,1) and (2,3) gives two lines of two cells, each with one cell empty.
    QList<int> columns = columnSet.values();
    std::sort(columns.begin(), columns.end());
    // An empty selection returns here, before first() is called.
    if (selected.isEmpty())
        return {};
    const QAbstractItemModel* model = selected.first().model();
    QString out;
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it) {
        QStringList cells;
        for (int c : columns) {
            QString text;
            if (it.value().contains(c)) {
                text = cellText(model->index(it.key(), c));
                // CR LF is replaced first so that it becomes one space rather than two.
                text.replace(QLatin1String("\r\n"), QLatin1String(" "));
                for (QChar ch : {QLatin1Char('\t'), QLatin1Char('\n'), QLatin1Char('\r')})
                    text.replace(ch, QLatin1Char(' '));
            }
            cells << text;
        }
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

bool writeCsvFile(const QString& path, const QString& csv, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The byte-order mark goes before the text; nothing reaches path until commit succeeds, and a
    // failed commit leaves any earlier file as it was.
    file.write("\xEF\xBB\xBF");
    file.write(csv.toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace TableExport
