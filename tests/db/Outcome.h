#pragma once

#include <libpq-fe.h>

#include <stdexcept>
#include <string>
#include <vector>

// What a statement does on a connection, in one short text that a table of cases can expect.
namespace vdtest {

inline const std::string InsufficientPrivilege = "42501";

// The SQLSTATE a statement fails with, or "" when it succeeds. Several statements may be given
// without parameters; they run as one implicit transaction.
inline std::string failureOf(PGconn* c, const std::string& sql,
                             const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.c_str());
    PGresult* r = params.empty() ? PQexec(c, sql.c_str())
                                 : PQexecParams(c, sql.c_str(), int(values.size()), nullptr,
                                                values.data(), nullptr, nullptr, 0);
    std::string state;
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        state = s ? s : "no SQLSTATE: " + std::string(PQerrorMessage(c));
    }
    PQclear(r);
    return state;
}

// The SQLSTATE of a failure, or "ok N": N the first value of the last result (a count), or the
// number of rows a write touched.
inline std::string outcomeOf(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    std::string out;
    const auto st = PQresultStatus(r);
    if (st == PGRES_TUPLES_OK)
        out = "ok " + std::string(PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "(none)");
    else if (st == PGRES_COMMAND_OK)
        out = "ok " + std::string(*PQcmdTuples(r) ? PQcmdTuples(r) : "-");
    else {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        out = s ? s : "no SQLSTATE: " + std::string(PQerrorMessage(c));
    }
    PQclear(r);
    return out;
}

// The SCRAM-SHA-256 verifier of a password, as the program computes it before sending it.
inline std::string verifierOf(PGconn* c, const std::string& password) {
    char* v = PQencryptPasswordConn(c, password.c_str(), "x", "scram-sha-256");
    if (!v)
        throw std::runtime_error(PQerrorMessage(c));
    std::string out = v;
    PQfreemem(v);
    return out;
}

} // namespace vdtest
