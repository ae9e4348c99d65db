#include "support/PgTestEnv.h"

#include <libpq-fe.h>

#include <string>

namespace {

// The SQLSTATE a statement fails with, or "" when it succeeds.
std::string failureOf(PGconn* c, const std::string& sql,
                      const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.c_str());
    PGresult* r = PQexecParams(c, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    std::string state;
    const auto st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        state = s ? s : "no SQLSTATE: " + std::string(PQerrorMessage(c));
    }
    PQclear(r);
    return state;
}

const std::string InsufficientPrivilege = "42501";

// The role every workstation logs in as, on a database set up by db/roles.sql.
class LeastPrivilege : public pgtest::DbTest {};

TEST_F(LeastPrivilege, TheProgramsRoleIsRefusedWhatTheProgramDoesNotDo) {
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
        {"change the top classification", "UPDATE main_doc SET main_descrip = 'x'"},
        {"delete accounts", "DELETE FROM end_user"},
        {"reset a key sequence", "SELECT setval('op_collection_op_collectionid_seq', 1)"},
        {"act as the owner", "SET ROLE vestrel_admin"},
        {"make itself a superuser", "ALTER ROLE vestrel_clerk SUPERUSER"},
        {"create a role", "CREATE ROLE intruder"},
        {"create a database", "CREATE DATABASE intruder"},
    };
    ASSERT_EQ(db().scalar("SELECT current_user"), "vestrel_clerk");
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(db().conn(), c.sql), InsufficientPrivilege) << c.what;
}

// One statement of each kind the screens send, each table as they use it.
TEST_F(LeastPrivilege, TheProgramsRoleMakesEveryKindOfWriteOfTheScreens) {
    const char* statements[] = {
        // sign-up, login (session, password upgrade)
        "INSERT INTO end_user (usernames, passwords, officeid) VALUES ('new@office.ph', 'h', 1)",
        "UPDATE end_user SET status_up = 1, pid = a.pid, client_port = a.client_port, "
        "passwords = 'h2' FROM pg_stat_activity a WHERE a.pid = pg_backend_pid()",
        // categories
        "INSERT INTO op_category (descriptions, officeid) VALUES ('Fees', 1)",
        "UPDATE op_category SET descriptions = 'Fees and Charges' WHERE descriptions = 'Fees'",
        "INSERT INTO op_category (descriptions, officeid) VALUES ('Unused', 1)",
        "DELETE FROM op_category WHERE descriptions = 'Unused'",
        // daily and monthly collections with the month's roll-up
        "SELECT pg_advisory_xact_lock(1, 202405)",
        "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
        "('Fees and Charges', 10, 1, '2024-05-02'), ('Monthly', 5, 1, '2024-06-01')",
        "UPDATE op_collection SET amounts = 12, date_encode = now() WHERE dates = '2024-05-02'",
        "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid) "
        "VALUES ('Total Collection', 12, 1, '2024-05-01', 1) ON CONFLICT (officeid, dates) "
        "WHERE op_expensesid = 1 DO UPDATE SET amounts = EXCLUDED.amounts",
        "DELETE FROM op_collection WHERE coll_descrip = 'Monthly'",
        // expense items, their classification nodes and their monthly amounts; an item with
        // amounts is never deleted
        "INSERT INTO op_expenses (descriptions, main_docid) VALUES ('Paper', 2), ('Ink', 2)",
        "INSERT INTO main1_doc (main1_desc, main_docid) VALUES ('Paper', 2)",
        "INSERT INTO main2_doc (main2_descrip, main_docid, main1_docid) VALUES ('Ink', 2, 4)",
        "UPDATE op_expenses SET main1_docid = (SELECT max(main1_docid) FROM main1_doc) "
        "WHERE descriptions = 'Paper'",
        "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid) "
        "SELECT 'Ink', 3, 1, '2024-05-01', op_expensesid FROM op_expenses "
        "WHERE descriptions = 'Ink'",
        "UPDATE op_transation SET amounts = 4 WHERE trans_descrip = 'Ink'",
        "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid) "
        "SELECT 'Ink', 5, 1, '2024-05-01', op_expensesid FROM op_expenses WHERE descriptions = "
        "'Ink' ON CONFLICT (op_expensesid, officeid, dates) DO UPDATE SET amounts = "
        "excluded.amounts",
        "UPDATE main2_doc SET main2_descrip = 'Toner' WHERE main2_descrip = 'Ink'",
        "UPDATE main2_doc SET main2_descrip = 'Ink' WHERE main2_descrip = 'Toner'",
        "UPDATE main1_doc SET main1_desc = 'Paper' WHERE main1_desc = 'Paper'",
        "DELETE FROM op_transation WHERE trans_descrip = 'Ink'",
        "DELETE FROM main2_doc WHERE main2_descrip = 'Ink'",
        "DELETE FROM main1_doc WHERE main1_desc = 'Paper'",
        "DELETE FROM op_expenses WHERE descriptions = 'Paper'",
        // what every screen reads
        "SELECT * FROM offices, main_doc, ops_update",
        "SELECT * FROM opview_office",
        "SELECT * FROM expenses_office",
        "SELECT * FROM zuvezizu_monthly",
    };
    db().exec("BEGIN");
    for (const char* sql : statements) {
        // a savepoint per statement, so one refusal does not hide the next
        db().exec("SAVEPOINT s");
        const std::string failure = failureOf(db().conn(), sql);
        EXPECT_EQ(failure, "") << sql;
        db().exec(failure.empty() ? "RELEASE SAVEPOINT s" : "ROLLBACK TO SAVEPOINT s");
    }
    db().exec("ROLLBACK");
}

// All workstations share the role: the login's one-session rule still sees another
// workstation's session and can end it, which it could not for a session of another role.
TEST_F(LeastPrivilege, TwoWorkstationsOfTheRoleSeeAndEndEachOthersSessions) {
    pgtest::ConnPtr first = pgtest::connect(db().name(), "VestrelDesk");
    pgtest::Session second(pgtest::connect(db().name(), "VestrelDesk"));
    const std::string firstPid = std::to_string(PQbackendPID(first.get()));

    EXPECT_EQ(second.rows("SELECT usename::text, state, client_port IS NOT NULL, "
                          "state_change IS NOT NULL FROM pg_stat_activity "
                          "WHERE pid = $1::int AND application_name ILIKE 'VestrelDesk'",
                          {firstPid}),
              (pgtest::Rows{{"vestrel_clerk", "idle", "t", "t"}}));

    const std::string adminPid = std::to_string(PQbackendPID(db().admin().conn()));
    EXPECT_EQ(second.scalar("SELECT state_change IS NULL FROM pg_stat_activity WHERE pid = $1::int",
                            {adminPid}),
              "t");
    EXPECT_EQ(failureOf(second.conn(), "SELECT pg_terminate_backend($1::int)", {adminPid}),
              InsufficientPrivilege);

    EXPECT_EQ(second.scalar("SELECT pg_terminate_backend($1::int, 5000)", {firstPid}), "t");
    PGresult* r = PQexec(first.get(), "SELECT 1");
    EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK) << "the ended session still works";
    PQclear(r);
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
    EXPECT_EQ(failureOf(db().conn(), "SELECT * FROM added_later"), InsufficientPrivilege);
    // the workstations' password still opens the role
    EXPECT_NO_THROW(pgtest::connect(db().name()));
}

} // namespace
