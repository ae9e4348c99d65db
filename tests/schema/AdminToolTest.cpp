/*
 * Drives the built vestrel-admin program through a shell against scratch databases, checking exit
 * codes, output, and what is left in the database and backup directory. Code 2 stands for
 * arguments the tool rejects, 1 for a refusal or failure, 0 for success. admin and target build
 * the command text, runWithServer runs it with the server's admin credentials in the environment,
 * and logsIn checks results by connecting as the roles the tool creates. Each test makes its own
 * ScratchDatabase, so none depends on another's state.
 */
#include "SchemaFixture.h"

#include <QDir>
#include <QTemporaryDir>

using namespace schematest;

// vestrel-admin as the administrator runs it: its exit codes, its backups and its refusals.
namespace {

// Arguments are appended unquoted, so the shell splits them into words; callers pass several
// options in one string.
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

// Placeholder server and database names are enough: each case must end with code 2 and the
// program's name before its message. Among the cases are missing or unknown commands, missing
// required options, non-numeric numbers and options the named command does not take.
TEST(AdminTool, WrongArgumentsExitWithTwo) {
    const char* cases[] = {"",
                           "status",
                           "frobnicate --server x --database y",
                           "restore --server x --database y",
                           "status --server x",
                           "status --server x --database y --port abc",
                           "backup --server x --database y --no-backup",
                           "backup --server x --database y --set-password",
                           "status --server x --database y --repair",
                           "status --server x --database y --login a@b.ph",
                           "set-password --server x --database y",
                           "signin-role --server x --database y --office 2",
                           "add-account --server x --database y --login a@b.ph --first A --last B",
                           "add-account --server x --database y --login a@b.ph --first A "
                           "--last B --office five",
                           "add-account --server x --database y --login a@b.ph --first A "
                           "--office 2",
                           "add-account --server x --database y --login a@b.ph --first A "
                           "--last B --office 2 --approver"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        std::string out;
        // runWithServer merges standard error into out, so the message is found wherever the tool
        // prints it.
        EXPECT_EQ(runWithServer(admin(args), &out), 2) << out;
        EXPECT_TRUE(has(out, "vestrel-admin:")) << out;
    }
}

TEST(AdminTool, UpgradeBacksUpFirstAndASecondRunChangesNothing) {
    ScratchDatabase db;
    loadLegacy(db, true);
    // Amounts joined in id order give one string to compare with the restored copy later.
    const std::string rowsBefore = db.admin().scalar(
        "SELECT string_agg(amounts::text, ',' ORDER BY op_collectionid) FROM op_collection");
    QTemporaryDir backups;
    const std::string dir = backups.path().toStdString();

    std::string out;
    ASSERT_EQ(runWithServer(admin("status " + target(db.name())), &out), 0) << out;
    EXPECT_TRUE(has(out, "schema version 0")) << out;
    EXPECT_TRUE(has(out, "0001_")) << out;
    // status only reads, so the version table must still be missing afterwards.
    EXPECT_EQ(db.admin().scalar("SELECT to_regclass('schema_version') IS NULL"), "t")
        << "status wrote to the database";

    ASSERT_EQ(runWithServer(admin("upgrade " + target(db.name()) + " --backup-dir " + dir), &out),
              0)
        << out;
    EXPECT_TRUE(has(out, "Applying 0001_")) << out;
    EXPECT_TRUE(has(out, "schema version " + std::to_string(schema::programSchemaVersion())))
        << out;
    // Exactly one backup, named after the database and ending in -v0, the version it held before
    // the upgrade ran.
    const QStringList files = QDir(backups.path()).entryList({QStringLiteral("*.backup")});
    ASSERT_EQ(files.size(), 1) << out;
    EXPECT_TRUE(files[0].startsWith(QString::fromStdString(db.name()) + "-"))
        << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("-v0.backup"))) << files[0].toStdString();

    // A second upgrade has nothing to apply and must not take another backup.
    ASSERT_EQ(runWithServer(admin("upgrade " + target(db.name()) + " --backup-dir " + dir), &out),
              0)
        << out;
    EXPECT_TRUE(has(out, "Nothing to do")) << out;
    EXPECT_EQ(QDir(backups.path()).entryList({QStringLiteral("*.backup")}).size(), 1)
        << "a run with nothing to do took another backup";

    // the backup goes back only into a new or empty database
    const std::string file = dir + "/" + files[0].toStdString();
    // Restoring over the live database is refused with code 1 and leaves its upgraded version in
    // place.
    EXPECT_EQ(runWithServer(admin("restore " + file + " " + target(db.name())), &out), 1) << out;
    EXPECT_TRUE(has(out, "not empty")) << out;
    EXPECT_EQ(schema::inspect(db.conn()).version, schema::programSchemaVersion());

    const std::string copy = db.name() + "_restored";
    // Into a new name the restore succeeds. The copy is at version 0 with the same amounts, so the
    // backup was taken before any migration ran.
    ASSERT_EQ(runWithServer(admin("restore " + file + " " + target(copy)), &out), 0) << out;
    {
        pgtest::Session restored(pgtest::connectAdmin(copy));
        EXPECT_EQ(schema::inspect(restored.conn()).version, 0) << "not the database as it was";
        EXPECT_EQ(restored.scalar("SELECT string_agg(amounts::text, ',' ORDER BY "
                                  "op_collectionid) FROM op_collection"),
                  rowsBefore);
    }
    pgtest::Session server(pgtest::connectAdmin("postgres"));
    // The copy is not a ScratchDatabase, so it is dropped here by hand.
    server.exec("DROP DATABASE " + copy + " WITH (FORCE)");
}

TEST(AdminTool, RefusalsExitWithOneAndChangeNothing) {
    // A database with a table of its own but no Vestrel schema; upgrade must refuse it before
    // writing a version table or a backup.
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

    // A missing database and a missing backup file both end with code 1, not 2.
    EXPECT_EQ(runWithServer(admin("status " + target("vd_no_such_database")), &out), 1) << out;
    EXPECT_EQ(runWithServer(admin("restore /nonexistent.backup " + target("vd_new")), &out), 1)
        << out;
}

// Runs vestrel-admin with a password in the environment variable that gives new passwords.
int adminWith(const std::string& variable, const std::string& password, const std::string& args,
              std::string* out) {
    // Single-quotes the password for the shell, turning each quote inside into '\'' (close,
    // escaped quote, reopen); a'b becomes 'a'\''b'. The closing quote is added below.
    std::string quoted = "'";
    for (char c : password)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // The VAR=value prefix sets the variable only in the environment of this one command.
    return runWithServer(variable + "=" + quoted + "' " + admin(args), out);
}

// Whether a role logs in with a password; the session's account, if it is one.
std::string logsIn(const std::string& dbname, const std::string& role, const std::string& password) {
    try {
        pgtest::Session s(pgtest::connectAs(role, password, dbname));
        // A role that may not execute vestrel_account() counts as logging in without an account.
        if (s.scalar("SELECT has_function_privilege('vestrel_account()', 'EXECUTE')") != "t")
            return "yes -";
        // coalesce turns a null account into -, so a role with the function but no account also
        // reads yes -.
        return "yes " + s.scalar("SELECT coalesce(vestrel_account()::text, '-')");
    } catch (const std::runtime_error&) {
        return "no";
    }
}

TEST(AdminTool, TheSignInRoleAndTheAccountsGetTheirPasswordsFromTheAdministrator) {
    ScratchDatabase db;
    db.load("db/schema.sql");
    // Role names in this database start with this prefix, so the expected names are built from it.
    const std::string prefix = db.admin().scalar("SELECT vestrel_role_prefix()");
    const std::string where = target(db.name());
    std::string out;

    ASSERT_EQ(runWithServer(admin("signin-role " + where), &out), 0) << out;
    EXPECT_EQ(out, prefix + "_signin\n");
    // The sign-in password comes from VESTREL_SIGNIN_PASSWORD, and the output must name a
    // vestrel-config command for that role.
    ASSERT_EQ(adminWith("VESTREL_SIGNIN_PASSWORD", "the workstations' own",
                        "signin-role --set-password " + where, &out),
              0)
        << out;
    EXPECT_TRUE(has(out, "vestrel-config --user " + prefix + "_signin")) << out;
    EXPECT_EQ(logsIn(db.name(), prefix + "_signin", "the workstations' own"), "yes -");

    // --approver gives end_type 1 and membership of the approver role; a password set by the
    // administrator leaves must_change_password false.
    ASSERT_EQ(adminWith("VESTREL_ACCOUNT_PASSWORD", "chief's secret",
                        "add-account " + where + " --login Chief@Office.ph --first Rosa "
                        "--last Lim --office 5 --approver --designation Chief",
                        &out),
              0)
        << out;
    const std::string chief = db.admin().scalar("SELECT vestrel_login_role('Chief@Office.ph')");
    EXPECT_TRUE(has(out, chief)) << out;
    EXPECT_EQ(db.admin().rows("SELECT end_fname, end_lname, designation, officeid::text, "
                              "end_type::text, account_state, must_change_password::text "
                              "FROM end_user"),
              (pgtest::Rows{{"Rosa", "Lim", "Chief", "5", "1", "active", "false"}}));
    const std::string id = db.admin().scalar("SELECT end_userid FROM end_user");
    // Logging in as the new role must map the session to the account's own end_userid.
    EXPECT_EQ(logsIn(db.name(), chief, "chief's secret"), "yes " + id);
    EXPECT_EQ(db.admin().scalar("SELECT pg_has_role($1, $2, 'MEMBER')",
                                {chief, prefix + "_approver"}),
              "t");

    ASSERT_EQ(adminWith("VESTREL_ACCOUNT_PASSWORD", "a new secret",
                        "set-password " + where + " --login Chief@Office.ph", &out),
              0)
        << out;
    // set-password replaces the password: the old one fails and the new one works.
    EXPECT_EQ(logsIn(db.name(), chief, "chief's secret"), "no");
    EXPECT_EQ(logsIn(db.name(), chief, "a new secret"), "yes " + id);

    struct Refusal {
        const char* what;
        std::string password; // "" : none in the environment
        std::string args;
        const char* reason;
    };
    // Each refusal must end with code 1 and a message naming its reason. Logins are compared
    // without regard to letter case, both against the password and when checked for being taken.
    // The checks after the loop show that no refusal changed the account or added a row.
    const Refusal refusals[] = {
        {"a short password", "seven77", "set-password " + where + " --login Chief@Office.ph",
         "at least 8"},
        {"the log-in name as password", "chief@office.PH",
         "set-password " + where + " --login Chief@Office.ph", "log-in name"},
        {"no password and no terminal", "", "set-password " + where + " --login Chief@Office.ph",
         "VESTREL_ACCOUNT_PASSWORD"},
        {"no such account", "long enough", "set-password " + where + " --login nobody@office.ph",
         "no account"},
        {"a name taken in other letters", "long enough",
         "add-account " + where + " --login chief@office.ph --first A --last B --office 2",
         "taken"},
        {"no such office", "long enough",
         "add-account " + where + " --login new@office.ph --first A --last B --office 99",
         "no office 99"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // An empty password runs without the variable. With standard input at /dev/null the tool
        // cannot prompt, so it must name the variable instead.
        const int code = r.password.empty()
                             ? runWithServer(admin(r.args), &out)
                             : adminWith("VESTREL_ACCOUNT_PASSWORD", r.password, r.args, &out);
        EXPECT_EQ(code, 1) << out;
        EXPECT_TRUE(has(out, r.reason)) << out;
    }
    EXPECT_EQ(logsIn(db.name(), chief, "a new secret"), "yes " + id);
    EXPECT_EQ(db.admin().scalar("SELECT count(*) FROM end_user"), "1");

    // a database without the account roles is upgraded first
    ScratchDatabase legacy;
    // A legacy base schema without rows lacks the account roles, so signin-role refuses and asks
    // for an upgrade.
    loadLegacy(legacy, false);
    EXPECT_EQ(runWithServer(admin("signin-role " + target(legacy.name())), &out), 1) << out;
    EXPECT_TRUE(has(out, "upgrade it first")) << out;
}

// A backup restored next to its database on the same server gets roles of its own: the original's
// accounts do not reach the copy, and the copy's accounts keep their passwords.
TEST(AdminTool, ABackupRestoredNextToItsDatabaseGetsRolesOfItsOwn) {
    ScratchDatabase db;
    db.load("db/schema.sql");
    // Creates an office-2 account directly through the schema's SQL function, outside the tool.
    db.admin().exec("SELECT vestrel_create_account('ana@office.ph', 'Ana', 'Reyes', '', 2, NULL, "
                    "'ana''s password')");
    const std::string role = db.admin().scalar("SELECT vestrel_login_role('ana@office.ph')");
    QTemporaryDir backups;
    std::string out;
    ASSERT_EQ(runWithServer(admin("backup " + target(db.name()) + " --backup-dir " +
                                  backups.path().toStdString()),
                            &out),
              0)
        << out;
    const QStringList files = QDir(backups.path()).entryList({QStringLiteral("*.backup")});
    ASSERT_EQ(files.size(), 1);
    const std::string copy = db.name() + "_copy";
    ASSERT_EQ(runWithServer(admin("restore " + backups.path().toStdString() + "/" +
                                  files[0].toStdString() + " " + target(copy)),
                            &out),
              0)
        << out;
    {
        pgtest::Session restored(pgtest::connectAdmin(copy));
        const std::string copyRole =
            restored.scalar("SELECT vestrel_login_role('ana@office.ph')");
        // The same login maps to a different role in the copy, and the restore output names the
        // copy's own sign-in role.
        EXPECT_NE(copyRole, role);
        EXPECT_TRUE(has(out, restored.scalar("SELECT vestrel_role_prefix()") + "_signin")) << out;
        // In the copy, the new role works with the old password and maps to account 1; the
        // original role cannot log into the copy.
        EXPECT_EQ(logsIn(copy, copyRole, "ana's password"), "yes 1");
        EXPECT_EQ(logsIn(copy, role, "ana's password"), "no");
        // No relation in the public schema may be owned by any role other than vestrel_admin after
        // the restore.
        EXPECT_EQ(restored.scalar("SELECT count(*) FROM pg_class WHERE relnamespace = "
                                  "'public'::regnamespace AND relowner <> 'vestrel_admin'::regrole"),
                  "0");
    }
    // The original database's role still works after the copy is made.
    EXPECT_EQ(logsIn(db.name(), role, "ana's password"), "yes 1");
    pgtest::Session server(pgtest::connectAdmin("postgres"));
    server.exec("DROP DATABASE " + copy + " WITH (FORCE)");
}

// check finds a summary row spoiled by hand, repairs it only with --repair (recorded in the
// history) and then finds nothing.
TEST(AdminTool, CheckFindsASpoiledSummaryAndRepairsItOnlyWhenAsked) {
    ScratchDatabase db;
    db.load("db/schema.sql");
    // Two rows for office 2 in one month, 40 and 2.5, sum to 42.50. The UPDATE then overwrites
    // that month's summary row with 50, relying on the inserts having created it.
    db.admin().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
                    "('TABLES', 40, 2, '2024-02-03'), ('LIGHT', 2.5, 2, '2024-02-04');"
                    "UPDATE op_collection_month SET amounts = 50 WHERE officeid = 2");
    std::string out;
    // check reports the difference with code 1 and leaves the summary as it was.
    EXPECT_EQ(runWithServer(admin("check " + target(db.name())), &out), 1) << out;
    EXPECT_TRUE(has(out, "collection summary of office 2, 2024-02: kept 50 2 2, the rows give "
                         "42.50 2 2"))
        << out;
    EXPECT_EQ(db.admin().scalar("SELECT amounts FROM op_collection_month"), "50");
    // --repair rewrites the summary to 42.50, exits 0 and records one repair in change_history.
    EXPECT_EQ(runWithServer(admin("check --repair " + target(db.name())), &out), 0) << out;
    EXPECT_TRUE(has(out, "(repaired)")) << out;
    EXPECT_EQ(db.admin().scalar("SELECT amounts FROM op_collection_month"), "42.50");
    EXPECT_EQ(db.admin().scalar("SELECT count(*) FROM change_history WHERE action = 'repair'"),
              "1");
    EXPECT_EQ(runWithServer(admin("check " + target(db.name())), &out), 0) << out;
    EXPECT_TRUE(has(out, "agree")) << out;
}

} // namespace
