#include "SchemaFixture.h"

#include <QDir>
#include <QTemporaryDir>

using namespace schematest;

// vestrel-admin as the administrator runs it: its exit codes, its backups and its refusals.
namespace {

std::string admin(const std::string& args) {
    return std::string(VESTREL_BINARY_DIR) + "/bin/vestrel-admin " + args;
}

std::string target(const std::string& dbname) {
    return "--server " + pgtest::server().host + " --port " +
           std::to_string(pgtest::server().port) + " --database " + dbname;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(AdminTool, WrongArgumentsExitWithTwo) {
    const char* cases[] = {"",
                           "status",
                           "frobnicate --server x --database y",
                           "restore --server x --database y",
                           "status --server x",
                           "status --server x --database y --port abc",
                           "backup --server x --database y --no-backup"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        std::string out;
        EXPECT_EQ(runWithServer(admin(args), &out), 2) << out;
        EXPECT_TRUE(has(out, "vestrel-admin:")) << out;
    }
}

TEST(AdminTool, UpgradeBacksUpFirstAndASecondRunChangesNothing) {
    ScratchDatabase db;
    loadLegacy(db, true);
    const std::string rowsBefore = db.admin().scalar(
        "SELECT string_agg(amounts::text, ',' ORDER BY op_collectionid) FROM op_collection");
    QTemporaryDir backups;
    const std::string dir = backups.path().toStdString();

    std::string out;
    ASSERT_EQ(runWithServer(admin("status " + target(db.name())), &out), 0) << out;
    EXPECT_TRUE(has(out, "schema version 0")) << out;
    EXPECT_TRUE(has(out, "0001_")) << out;
    EXPECT_EQ(db.admin().scalar("SELECT to_regclass('schema_version') IS NULL"), "t")
        << "status wrote to the database";

    ASSERT_EQ(runWithServer(admin("upgrade " + target(db.name()) + " --backup-dir " + dir), &out),
              0)
        << out;
    EXPECT_TRUE(has(out, "Applying 0001_")) << out;
    EXPECT_TRUE(has(out, "schema version " + std::to_string(schema::programSchemaVersion())))
        << out;
    const QStringList files = QDir(backups.path()).entryList({QStringLiteral("*.backup")});
    ASSERT_EQ(files.size(), 1) << out;
    EXPECT_TRUE(files[0].startsWith(QString::fromStdString(db.name()) + "-"))
        << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("-v0.backup"))) << files[0].toStdString();

    ASSERT_EQ(runWithServer(admin("upgrade " + target(db.name()) + " --backup-dir " + dir), &out),
              0)
        << out;
    EXPECT_TRUE(has(out, "Nothing to do")) << out;
    EXPECT_EQ(QDir(backups.path()).entryList({QStringLiteral("*.backup")}).size(), 1)
        << "a run with nothing to do took another backup";

    // the backup goes back only into a new or empty database
    const std::string file = dir + "/" + files[0].toStdString();
    EXPECT_EQ(runWithServer(admin("restore " + file + " " + target(db.name())), &out), 1) << out;
    EXPECT_TRUE(has(out, "not empty")) << out;
    EXPECT_EQ(schema::inspect(db.conn()).version, schema::programSchemaVersion());

    const std::string copy = db.name() + "_restored";
    ASSERT_EQ(runWithServer(admin("restore " + file + " " + target(copy)), &out), 0) << out;
    {
        pgtest::Session restored(pgtest::connectAdmin(copy));
        EXPECT_EQ(schema::inspect(restored.conn()).version, 0) << "not the database as it was";
        EXPECT_EQ(restored.scalar("SELECT string_agg(amounts::text, ',' ORDER BY "
                                  "op_collectionid) FROM op_collection"),
                  rowsBefore);
    }
    pgtest::Session server(pgtest::connectAdmin("postgres"));
    server.exec("DROP DATABASE " + copy + " WITH (FORCE)");
}

TEST(AdminTool, RefusalsExitWithOneAndChangeNothing) {
    ScratchDatabase foreign;
    foreign.admin().exec("CREATE TABLE invoices (id integer)");
    QTemporaryDir backups;
    std::string out;
    EXPECT_EQ(runWithServer(admin("upgrade " + target(foreign.name()) + " --backup-dir " +
                                  backups.path().toStdString()),
                            &out),
              1)
        << out;
    EXPECT_TRUE(has(out, "not a Vestrel Desk database")) << out;
    EXPECT_EQ(foreign.admin().scalar("SELECT to_regclass('schema_version') IS NULL"), "t");
    EXPECT_TRUE(QDir(backups.path()).entryList(QDir::Files).isEmpty());

    EXPECT_EQ(runWithServer(admin("status " + target("vd_no_such_database")), &out), 1) << out;
    EXPECT_EQ(runWithServer(admin("restore /nonexistent.backup " + target("vd_new")), &out), 1)
        << out;
}

} // namespace
