#pragma once

#include <QString>
#include <libpq-fe.h>

#include <memory>

// A shared, read-only view of one statement's result. Field names are matched exactly first and
// then without regard to letter case, so "YEAR" and "year" both find a column.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* r);

    bool isNull() const { return !res_; }
    int rowCount() const;
    int fieldCount() const;
    QString fieldName(int col) const;
    int fieldIndex(const QString& name) const; // -1 when absent
    Oid fieldType(int col) const;
    bool isNull(int row, int col) const;
    QString text(int row, int col) const; // NULL reads as ""
    QString commandTuples() const;

private:
    struct Deleter {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    std::shared_ptr<PGresult> res_;
};
