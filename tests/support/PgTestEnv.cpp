#include "support/PgTestEnv.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace pgtest {

ConnPtr connectAs(const std::string& user, const std::string& password, const std::string& dbname,
                  const std::string& applicationName);

namespace {

ServerInfo g_server;
std::string g_template;
std::string g_prefix; // the template's role prefix (vd_ and its site key)
std::unique_ptr<QTemporaryDir> g_ownCluster;
// Whether this process made the program's template (and so drops it), or was started by the
// test program that did.
bool g_ownsTemplate = false;
const char* const ProgramTemplateVariable = "VESTREL_TEST_PROGRAM_TEMPLATE";

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command; returns its exit status and what it wrote to stdout.
int runCommand(const std::string& cmd, std::string* output) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int status = pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string runScript(const std::string& args) {
    const std::string cmd = shellQuote(sourcePath("scripts/pg-cluster")) + " " + args;
    std::string out;
    if (runCommand(cmd, &out) != 0)
        throw std::runtime_error("failed: " + cmd + "\n" + out);
    return out;
}

// The sign-in role's and the accounts' passwords on the test server follow from the
// superuser's, so test programs that run side by side agree on them without telling each other.
std::string derivedPassword(const std::string& adminPassword, const std::string& what) {
    return QCryptographicHash::hash(QByteArray::fromStdString(adminPassword + ":" + what),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(24)
        .toStdString();
}

ResultPtr execChecked(PGconn* c, const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.c_str());
    ResultPtr r(params.empty() ? PQexec(c, sql.c_str())
                               : PQexecParams(c, sql.c_str(), int(values.size()), nullptr,
                                              values.data(), nullptr, nullptr, 0));
    const auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string(PQerrorMessage(c)) + "\nwhile running: " + sql);
    return r;
}

void ensureTemplate() {
    const std::string schema = readFile(sourcePath("db/schema.sql"));
    const std::string roles = readFile(sourcePath("db/roles.sql"));
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(schema + roles),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(16);
    const std::string shared = "vd_tpl_" + hash.toStdString();

    // Test programs may run side by side: one builds the template, the others wait for it.
    ConnPtr admin = lockServerSetup();
    const auto exists =
        execChecked(admin.get(), "SELECT 1 FROM pg_database WHERE datname = $1", {shared});
    if (PQntuples(exists.get()) == 0) {
        const std::string building = shared + "_build";
        execChecked(admin.get(), "DROP DATABASE IF EXISTS " + building, {});
        execChecked(admin.get(), "CREATE DATABASE " + building + " TEMPLATE template0", {});
        {
            ConnPtr c = connectAdmin(building);
            execChecked(c.get(), schema, {});
        }
        // as the administrator installs the roles, with the one command of the README
        std::string out;
        if (runRoleScript(building, "-v signin_password=" + shellQuote(g_server.password), &out) !=
            0)
            throw std::runtime_error("db/roles.sql failed:\n" + out);
        {
            // the test accounts, as the administrator makes accounts
            ConnPtr c = connectAdmin(building);
            auto add = [&](const std::string& login, int office, int type) {
                execChecked(c.get(),
                            "SELECT vestrel_create_account($1, 'Test', 'Clerk', '', $2::int, "
                            "$3::int, $4)",
                            {login, std::to_string(office), std::to_string(type),
                             g_server.accountPassword});
            };
            for (int office = 1; office <= 6; ++office)
                add(clerkLogin(office), office, 0);
            add(ApproverLogin, 5, 1);
        }
        execChecked(admin.get(), "ALTER DATABASE " + building + " RENAME TO " + shared, {});
        execChecked(admin.get(), "ALTER DATABASE " + shared + " IS_TEMPLATE true", {});
    }

    // Roles belong to the whole server, and every copy of one template shares its roles. Each
    // test program therefore copies the shared template once more and gives the copy a site key
    // of its own, as the administrator does for a restored backup: its accounts are roles that
    // no program running beside it touches when it changes a password, disables an account or
    // ends a session. The accounts keep their passwords. A test program's own children (clients
    // saving side by side) work on their parent's copy.
    const char* parents = std::getenv(ProgramTemplateVariable);
    g_ownsTemplate = parents == nullptr || *parents == '\0';
    if (g_ownsTemplate) {
        g_template = shared + "_p" + std::to_string(getpid());
        execChecked(admin.get(), "DROP DATABASE IF EXISTS " + g_template, {});
        execChecked(admin.get(), "CREATE DATABASE " + g_template + " TEMPLATE " + shared, {});
        setenv(ProgramTemplateVariable, g_template.c_str(), 1);
    } else {
        g_template = parents;
    }
    // under the lock still held: the programs of a run make their roles one at a time
    ConnPtr tpl = connectAdmin(g_template);
    g_prefix = PQgetvalue(execChecked(tpl.get(),
                                      g_ownsTemplate ? "SELECT vestrel_new_site_key()"
                                                     : "SELECT vestrel_role_prefix()",
                                      {})
                              .get(),
                          0, 0);
    g_server.user = g_prefix + "_signin";
}

// The program's template and the roles its site key made, when the program ends. The databases
// copied from it are gone by then; whatever is left goes with the throwaway cluster.
void dropProgramTemplate() {
    if (!g_ownsTemplate)
        return;
    try {
        ConnPtr admin = connectAdmin("postgres");
        execChecked(admin.get(), "DROP DATABASE IF EXISTS " + g_template + " WITH (FORCE)", {});
        const auto roles =
            execChecked(admin.get(), "SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1)",
                        {g_prefix + "_"});
        for (int i = 0; i < PQntuples(roles.get()); ++i) {
            const std::string role = PQgetvalue(roles.get(), i, 0);
            PGresult* r = PQexec(admin.get(), ("DROP ROLE IF EXISTS \"" + role + "\"").c_str());
            PQclear(r);
        }
    } catch (const std::exception&) {
    }
}

class PgEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* host = std::getenv("VESTREL_TEST_PGHOST");
        if (host && *host) {
            g_server.host = host;
            const char* pw = std::getenv("VESTREL_TEST_PGPASSWORD");
            g_server.adminPassword = pw ? pw : "";
        } else {
            // Run alone (not through scripts/test): start a private cluster for this program.
            g_ownCluster = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vd-pgtest-XXXXXX");
            const std::string dir = g_ownCluster->path().toStdString();
            runScript("start --throwaway " + shellQuote(dir));
            g_server.host = dir;
            g_server.adminPassword = runScript("password " + shellQuote(dir));
            // the program's own children (clients saving side by side) work on it too
            setenv("VESTREL_TEST_PGHOST", dir.c_str(), 1);
            setenv("VESTREL_TEST_PGPASSWORD", g_server.adminPassword.c_str(), 1);
        }
        g_server.password = derivedPassword(g_server.adminPassword, "signin");
        g_server.accountPassword = derivedPassword(g_server.adminPassword, "accounts");
        ensureTemplate();
    }

    void TearDown() override {
        dropProgramTemplate();
        if (g_ownCluster) {
            runScript("stop " + shellQuote(g_ownCluster->path().toStdString()));
            g_ownCluster.reset();
        }
    }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new PgEnvironment);
    return true;
}();

} // namespace

ConnPtr connectAs(const std::string& user, const std::string& password, const std::string& dbname,
                  const std::string& applicationName) {
    const char* keys[] = {"host", "port", "user", "password", "dbname", "application_name",
                          nullptr};
    const std::string port = std::to_string(g_server.port);
    const char* values[] = {
        g_server.host.c_str(),   port.c_str(), user.c_str(), password.c_str(), dbname.c_str(),
        applicationName.c_str(), nullptr};
    ConnPtr c(PQconnectdbParams(keys, values, 0));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to " + dbname + " as " + user + ": " +
                                 PQerrorMessage(c.get()));
    PQsetNoticeProcessor(
        c.get(), [](void*, const char*) {}, nullptr);
    return c;
}

const ServerInfo& server() {
    return g_server;
}
const std::string& templateName() {
    return g_template;
}

std::string sourcePath(const std::string& relative) {
    return std::string(VESTREL_SOURCE_DIR) + "/" + relative;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ConnPtr connect(const std::string& dbname, const std::string& applicationName) {
    return connectAs(g_server.user, g_server.password, dbname, applicationName);
}

std::string clerkLogin(int office) {
    return "clerk" + std::to_string(office) + "@test.local";
}

std::string accountRole(const std::string& login) {
    static std::map<std::string, std::string> known;
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    auto it = known.find(login);
    if (it != known.end())
        return it->second;
    ConnPtr c = connectAdmin(g_template);
    const std::string role =
        PQgetvalue(execChecked(c.get(), "SELECT vestrel_login_role($1)", {login}).get(), 0, 0);
    known[login] = role;
    return role;
}

ConnPtr connectAccount(const std::string& dbname, const std::string& login,
                       const std::string& applicationName) {
    return connectAs(accountRole(login), g_server.accountPassword, dbname, applicationName);
}

ConnPtr connectAdmin(const std::string& dbname, const std::string& applicationName) {
    return connectAs(g_server.adminUser, g_server.adminPassword, dbname, applicationName);
}

ConnPtr lockServerSetup() {
    ConnPtr admin = connectAdmin("postgres");
    execChecked(admin.get(), "SELECT pg_advisory_lock(7411)", {});
    return admin;
}

int runRoleScript(const std::string& dbname, const std::string& psqlArguments,
                  std::string* output) {
    const std::string cmd = "PGPASSWORD=" + shellQuote(g_server.adminPassword) + " psql -X -q -h " +
                            shellQuote(g_server.host) + " -p " + std::to_string(g_server.port) +
                            " -U " + shellQuote(g_server.adminUser) + " -d " + shellQuote(dbname) +
                            " " + psqlArguments + " -f " + shellQuote(sourcePath("db/roles.sql")) +
                            " </dev/null 2>&1";
    return runCommand(cmd, output);
}

Database::Database() {
    static std::atomic<int> counter{0};
    name_ = "vd_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    ConnPtr admin = connectAdmin("postgres");
    execChecked(admin.get(), "DROP DATABASE IF EXISTS " + name_, {});
    // A copy takes the template's tables with their owner and rights, but not the database's own
    // owner and access list; those are set as db/roles.sql sets them.
    execChecked(admin.get(),
                "CREATE DATABASE " + name_ + " TEMPLATE " + g_template + " OWNER vestrel_admin;",
                {});
    execChecked(admin.get(),
                "REVOKE ALL ON DATABASE " + name_ + " FROM PUBLIC; GRANT CONNECT ON DATABASE " +
                    name_ + " TO " + g_prefix + "_signin, " + g_prefix + "_clerk",
                {});
    clerk_ = std::make_unique<Session>(connectAdmin(name_));
}

std::string Database::addAccount(const std::string& login, int office, int endType, int id,
                                 const std::string& first, const std::string& last) {
    return clerk_->scalar("SELECT vestrel_create_account($1, $2, $3, '', $4::int, $5::int, $6, "
                          "nullif($7::int, 0))::text",
                          {login, first, last, std::to_string(office), std::to_string(endType),
                           g_server.accountPassword, std::to_string(id)});
}

Session& Database::admin() {
    if (!admin_)
        admin_ = std::make_unique<Session>(connectAdmin(name_));
    return *admin_;
}

Database::~Database() {
    clerk_.reset();
    admin_.reset();
    try {
        ConnPtr admin = connectAdmin("postgres");
        execChecked(admin.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", {});
    } catch (const std::exception&) {
        // a database left behind is removed with the throwaway cluster
    }
}

void Session::exec(const std::string& sql) {
    execChecked(conn_.get(), sql, {});
}

Rows Session::rows(const std::string& sql, const std::vector<std::string>& params) {
    // PQexecParams keeps one statement; use it always so that a text parameter list is typed.
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.c_str());
    ResultPtr r(PQexecParams(conn_.get(), sql.c_str(), int(values.size()), nullptr, values.data(),
                             nullptr, nullptr, 0));
    const auto st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string(PQerrorMessage(conn_.get())) +
                                 "\nwhile running: " + sql);
    Rows out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::vector<std::string> row;
        for (int j = 0; j < PQnfields(r.get()); ++j)
            row.emplace_back(PQgetisnull(r.get(), i, j) ? "" : PQgetvalue(r.get(), i, j));
        out.push_back(std::move(row));
    }
    return out;
}

std::string Session::scalar(const std::string& sql, const std::vector<std::string>& params) {
    const Rows r = rows(sql, params);
    if (r.empty() || r.front().empty())
        throw std::runtime_error("no row from: " + sql);
    return r.front().front();
}

void Database::loadFile(const std::string& relativePath) {
    admin().exec(readFile(sourcePath(relativePath)));
}

std::unique_ptr<Database> DbTest::db_;

void DbTest::SetUpTestSuite() {
    db_ = std::make_unique<Database>();
}
void DbTest::TearDownTestSuite() {
    db_.reset();
}
Database& DbTest::db() {
    return *db_;
}

} // namespace pgtest
