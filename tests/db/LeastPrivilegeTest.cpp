#include "Outcome.h"
#include "support/PgTestEnv.h"

#include <libpq-fe.h>

#include <string>

namespace vdtest {
namespace {

// The roles the workstations log in as, on a database set up by db/schema.sql and db/roles.sql:
// the sign-in role, and the accounts' own roles.
class LeastPrivilege : public pgtest::DbTest {};

TEST_F(LeastPrivilege, NoLoginOfTheProgramMayDoWhatTheProgramDoesNot) {
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"create a table", "CREATE TABLE stolen (x int)"},
        {"create a temporary table", "CREATE TEMP TABLE stolen (x int)"},
        {"create a function", "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1'"},
        {"run a program on the server", "COPY (SELECT 1) TO PROGRAM 'true'"},
        {"write a server file", "COPY offices TO '/tmp/vestrel-offices'"},
        {"read a server file", "SELECT pg_read_file('postgresql.conf')"},
        {"list a server folder", "SELECT pg_ls_dir('.')"},
        {"drop a table", "DROP TABLE op_collection"},
        {"drop a view", "DROP VIEW opview_office"},
        {"alter a table", "ALTER TABLE end_user ADD COLUMN x int"},
        {"empty a table", "TRUNCATE op_collection"},
        {"add an office", "INSERT INTO offices VALUES (99, 'x')"},
        {"rename an office", "UPDATE offices SET off_name = 'x'"},
        {"publish a version", "INSERT INTO ops_update VALUES ('99.0')"},
        {"change the site key", "UPDATE vestrel_site SET site_key = 'aaaaaaaa'"},
        {"change the top classification", "UPDATE main_doc SET main_descrip = 'x'"},
        {"add an account by hand", "INSERT INTO end_user (usernames, officeid) VALUES ('x', 1)"},
        {"delete accounts", "DELETE FROM end_user"},
        {"reset a key sequence", "SELECT setval('op_collection_op_collectionid_seq', 1)"},
        {"act as the owner", "SET ROLE vestrel_admin"},
        {"make itself a superuser", "ALTER ROLE CURRENT_USER SUPERUSER"},
        {"let itself make roles", "ALTER ROLE CURRENT_USER CREATEROLE"},
        {"create a role", "CREATE ROLE intruder"},
        {"create a database", "CREATE DATABASE intruder"},
        {"make an account", "SELECT vestrel_create_account('x@y', 'X', 'Y', '', 1, 0, 'pw123456')"},
        {"put the rights in place", "SELECT vestrel_apply_rights()"},
        {"take a new site key", "SELECT vestrel_new_site_key()"},
    };
    const std::string signin = pgtest::server().user;
    struct Login {
        std::string name;
        pgtest::ConnPtr conn;
    };
    Login logins[] = {
        {"the sign-in role", pgtest::connect(db().name())},
        {"a clerk", pgtest::connectAccount(db().name(), pgtest::clerkLogin(1))},
        {"an approver", pgtest::connectAccount(db().name(), pgtest::ApproverLogin)},
    };
    for (auto& login : logins) {
        SCOPED_TRACE(login.name);
        for (const Case& c : cases)
            EXPECT_EQ(failureOf(login.conn.get(), c.sql), InsufficientPrivilege) << c.what;
    }
}

// One statement of each kind the screens send, each by the login that sends it, in the order of
// a day's work: the sign-up, a clerk's categories, collections with their roll-up and expenses
// for its own office; office 5's expense items, another office's "Monthly" amount with its
// roll-up, and the closing of a month.
TEST_F(LeastPrivilege, EveryWriteOfTheScreensIsAllowedToTheLoginThatMakesIt) {
    pgtest::ConnPtr signin = pgtest::connect(db().name());
    pgtest::ConnPtr clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(1));
    pgtest::ConnPtr central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));
    // the same password again: the role is the template's, shared with other test groups
    const std::string sameVerifier = verifierOf(clerk.get(), pgtest::server().accountPassword);
    const std::string newVerifier = verifierOf(signin.get(), "a new password");
    struct Step {
        PGconn* conn;
        std::string sql;
    };
    const Step steps[] = {
        // start-up, sign-up and login
        {signin.get(), "SELECT * FROM offices, ops_update"},
        {signin.get(), "SELECT max(version) FROM schema_version"},
        {signin.get(), "SELECT vestrel_login_role('new@office.ph'), vestrel_login_taken('x')"},
        {signin.get(), "SELECT vestrel_sign_up('Ana', 'Reyes', 'new@office.ph', 'Clerk', 1, '" +
                           newVerifier + "')"},
        {signin.get(), "SELECT vestrel_account_state('new@office.ph')"},
        {clerk.get(), "SELECT * FROM vestrel_record_login('WS-1', 60)"},
        {clerk.get(), "SELECT vestrel_change_password('" + sameVerifier + "')"},
        // categories
        {clerk.get(), "BEGIN; SELECT vestrel_lock_categories(1); INSERT INTO op_category "
                      "(descriptions, officeid) VALUES ('Fees', 1); COMMIT"},
        {clerk.get(), "UPDATE op_category SET descriptions = 'Fees and Charges' "
                      "WHERE descriptions = 'Fees'"},
        {clerk.get(), "INSERT INTO op_category (descriptions, officeid) VALUES ('Unused', 1)"},
        {clerk.get(), "DELETE FROM op_category WHERE descriptions = 'Unused'"},
        // daily and monthly collections with the month's roll-up
        {clerk.get(),
         "BEGIN; SELECT vestrel_lock_month(1, '2024-05-01'); "
         "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
         "('Fees and Charges', 10, 1, '2024-05-02'), ('Monthly', 5, 1, '2024-06-01'); "
         "UPDATE op_collection SET amounts = 12, date_encode = now() WHERE dates = '2024-05-02'; "
         "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid) "
         "VALUES ('Total Collection', 12, 1, '2024-05-01', 1) ON CONFLICT (officeid, dates) "
         "WHERE op_expensesid = 1 DO UPDATE SET amounts = EXCLUDED.amounts; COMMIT"},
        {clerk.get(), "DELETE FROM op_collection WHERE coll_descrip = 'Monthly'"},
        // office 5: expense items and their classification nodes
        {central.get(), "BEGIN; SELECT vestrel_lock_expense_items(); INSERT INTO op_expenses "
                        "(descriptions, main_docid) VALUES ('Paper', 2), ('Ink', 2); COMMIT"},
        {central.get(), "INSERT INTO main1_doc (main1_desc, main_docid) VALUES ('Paper', 2)"},
        {central.get(), "INSERT INTO main2_doc (main2_descrip, main_docid, main1_docid) "
                        "VALUES ('Ink', 2, 4)"},
        {central.get(), "UPDATE op_expenses SET main1_docid = (SELECT max(main1_docid) FROM "
                        "main1_doc) WHERE descriptions = 'Paper'"},
        {central.get(), "UPDATE main2_doc SET main2_descrip = 'Toner' WHERE main2_descrip = 'Ink'"},
        {central.get(), "UPDATE main2_doc SET main2_descrip = 'Ink' WHERE main2_descrip = 'Toner'"},
        // a clerk's monthly expense amounts
        {clerk.get(), "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, "
                      "op_expensesid) SELECT 'Ink', 3, 1, '2024-05-01', op_expensesid "
                      "FROM op_expenses WHERE descriptions = 'Ink'"},
        {clerk.get(), "UPDATE op_transation SET amounts = 4 WHERE trans_descrip = 'Ink'"},
        {clerk.get(), "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, "
                      "op_expensesid) SELECT 'Ink', 5, 1, '2024-05-01', op_expensesid FROM "
                      "op_expenses WHERE descriptions = 'Ink' ON CONFLICT (op_expensesid, "
                      "officeid, dates) DO UPDATE SET amounts = excluded.amounts"},
        {clerk.get(), "DELETE FROM op_transation WHERE trans_descrip = 'Ink'"},
        // an item without amounts goes with its nodes
        {central.get(), "DELETE FROM main2_doc WHERE main2_descrip = 'Ink'"},
        {central.get(), "DELETE FROM main1_doc WHERE main1_desc = 'Paper'"},
        {central.get(), "DELETE FROM op_expenses WHERE descriptions = 'Paper'"},
        // office 5 enters another office's month as one amount, with that office's roll-up
        {central.get(),
         "BEGIN; SELECT vestrel_lock_month(2, '2024-03-01'); "
         "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
         "('Monthly', 900, 2, '2024-03-01') ON CONFLICT (officeid, coll_descrip, dates) "
         "DO UPDATE SET amounts = excluded.amounts; "
         "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid) "
         "VALUES ('Total Collection', 900, 2, '2024-03-01', 1) ON CONFLICT (officeid, dates) "
         "WHERE op_expensesid = 1 DO UPDATE SET amounts = EXCLUDED.amounts; COMMIT"},
        {central.get(),
         "DELETE FROM op_collection WHERE officeid = 2 AND coll_descrip = 'Monthly'"},
        {central.get(), "SELECT set_month_closed(2, '2024-01-01', true)"},
        {central.get(), "SELECT set_month_closed(2, '2024-01-01', false)"},
        // what every screen reads
        {clerk.get(), "SELECT * FROM offices, main_doc, ops_update"},
        {clerk.get(), "SELECT * FROM opview_office"},
        {clerk.get(), "SELECT * FROM expenses_office"},
        {clerk.get(), "SELECT * FROM zuvezizu_monthly"},
        {clerk.get(), "SELECT * FROM change_history, closed_month LIMIT 1"},
        {clerk.get(), "SELECT end_fname, end_lname FROM end_user"},
        {central.get(), "SELECT * FROM op_transation_month, op_collection_month LIMIT 1"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(failureOf(s.conn, s.sql), "") << s.sql << "\n" << PQerrorMessage(s.conn);
        PQclear(PQexec(s.conn, "ROLLBACK")); // after a failure inside BEGIN ... COMMIT
    }
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection WHERE officeid = 1"), "1");
    EXPECT_EQ(db().scalar("SELECT amounts FROM op_transation WHERE officeid = 2"), "900.00");
}

// The administrator runs the script again after a change of the schema: new objects go to the
// owner role, and the rights and the password already set stay as they were.
TEST_F(LeastPrivilege, RunningTheRoleScriptAgainHandsOverNewObjectsAndKeepsTheRest) {
    const std::string rights =
        "SELECT string_agg(relname || ' ' || pg_get_userbyid(relowner) || ' ' || "
        "coalesce(relacl::text, '-'), E'\\n' ORDER BY relname) FROM pg_class "
        "WHERE relnamespace = 'public'::regnamespace AND relkind IN ('r', 'v', 'S') "
        "AND relname <> 'added_later'";
    const std::string before = db().admin().scalar(rights);
    db().admin().exec("CREATE TABLE added_later (x int)");

    std::string output;
    {
        pgtest::ConnPtr lock = pgtest::lockServerSetup();
        // no password given and none asked for: the role has one
        ASSERT_EQ(pgtest::runRoleScript(db().name(), "", &output), 0) << output;
    }
    EXPECT_EQ(output, "");
    EXPECT_EQ(db().admin().scalar(rights), before);
    EXPECT_EQ(db().admin().scalar("SELECT pg_get_userbyid(relowner) FROM pg_class "
                                  "WHERE relname = 'added_later'"),
              "vestrel_admin");
    pgtest::ConnPtr clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(1));
    EXPECT_EQ(failureOf(clerk.get(), "SELECT * FROM added_later"), InsufficientPrivilege);
    // the workstations' password still opens the sign-in role
    EXPECT_NO_THROW(pgtest::connect(db().name()));
}

// The owner role belongs to the whole server. Putting the rights of two databases in place at
// once (two upgrades, a restore beside a running upgrade) must not change it in both: the second
// of two transactions changing one role fails.
TEST_F(LeastPrivilege, TheRightsOfTwoDatabasesArePutInPlaceAtOnce) {
    pgtest::Database other;
    // another database of the server has a site key, and so roles, of its own
    other.exec("SELECT vestrel_new_site_key()");
    pgtest::Session first(pgtest::connectAdmin(db().name()));
    pgtest::Session second(pgtest::connectAdmin(other.name()));
    // the second waits no longer than this for the first's open transaction
    second.exec("SET lock_timeout = '5s'");
    first.exec("BEGIN");
    first.exec("SELECT vestrel_apply_rights()");
    EXPECT_NO_THROW(second.exec("SELECT vestrel_apply_rights()"));
    first.exec("COMMIT");
    EXPECT_EQ(db().admin().scalar("SELECT rolcanlogin::text || rolcreaterole::text || "
                                  "rolsuper::text FROM pg_roles WHERE rolname = 'vestrel_admin'"),
              "falsetruefalse");
}

} // namespace
} // namespace vdtest
