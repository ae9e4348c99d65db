#pragma once

#include "schema/SchemaUpgrade.h"
#include "support/PgTestEnv.h"

#include <string>

namespace schematest {

// A database of the test server made empty (not from the template), dropped when the object
// goes. The superuser works in it, as the administrator does with vestrel-admin.
class ScratchDatabase {
public:
    ScratchDatabase();
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }
    pgtest::Session& admin() { return *admin_; }
    PGconn* conn() { return admin_->conn(); }
    // Runs a .sql file of the source tree as one simple query (no psql commands).
    void load(const std::string& relativePath) {
        admin_->exec(pgtest::readFile(pgtest::sourcePath(relativePath)));
    }

private:
    std::string name_;
    std::unique_ptr<pgtest::Session> admin_;
};

// The first migrations of the bundled chain, up to and including `last`.
std::vector<schema::Migration> chainUpTo(int last);

// What the organisation had before versions were kept: the first migration's tables loaded by
// hand (no schema_version), then the fixture's rows.
void loadLegacy(ScratchDatabase& db, bool withRows);

// pg_dump --schema-only of a database, with what differs between two equal schemas taken out
// (comments, settings, blank lines).
std::string normalisedSchema(const std::string& dbname);

// Runs a command line with the test server's superuser in PGHOST/PGPORT/PGUSER/PGPASSWORD;
// returns the exit status, the output (stdout and stderr) in `output`.
int runWithServer(const std::string& command, std::string* output);

} // namespace schematest
