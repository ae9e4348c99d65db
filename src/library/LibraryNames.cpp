/*
 * Builds the texts the library windows show for a refused or renamed name, always on the trimmed
 * form of the typed name.
 */
#include "library/LibraryNames.h"

namespace LibraryNames {

bool isReserved(const QString& name) {
    // The name is trimmed first, so " monthly " is reserved as much as "Monthly".
    const QString n = stored(name);
    return n.compare(QLatin1String("Monthly"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("Total Collection"), Qt::CaseInsensitive) == 0;
}

QString duplicateText(const QString& name) {
    return QStringLiteral("\"%1\" is already in the list.").arg(stored(name));
}

QString reservedText(const QString& name) {
    return QStringLiteral("\"%1\" is reserved by the program; choose another name.")
        .arg(stored(name));
}

QString renameQuestion(const QString& oldName, const QString& newName, int rows,
                       const QString& kind, int months, int offices) {
    // Pairs a count with the singular or plural word: 1 gives "1 month", 3 gives "3 months".
    const auto counted = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    QString where = counted(months, "month", "months");
    if (offices > 0)
        where += QStringLiteral(" in ") + counted(offices, "office", "offices");
    const QString rowsText = QStringLiteral("%1 %2 %3")
                                 .arg(rows)
                                 .arg(kind)
                                 .arg(QLatin1String(rows == 1 ? "row" : "rows"));
    // Only the new name is trimmed: ("WATER", " Water supply ", 451, "collection", 12) gives
    // "Rename WATER to Water supply?" and then "451 collection rows of 12 months keep their
    // amounts and take the new name."
    return QStringLiteral("Rename %1 to %2?\n%3 of %4 %5 the new name.")
        .arg(oldName, stored(newName), rowsText, where,
             QLatin1String(rows == 1 ? "keeps its amount and takes"
                                     : "keep their amounts and take"));
}

} // namespace LibraryNames
