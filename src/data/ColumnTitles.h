#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QString>

// Shows a dataset under column titles of its own in place of the field names.
class ColumnTitles : public QIdentityProxyModel {
    Q_OBJECT
public:
    ColumnTitles(QHash<QString, QString> titles, QObject* parent);

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QHash<QString, QString> titles_;
};
