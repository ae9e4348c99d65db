#include "reports/ReportStore.h"

#include "data/DataConn.h"

namespace ReportStore {

QStringList collectionYears(TDataCon& data, const QString& office) {
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral("SELECT DISTINCT year as res FROM op_collection_month WHERE officeid = "
                       ":office and row_count > 0 ORDER BY year DESC"),
        {{QStringLiteral("office"), office}});
    QStringList years;
    for (int row = 0; row < r.rowCount(); ++row)
        years << r.text(row, 0);
    return years;
}

} // namespace ReportStore
