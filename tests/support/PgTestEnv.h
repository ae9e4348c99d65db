#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

// The PostgreSQL server that the tests use: the cluster that scripts/test started
// (VESTREL_TEST_PGHOST, VESTREL_TEST_PGPASSWORD), or a private one this program starts itself.
namespace pgtest {

struct ServerInfo {
    std::string host; // Unix-socket folder
    int port = 5432;
    std::string user = "postgres";
    std::string password;
};

const ServerInfo& server();

// Name of the database that holds db/schema.sql as loaded once for this run.
const std::string& templateName();

struct PgConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;

// Opens a connection to a database of the test server; fails the test on error.
ConnPtr connect(const std::string& dbname, const std::string& applicationName = "vestrel-tests");

using Rows = std::vector<std::vector<std::string>>;

// A fresh copy of the template, dropped when the object goes.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const { return name_; }

    // Runs SQL (several statements allowed); throws std::runtime_error with the server's text.
    void exec(const std::string& sql);
    // Runs a statement with text parameters $1..$n and returns every row; NULL reads as "".
    Rows rows(const std::string& sql, const std::vector<std::string>& params = {});
    // First column of the first row; throws when there is no row.
    std::string scalar(const std::string& sql, const std::vector<std::string>& params = {});
    // Loads a .sql file of the source tree (path relative to the project root).
    void loadFile(const std::string& relativePath);

    PGconn* conn() { return conn_.get(); }

private:
    std::string name_;
    ConnPtr conn_;
};

// Base fixture: every test group (test suite) deriving from it gets its own database.
class DbTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    static Database& db();

private:
    static std::unique_ptr<Database> db_;
};

std::string sourcePath(const std::string& relative);
std::string readFile(const std::string& path);

} // namespace pgtest
