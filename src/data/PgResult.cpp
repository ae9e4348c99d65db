/*
 * Wraps one libpq result that copies share, freed by PQclear once the last copy goes; with no
 * result held, every accessor answers zero, empty or NULL instead of calling libpq.
 */
#include "data/PgResult.h"

PgResult::PgResult(PGresult* r) : res_(r, Deleter{}) {}

int PgResult::rowCount() const {
    return res_ ? PQntuples(res_.get()) : 0;
}
int PgResult::fieldCount() const {
    return res_ ? PQnfields(res_.get()) : 0;
}

QString PgResult::fieldName(int col) const {
    return res_ ? QString::fromUtf8(PQfname(res_.get(), col)) : QString();
}

// An exact match wins even over an earlier column that differs only in case: for columns "Year"
// and "year", asking "year" gives 1.
int PgResult::fieldIndex(const QString& name) const {
    const int n = fieldCount();
    for (int i = 0; i < n; ++i)
        if (fieldName(i) == name)
            return i;
    for (int i = 0; i < n; ++i)
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Oid PgResult::fieldType(int col) const {
    return res_ ? PQftype(res_.get(), col) : 0;
}

// With no result, every cell counts as NULL, so text() returns before touching res_.
bool PgResult::isNull(int row, int col) const {
    return !res_ || PQgetisnull(res_.get(), row, col);
}

QString PgResult::text(int row, int col) const {
    if (isNull(row, col))
        return {};
    return QString::fromUtf8(PQgetvalue(res_.get(), row, col), PQgetlength(res_.get(), row, col));
}

QString PgResult::commandTuples() const {
    return res_ ? QString::fromUtf8(PQcmdTuples(res_.get())) : QString();
}
