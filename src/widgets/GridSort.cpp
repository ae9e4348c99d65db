/*
 * Provides the grid's sort and filter proxy. Cells compare as numbers when they read as numbers or
 * month names, and otherwise as text without regard to case. The filter matches a fixed string in
 * any column.
 */
#include "widgets/GridSort.h"

#include "data/SqlQuery.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableView>

namespace {

// A cell's sort value: its number, the position of a month's name (JAN or January), or none.
std::optional<double> sortNumber(const QModelIndex& index) {
    QVariant raw = index.data(SqlQuery::RawTextRole);
    if (!raw.isValid())
        raw = index.data(Qt::DisplayRole);
    QString text = raw.toString().trimmed();
    static const QStringList months{
        QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"), QStringLiteral("APR"),
        QStringLiteral("MAY"), QStringLiteral("JUN"), QStringLiteral("JUL"), QStringLiteral("AUG"),
        QStringLiteral("SEP"), QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
    // Text starting with a letter is either a month name or no number at all, and it never reaches
    // the number parse. "Mar" and "MARCH" give 2, while "Marsh" gives none.
    if (text.size() >= 3 && text[0].isLetter()) {
        const int month = int(months.indexOf(text.left(3).toUpper()));
        const bool name = month >= 0 && (text.size() == 3 ||
                                         QStringLiteral("JANUARY FEBRUARY MARCH APRIL MAY JUNE "
                                                        "JULY AUGUST SEPTEMBER OCTOBER NOVEMBER "
                                                        "DECEMBER")
                                             .split(u' ')
                                             .contains(text.toUpper()));
        return name ? std::optional<double>(month) : std::nullopt;
    }
    // Thousands separators are dropped, so "1,234.50" gives 1234.5. Empty or other text fails the
    // parse and gives none.
    text.remove(u',');
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

GridSort::GridSort(QObject* parent) : QSortFilterProxyModel(parent) {
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterKeyColumn(-1);
    // no column sorts until a title is clicked
    sort(-1);
}

void GridSort::setFilterText(const QString& text) {
    setFilterFixedString(text.trimmed());
}

bool GridSort::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const std::optional<double> a = sortNumber(left);
    const std::optional<double> b = sortNumber(right);
    if (a && b)
        return *a < *b;
    // For a blank left cell and a right cell of 5, a is empty, so the result is true.
    if (a != b)
        return !a; // empty and other text before numbers
    // Two non-numbers fall back to the base text comparison, which ignores case as the constructor
    // sets it.
    return QSortFilterProxyModel::lessThan(left, right);
}

void SortByTitles(QTableView* view) {
    // A -1 indicator keeps setSortingEnabled from sorting at once by whichever section the
    // indicator held.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->setSortingEnabled(true);
}
