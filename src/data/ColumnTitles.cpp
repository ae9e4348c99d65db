/*
 * Renames horizontal display headers through a lookup table and passes everything else of the
 * source model through unchanged.
 */
#include "data/ColumnTitles.h"

ColumnTitles::ColumnTitles(QHash<QString, QString> titles, QObject* parent)
    : QIdentityProxyModel(parent), titles_(std::move(titles)) {}

QVariant ColumnTitles::headerData(int section, Qt::Orientation orientation, int role) const {
    const QVariant field = QIdentityProxyModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        // The source's header text is the key, so a field without an entry keeps its own name.
        const auto it = titles_.constFind(field.toString());
        if (it != titles_.constEnd())
            return *it;
    }
    return field;
}
