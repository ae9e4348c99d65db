/*
 * Creates and drops scratch databases, selects bundled migrations, runs shell commands against the
 * test server and produces a schema dump that compares between runs. ScratchDatabase keeps one
 * admin session open for its lifetime and drops its database in the destructor.
 */
#include "SchemaFixture.h"

#include <atomic>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace schematest {

namespace {

// Wraps s in single quotes and turns each quote inside into '\''; it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

ScratchDatabase::ScratchDatabase() {
    static std::atomic<int> counter{0};
    // The process id separates concurrent test processes and the atomic counter separates
    // databases within one.
    name_ = "vd_schema_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    pgtest::Session server(pgtest::connectAdmin("postgres"));
    // Removes any leftover of the same name, such as one left by a killed earlier run with the
    // same process id.
    server.exec("DROP DATABASE IF EXISTS " + name_);
    server.exec("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
    admin_ = std::make_unique<pgtest::Session>(pgtest::connectAdmin(name_));
}

ScratchDatabase::~ScratchDatabase() {
    // Closes this object's own connection before the drop; errors are swallowed because a
    // destructor must not throw.
    admin_.reset();
    try {
        pgtest::Session server(pgtest::connectAdmin("postgres"));
        server.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // left for the throwaway cluster to take away
    }
}

std::vector<schema::Migration> chainUpTo(int last) {
    std::vector<schema::Migration> chain;
    for (const auto& m : schema::bundledMigrations())
        if (m.number <= last)
            chain.push_back(m);
    return chain;
}

void loadLegacy(ScratchDatabase& db, bool withRows) {
    const auto& base = schema::bundledMigrations().at(0);
    db.admin().exec(base.sql.toStdString());
    if (withRows)
        db.load("tests/schema/legacy_rows.sql");
}

int runWithServer(const std::string& command, std::string* output) {
    const auto& s = pgtest::server();
    // Credentials go in as per-command PG variables. Standard input is /dev/null, so a password
    // prompt reads end of file, and 2>&1 merges error output into what is read.
    const std::string cmd = "PGHOST=" + shellQuote(s.host) + " PGPORT=" + std::to_string(s.port) +
                            " PGUSER=" + shellQuote(s.adminUser) +
                            " PGPASSWORD=" + shellQuote(s.adminPassword) + " " + command +
                            " </dev/null 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int status = pclose(p);
    if (output)
        *output = out;
    // The program's exit code, or -1 when it ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string normalisedSchema(const std::string& dbname) {
    std::string dump;
    if (runWithServer("pg_dump --schema-only --no-owner --no-privileges --no-comments " +
                          shellQuote(dbname),
                      &dump) != 0)
        throw std::runtime_error("pg_dump failed: " + dump);
    std::istringstream in(dump);
    std::string line, out;
    while (std::getline(in, line)) {
        // Keeps only statements, dropping blank lines, comments, SET lines and set_config calls
        // that could differ between two dumps of the same schema.
        if (line.empty() || line.rfind("--", 0) == 0 || line.rfind("SET ", 0) == 0 ||
            // pg_dump's \restrict lines carry a new random key on every run
            line.rfind("\\restrict ", 0) == 0 || line.rfind("\\unrestrict ", 0) == 0 ||
            line.rfind("SELECT pg_catalog.set_config", 0) == 0)
            continue;
        out += line + "\n";
    }
    return out;
}

} // namespace schematest
