#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

// The PostgreSQL server that the tests use: the cluster that scripts/test started
// (VESTREL_TEST_PGHOST, VESTREL_TEST_PGPASSWORD: the superuser's password), or a private one this
// program starts itself.
//
// The program starts as the sign-in role of db/roles.sql, as the workstations do, and works on
// an account's own role once logged in. The superuser makes the databases, the roles and the
// accounts, and prepares the rows a test starts from (Database::exec and admin()).
namespace pgtest {

struct ServerInfo {
    std::string host; // Unix-socket folder
    int port = 5432;
    // the sign-in role every workstation's configuration names, and its password
    std::string user;
    std::string password;
    // the password of every account the tests make
    std::string accountPassword;
    std::string adminUser = "postgres";
    std::string adminPassword;
};

// The template's test accounts, one per office: clerkN@test.local (office N, 1 to 6) and
// approver@test.local (office 5, account type 1), all with server().accountPassword.
std::string clerkLogin(int office);
inline const char* const ApproverLogin = "approver@test.local";

const ServerInfo& server();

// Name of the database that holds db/schema.sql and db/roles.sql as loaded once for this run.
const std::string& templateName();

struct PgConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using ConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;

// Opens a connection to a database of the test server as the sign-in role; throws
// std::runtime_error on error.
ConnPtr connect(const std::string& dbname, const std::string& applicationName = "vestrel-tests");
// The same as an account's own role (its log-in name), with server().accountPassword.
ConnPtr connectAccount(const std::string& dbname, const std::string& login,
                       const std::string& applicationName = "VestrelDesk");
// The same as any role with its password.
ConnPtr connectAs(const std::string& user, const std::string& password, const std::string& dbname,
                  const std::string& applicationName = "vestrel-tests");
// The role name of an account's log-in name.
std::string accountRole(const std::string& login);
// The same as the superuser.
ConnPtr connectAdmin(const std::string& dbname,
                     const std::string& applicationName = "vestrel-tests");

// A superuser connection holding the lock under which test programs that run side by side change
// what the whole server shares (the template, the roles); released when the connection goes.
ConnPtr lockServerSetup();

// Runs db/roles.sql with psql as the superuser on a database; `psqlArguments` are added to the
// command line as they are. Returns psql's exit status; its output goes to `output`.
int runRoleScript(const std::string& dbname, const std::string& psqlArguments,
                  std::string* output = nullptr);

using Rows = std::vector<std::vector<std::string>>;

// One connection with the helpers the tests use.
class Session {
public:
    explicit Session(ConnPtr conn) : conn_(std::move(conn)) {}

    // Runs SQL (several statements allowed); throws std::runtime_error with the server's text.
    void exec(const std::string& sql);
    // Runs a statement with text parameters $1..$n and returns every row; NULL reads as "".
    Rows rows(const std::string& sql, const std::vector<std::string>& params = {});
    // First column of the first row; throws when there is no row.
    std::string scalar(const std::string& sql, const std::vector<std::string>& params = {});

    PGconn* conn() { return conn_.get(); }

private:
    ConnPtr conn_;
};

// A fresh copy of the template, dropped when the object goes. exec, rows and scalar run as the
// superuser, who prepares what a test starts from; admin() is the same.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const { return name_; }

    void exec(const std::string& sql) { clerk_->exec(sql); }
    Rows rows(const std::string& sql, const std::vector<std::string>& params = {}) {
        return clerk_->rows(sql, params);
    }
    std::string scalar(const std::string& sql, const std::vector<std::string>& params = {}) {
        return clerk_->scalar(sql, params);
    }
    // Loads a .sql file of the source tree (path relative to the project root) as the
    // administrator loads it.
    void loadFile(const std::string& relativePath);

    PGconn* conn() { return clerk_->conn(); }

    // The superuser, connected on first use.
    Session& admin();

    // Makes an approved account as the administrator does (its role, its groups), with
    // server().accountPassword; `id` 0 lets the database number it. Returns its number.
    std::string addAccount(const std::string& login, int office, int endType = 0, int id = 0,
                           const std::string& first = "Test", const std::string& last = "Clerk");

private:
    std::string name_;
    std::unique_ptr<Session> clerk_;
    std::unique_ptr<Session> admin_;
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
