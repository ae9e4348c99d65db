#pragma once

#include <QString>

// What the library windows check before a name is stored, apart from duplicates.
namespace LibraryNames {

// The names with a fixed meaning elsewhere, in any letter case: "Monthly" marks an office's
// single amount for a month among its collection rows, "Total Collection" is the reserved expense
// item 1 and the roll-up row. Neither may name a category or an expense item. Blanks around the
// name do not count.
bool isReserved(const QString& name);

// Why a name is refused, as the windows say it: another entry of the list has it, or the program
// keeps it for itself.
QString duplicateText(const QString& name);
QString reservedText(const QString& name);

// The question before a rename that relabels stored rows: "Rename WATER to Water supply?
// 451 collection rows of 12 months keep their amounts and take the new name." `kind` is
// "collection" or "expense"; `offices` above 0 adds "in 3 offices" to the months.
QString renameQuestion(const QString& oldName, const QString& newName, int rows,
                       const QString& kind, int months, int offices = 0);

// The text of a typed name as it is stored: without blanks at either end.
inline QString stored(const QString& typed) {
    return typed.trimmed();
}

// The check of a name before the database is asked, for a store whose Outcome has Blank,
// Reserved and Saved: Saved when the name may be stored. `name` is the stored text.
template <class Outcome> Outcome checkName(const QString& name) {
    if (name.isEmpty())
        return Outcome::Blank;
    if (isReserved(name))
        return Outcome::Reserved;
    return Outcome::Saved;
}

} // namespace LibraryNames
