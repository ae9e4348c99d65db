/*
 * Looks up an office's id from its name, or its name from its id, with one parameterised statement
 * on the data module's connection; either lookup answers an empty string when no row matches.
 */
#include "data/OfficeStore.h"

#include "data/DataConn.h"

namespace OfficeStore {

QString idByName(TDataCon& data, const QString& name) {
    // ilike matches without regard to case; with no ORDER BY, several matching offices give
    // whichever row the server returns first.
    const PgResult r =
        data.UniConnection1().exec(QStringLiteral("SELECT officeid from offices WHERE off_name "
                                                  "ilike :name"),
                                   {{QStringLiteral("name"), escapeLike(name.trimmed())}});
    return r.rowCount() > 0 ? r.text(0, 0) : QString();
}

QString nameById(TDataCon& data, const QString& office) {
    const PgResult r = data.UniConnection1().exec(
        QStringLiteral("SELECT off_name from offices WHERE officeid = :office::integer"),
        {{QStringLiteral("office"), office}});
    return r.rowCount() > 0 ? r.text(0, 0) : QString();
}

} // namespace OfficeStore
