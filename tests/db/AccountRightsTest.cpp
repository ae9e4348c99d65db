/*
 * Checks on a test PostgreSQL server what each login may do. It covers which offices' rows each
 * role sees, a long list of statements that a clerk or the sign-in role is refused or that find
 * nothing, that the logged-in role alone decides the account, what office 5 may write for other
 * offices, what the history records, and that the program's advisory locks are taken only through
 * functions on fixed keys. The suite fills shared rows for offices 1, 2 and 4 once before any
 * test. Each check compares a statement's outcome string: "ok " with a result, or a SQLSTATE.
 */
#include "Outcome.h"
#include "support/PgTestEnv.h"

#include <gmock/gmock.h>

#include <regex>
#include <string>

// What the database lets each login do: a clerk works on its own office's rows, office 5 reads
// every office's and writes their "Monthly" amounts and roll-ups, the sign-in role reads no row
// of any office; nothing a client sets or types changes who it is.
namespace vdtest {
namespace {

using pgtest::Rows;

class AccountRights : public pgtest::DbTest {
public:
    // Rows of offices 1, 2 and 4 in every table a screen reads, written by the superuser (the
    // history's rows come from the triggers).
    static void SetUpTestSuite() {
        // The base setup runs first so the database exists before these rows go in; every test in
        // the suite shares them.
        DbTest::SetUpTestSuite();
        // The expense item is forced to id 50 through OVERRIDING SYSTEM VALUE so the roll-up rows
        // can reference it; those roll-ups are dated the first of the current month, and January
        // 2023 is closed for offices 1 and 2.
        db().exec(R"(
            INSERT INTO op_category (descriptions, officeid) VALUES
                ('Fees', 1), ('Stalls', 2), ('TABLES', 4);
            INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES
                ('Fees', 100, 1, '2024-03-05'), ('Stalls', 200, 2, '2024-03-05'),
                ('Monthly', 50, 2, '2024-02-01'), ('TABLES', 40, 4, '2024-03-05');
            INSERT INTO op_expenses (op_expensesid, descriptions, main_docid)
                OVERRIDING SYSTEM VALUE VALUES (50, 'Power', 2);
            INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid)
            SELECT d, a, o, date_trunc('month', now())::date, i
            FROM (VALUES ('Total Collection', 100, 1, 1), ('Total Collection', 200, 2, 1),
                         ('Power', 10, 1, 50), ('Power', 20, 2, 50)) AS r(d, a, o, i);
            INSERT INTO closed_month (officeid, month) VALUES
                (1, '2023-01-01'), (2, '2023-01-01');)");
    }

protected:
    // The prefix of the group role names, used to build statements that name the clerk, central,
    // approver and sign-in roles.
    static std::string prefix() { return db().scalar("SELECT vestrel_role_prefix()"); }
};

// The offices whose rows a login sees in a table or view, as "1,2".
std::string officesSeen(PGconn* c, const std::string& relation) {
    // Distinct office numbers joined by commas, or "" when the login sees no row, which reads as
    // "ok ".
    return outcomeOf(c, "SELECT coalesce(string_agg(DISTINCT officeid::text, ','), '') FROM " +
                            relation);
}

TEST_F(AccountRights, EachLoginSeesTheRowsOfItsOfficeOnly) {
    pgtest::ConnPtr clerk1 = pgtest::connectAccount(db().name(), pgtest::clerkLogin(1));
    pgtest::ConnPtr clerk2 = pgtest::connectAccount(db().name(), pgtest::clerkLogin(2));
    pgtest::ConnPtr central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));
    pgtest::ConnPtr signin = pgtest::connect(db().name());
    struct Case {
        const char* relation;
        const char* clerk1;
        const char* clerk2;
        const char* central;
    };
    // Each row gives the relation, then what the clerks of offices 1, 2 and 5 see; the sign-in
    // role is expected to be refused on all. Office 5 sees only offices that have rows, so office
    // 4 is absent where the setup inserted none for it.
    const Case cases[] = {
        {"op_collection", "ok 1", "ok 2", "ok 1,2,4"},
        {"op_transation", "ok 1", "ok 2", "ok 1,2"},
        {"op_category", "ok 1", "ok 2", "ok 1,2,4"},
        {"op_collection_month", "ok 1", "ok 2", "ok 1,2,4"},
        {"op_transation_month", "ok 1", "ok 2", "ok 1,2"},
        {"closed_month", "ok 1", "ok 2", "ok 1,2"},
        {"office_month_status", "ok 1", "ok 2", "ok 1,2,4"},
        // office 5's status grid: the offices and their months
        {"vestrel_status_grid(2024)", "ok 1", "ok 2", "ok 1,2,3,4,6"},
        // (the accounts' creation is in their offices' history too)
        {"change_history", "ok 1", "ok 2", "ok 1,2,3,4,5,6"},
        {"opview_office", "ok 1", "ok 2", "ok 1,2,4"},
        {"expenses_office", "ok 1", "ok 2", "ok 1,2"},
        // the accounts of one's office and those of office 5, whose names the history shows
        {"end_user", "ok 1,5", "ok 2,5", "ok 1,2,3,4,5,6"},
    };
    // Every relation is checked for all four logins, with its name attached to any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relation);
        EXPECT_EQ(officesSeen(clerk1.get(), c.relation), c.clerk1);
        EXPECT_EQ(officesSeen(clerk2.get(), c.relation), c.clerk2);
        EXPECT_EQ(officesSeen(central.get(), c.relation), c.central);
        EXPECT_EQ(officesSeen(signin.get(), c.relation), InsufficientPrivilege);
    }
    // the monthly report is office 4's: others see no day of it, office 5 sees them
    const char* const report = "SELECT count(*) FROM zuvezizu_monthly";
    // Counting the report's days gives 0 for office 1 and 1 for offices 4 and 5.
    EXPECT_EQ(outcomeOf(clerk1.get(), report), "ok 0");
    EXPECT_EQ(outcomeOf(pgtest::connectAccount(db().name(), pgtest::clerkLogin(4)).get(), report),
              "ok 1");
    EXPECT_EQ(outcomeOf(central.get(), report), "ok 1");
    EXPECT_EQ(outcomeOf(signin.get(), report), InsufficientPrivilege);
    // the sign-in role reads what the start-up and the sign-up need
    EXPECT_EQ(outcomeOf(signin.get(), "SELECT count(*) FROM offices"), "ok 6");
    // The server's schema version must match the one this test binary was built for.
    EXPECT_EQ(outcomeOf(signin.get(), "SELECT max(version) FROM schema_version"),
              "ok " + std::to_string(VESTREL_SCHEMA_VERSION));
}

// What a clerk of office 1 (and the sign-in role) might type at psql with the password of its
// own account: each statement is refused, or finds no row.
TEST_F(AccountRights, AClerksOwnLoginCannotReachBeyondItsRights) {
    // Role names are built from the server's prefix, so the statements below target roles that
    // exist.
    const std::string p = prefix();
    const std::string otherRole = pgtest::accountRole(pgtest::clerkLogin(2));
    const std::string approverRole = pgtest::accountRole(pgtest::ApproverLogin);
    pgtest::ConnPtr clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(1));
    pgtest::ConnPtr signin = pgtest::connect(db().name());
    pgtest::ConnPtr otherSession = pgtest::connectAccount(db().name(), pgtest::clerkLogin(2));
    // The process id of another clerk's live session, for the cases that try to watch or end it.
    const std::string otherPid = std::to_string(PQbackendPID(otherSession.get()));
    const std::string denied = InsufficientPrivilege;
    struct Case {
        std::string what;
        std::string sql;
        std::string asClerk;
        std::string asSignin;
    };
    // Each case gives a description, the statement, and the expected outcome as office 1's clerk
    // and as the sign-in role. An "ok 0" from UPDATE or DELETE means the other office's rows were
    // invisible, so nothing changed; 42703 means the queried column does not exist.
    const Case cases[] = {
        // another office's rows
        {"read another office's amounts", "SELECT count(*) FROM op_collection WHERE officeid = 2",
         "ok 0", denied},
        {"read them through a view", "SELECT count(*) FROM opview_office WHERE officeid = 2",
         "ok 0", denied},
        {"read another office's history", "SELECT count(*) FROM change_history WHERE officeid = 2",
         "ok 0", denied},
        {"insert into another office",
         "INSERT INTO op_collection (coll_descrip, amounts, "
         "officeid, dates) VALUES ('Stalls', 1, 2, '2024-03-06')",
         denied, denied},
        {"change another office's amount",
         "UPDATE op_collection SET amounts = 0 "
         "WHERE officeid = 2",
         "ok 0", denied},
        {"delete another office's amount", "DELETE FROM op_collection WHERE officeid = 2", "ok 0",
         denied},
        {"write another office's roll-up",
         "INSERT INTO op_transation (trans_descrip, amounts, "
         "officeid, dates, op_expensesid) VALUES ('Total Collection', 1, 2, '2024-05-01', 1)",
         denied, denied},
        {"rename another office's category",
         "UPDATE op_category SET descriptions = 'x' "
         "WHERE officeid = 2",
         "ok 0", denied},
        {"move its own rows to another office",
         "UPDATE op_collection SET officeid = 2 "
         "WHERE officeid = 1",
         denied, denied},
        {"write the expense items", "INSERT INTO op_expenses (descriptions) VALUES ('x')", denied,
         denied},
        // secrets
        {"read the password verifiers", "SELECT count(*) FROM pg_authid", denied, denied},
        {"read them another way", "SELECT count(*) FROM pg_shadow", denied, denied},
        {"find a password in the roles",
         "SELECT count(*) FROM pg_roles WHERE rolpassword "
         "IS NOT NULL AND rolpassword <> '********'",
         "ok 0", "ok 0"},
        {"find a password in the accounts", "SELECT passwords FROM end_user", "42703", "42703"},
        // the history and the closed months
        {"forge a history row",
         "INSERT INTO change_history (action, kind, officeid, dates) "
         "VALUES ('insert', 'collection', 1, '2024-03-05')",
         denied, denied},
        {"alter the history", "UPDATE change_history SET end_userid = NULL", denied, denied},
        {"erase the history", "DELETE FROM change_history", denied, denied},
        {"close a month", "SELECT set_month_closed(1, '2024-03-01', true)", denied, denied},
        {"reopen a month", "SELECT set_month_closed(1, '2023-01-01', false)", denied, denied},
        {"reopen it by hand", "DELETE FROM closed_month", denied, denied},
        {"write a summary", "UPDATE op_collection_month SET amounts = 0", denied, denied},
        {"write a stored month's state",
         "UPDATE office_month_status SET closed = false, state = 'submitted'", denied, denied},
        // its own account, its groups, other roles
        {"move itself to office 5", "UPDATE end_user SET officeid = 5", denied, denied},
        {"make itself an approver", "UPDATE end_user SET end_type = 1", denied, denied},
        {"record a session for another account", "UPDATE end_user SET pid = pg_backend_pid()",
         denied, denied},
        {"grant itself the central group", "GRANT " + p + "_central TO CURRENT_USER", denied,
         denied},
        {"grant itself the approver group", "GRANT " + p + "_approver TO CURRENT_USER", denied,
         denied},
        {"change another account's password", "ALTER ROLE " + otherRole + " PASSWORD 'x1234567'",
         denied, denied},
        {"let another account log in no more", "ALTER ROLE " + approverRole + " NOLOGIN", denied,
         denied},
        {"drop another account's role", "DROP ROLE " + otherRole, denied, denied},
        // (any role may change its own password, the sign-in role too: see the README)
        {"change the sign-in password", "ALTER ROLE " + p + "_signin PASSWORD 'x1234567'", denied,
         ""},
        {"approve an account", "SELECT vestrel_decide_request(1, true)", denied, denied},
        {"disable an account", "SELECT vestrel_set_account_enabled(2, false)", denied, denied},
        {"list the accounts", "SELECT count(*) FROM vestrel_accounts()", denied, denied},
        {"put an account's role in line", "SELECT vestrel_sync_account_role(1)", denied, denied},
        {"set a password as the administrator",
         "SELECT vestrel_set_account_password('clerk2@test.local', 'x1234567')", denied, denied},
        {"act as the central group", "SET ROLE " + p + "_central", denied, denied},
        {"act as its group and write elsewhere",
         "SET ROLE " + p +
             "_clerk; INSERT INTO op_collection (coll_descrip, amounts, officeid, "
             "dates) VALUES ('Stalls', 1, 2, '2024-03-07')",
         denied, denied},
        {"act as its group and read elsewhere",
         "SET ROLE " + p + "_clerk; SELECT count(*) FROM op_collection WHERE officeid = 2", "ok 0",
         denied},
        // locks and sessions
        {"hold a session lock", "SELECT pg_advisory_lock(1, 202403)", denied, denied},
        {"hold a shared session lock", "SELECT pg_advisory_lock_shared(7300001002024)", denied,
         denied},
        {"try a session lock", "SELECT pg_try_advisory_lock(2, 202403)", denied, denied},
        {"try a shared session lock", "SELECT pg_try_advisory_lock_shared(2, 202403)", denied,
         denied},
        {"hold a transaction lock", "BEGIN; SELECT pg_advisory_xact_lock(2, 202403)", denied,
         denied},
        {"try a transaction lock",
         "BEGIN; SELECT pg_try_advisory_xact_lock(hashtext('op_category'), 2)", denied, denied},
        {"lock another office's month", "SELECT vestrel_lock_month(2, '2024-03-01')", denied,
         denied},
        {"lock another office's categories", "SELECT vestrel_lock_categories(2)", denied, denied},
        {"lock the expense items", "SELECT vestrel_lock_expense_items()", denied, denied},
        {"lock the history", "BEGIN; LOCK TABLE change_history IN ACCESS EXCLUSIVE MODE", denied,
         denied},
        {"lock the accounts", "BEGIN; LOCK TABLE end_user IN SHARE MODE", denied, denied},
        {"lock the closed months", "BEGIN; LOCK TABLE closed_month IN EXCLUSIVE MODE", denied,
         denied},
        {"end another account's session", "SELECT pg_terminate_backend(" + otherPid + ")", denied,
         denied},
        {"watch another account's session",
         "SELECT state_change FROM pg_stat_activity "
         "WHERE pid = " +
             otherPid,
         "ok ", "ok "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + ": " + c.sql);
        EXPECT_EQ(outcomeOf(clerk.get(), c.sql), c.asClerk) << PQerrorMessage(clerk.get());
        // An empty expectation means the statement is not run as the sign-in role.
        if (!c.asSignin.empty()) {
            EXPECT_EQ(outcomeOf(signin.get(), c.sql), c.asSignin) << PQerrorMessage(signin.get());
        }
        // Rolls back any transaction a case began and resets any role it set, so no case carries
        // into the next; each result is freed.
        for (PGconn* conn : {clerk.get(), signin.get()})
            PQclear(PQexec(conn, "ROLLBACK; RESET ROLE"));
    }
    // After every attempt, office 2 still has both collection rows from the suite setup.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection WHERE officeid = 2"), "2");
    // The other clerk's session survived the attempt to end it.
    EXPECT_EQ(PQstatus(otherSession.get()), CONNECTION_OK);
    EXPECT_EQ(failureOf(otherSession.get(), "SELECT 1"), "");
}

TEST_F(AccountRights, TheAccountIsTheLoggedInRoleWhateverTheClientSets) {
    pgtest::ConnPtr clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(1));
    const std::string own = db().scalar("SELECT end_userid FROM end_user WHERE usernames = $1",
                                        {pgtest::clerkLogin(1)});
    const std::string approver = db().scalar("SELECT end_userid FROM end_user WHERE usernames = $1",
                                             {pgtest::ApproverLogin});
    // The client sets the session variable to the approver's id and the application name to the
    // desktop program's; neither call is refused.
    ASSERT_EQ(failureOf(clerk.get(),
                        "SELECT set_config('vestrel.user', $1, false), "
                        "set_config('application_name', 'VestrelDesk', false)",
                        {approver}),
              "");
    // The account and office still come from the logged-in role.
    EXPECT_EQ(outcomeOf(clerk.get(), "SELECT vestrel_account()"), "ok " + own);
    EXPECT_EQ(outcomeOf(clerk.get(), "SELECT vestrel_office()"), "ok 1");
    // a row written with another account's number is still recorded as its writer's change
    ASSERT_EQ(failureOf(clerk.get(),
                        "INSERT INTO op_collection (coll_descrip, amounts, officeid, "
                        "end_userid, dates) VALUES ('Fees', 7, 1, $1, '2024-04-02')",
                        {approver}),
              "");
    // The history row of the new amount names the logged-in clerk, not the id written into the
    // row.
    EXPECT_EQ(db().scalar("SELECT end_userid FROM change_history WHERE dates = '2024-04-02'"), own);
    // the superuser is no account
    EXPECT_EQ(db().scalar("SELECT coalesce(vestrel_account()::text, 'none')"), "none");
}

// Office 5 enters an office's month as one amount and keeps that office's roll-up; every other
// row of another office stays that office's.
TEST_F(AccountRights, OfficeFiveWritesOtherOfficesMonthlyAmountsAndRollUpsOnly) {
    pgtest::ConnPtr central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));
    const std::string denied = InsufficientPrivilege;
    struct Case {
        const char* what;
        std::string sql;
        std::string outcome;
    };
    // Each case is what office 5 tries for office 2 and its outcome. The monthly description is
    // accepted in capitals; inserts of daily amounts, expenses and categories are refused, and
    // updates of daily rows match nothing.
    const Case cases[] = {
        {"a month as one amount",
         "INSERT INTO op_collection (coll_descrip, amounts, officeid, "
         "dates) VALUES ('MONTHLY', 300, 2, '2024-04-01')",
         "ok 1"},
        {"that amount corrected",
         "UPDATE op_collection SET amounts = 310 WHERE officeid = 2 "
         "AND coll_descrip = 'MONTHLY'",
         "ok 1"},
        {"the month's roll-up",
         "INSERT INTO op_transation (trans_descrip, amounts, officeid, "
         "dates, op_expensesid) VALUES ('Total Collection', 310, 2, '2024-04-01', 1)",
         "ok 1"},
        {"the roll-up's month lock", "SELECT vestrel_lock_month(2, '2024-04-01')", "ok "},
        {"a daily amount of another office",
         "INSERT INTO op_collection (coll_descrip, amounts, "
         "officeid, dates) VALUES ('Stalls', 5, 2, '2024-04-02')",
         denied},
        {"another office's daily amount changed",
         "UPDATE op_collection SET amounts = 0 "
         "WHERE officeid = 2 AND coll_descrip = 'Stalls'",
         "ok 0"},
        {"a daily amount turned into a monthly one",
         "UPDATE op_collection SET coll_descrip = "
         "'Monthly' WHERE officeid = 2 AND coll_descrip = 'Stalls'",
         "ok 0"},
        {"another office's expense",
         "INSERT INTO op_transation (trans_descrip, amounts, "
         "officeid, dates, op_expensesid) VALUES ('Power', 5, 2, '2024-04-01', 50)",
         denied},
        {"another office's category",
         "INSERT INTO op_category (descriptions, officeid) "
         "VALUES ('x', 2)",
         denied},
        {"an expense item",
         "INSERT INTO op_expenses (descriptions, main_docid) "
         "VALUES ('Fuel', 2)",
         "ok 1"},
        {"another office's daily amount under its group's name",
         "SET ROLE " + prefix() +
             "_clerk; INSERT INTO op_collection (coll_descrip, amounts, "
             "officeid, dates) VALUES ('Stalls', 5, 2, '2024-04-03')",
         denied},
    };
    // All cases run in order on one connection, so the correction finds the amount inserted just
    // before it.
    for (const Case& c : cases)
        EXPECT_EQ(outcomeOf(central.get(), c.sql), c.outcome) << c.what;
}

// The history names the account of the server session; a category renamed over its rows is a
// relabel, allowed in a closed month too, and no row ever leaves its office.
TEST_F(AccountRights, HistoryRecordsRelabelsAndMonthClosingsWithTheSessionsAccount) {
    pgtest::ConnPtr clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(1));
    pgtest::ConnPtr central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));
    const std::string clerkId = db().scalar("SELECT end_userid FROM end_user WHERE usernames = $1",
                                            {pgtest::clerkLogin(1)});
    const std::string centralId = db().scalar(
        "SELECT end_userid FROM end_user WHERE usernames = $1", {pgtest::clerkLogin(5)});
    // A June 2022 amount of office 1 written by the superuser, so its history row has no account.
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
              "VALUES ('Rent', 80, 1, '2022-06-10')");

    // Any day closes its month: the closing is recorded for the first of June under office 5's
    // account.
    ASSERT_EQ(failureOf(central.get(), "SELECT set_month_closed(1, '2022-06-15', true)"), "");
    EXPECT_EQ(db().rows("SELECT end_userid::text, action FROM change_history "
                        "WHERE kind = 'month' AND dates = '2022-06-01'"),
              (Rows{{centralId, "close"}}));
    EXPECT_EQ(db().scalar("SELECT end_userid FROM closed_month WHERE month = '2022-06-01'"),
              centralId);

    // Renaming the category over a row of the closed month is allowed.
    EXPECT_EQ(outcomeOf(clerk.get(), "UPDATE op_collection SET coll_descrip = 'Rentals' "
                                     "WHERE coll_descrip = 'Rent'"),
              "ok 1");
    // Changing the amount in the same closed month fails with VD001.
    EXPECT_EQ(outcomeOf(clerk.get(), "UPDATE op_collection SET amounts = 1 "
                                     "WHERE coll_descrip = 'Rentals'"),
              "VD001");
    // The superuser's insert has an empty account and no old amount; the relabel keeps both labels
    // in the key and the same amount on both sides.
    EXPECT_EQ(db().rows("SELECT end_userid::text, action, row_key, old_amount, new_amount "
                        "FROM change_history WHERE dates = '2022-06-10' ORDER BY "
                        "change_historyid"),
              (Rows{{"", "insert", "Rent", "", "80.00"},
                    {clerkId, "relabel", "Rent → Rentals", "80.00", "80.00"}}));

    // not even the superuser moves a row to another office
    for (const char* table : {"op_collection", "op_transation", "op_category"}) {
        SCOPED_TRACE(table);
        try {
            // Each table must refuse the move with this message, even for the superuser.
            db().exec(std::string("UPDATE ") + table + " SET officeid = 3 WHERE officeid = 1");
            ADD_FAILURE() << "a row changed its office";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("Nobody may change a row's office."));
        }
    }
}

// Each lock of the program is taken by a function that checks the caller, on the key the program
// always used, and lasts as long as the caller's transaction: while an account holds it, the
// same key by hand is taken.
TEST_F(AccountRights, TheProgramsLocksKeepTheirKeysForTheTransaction) {
    pgtest::ConnPtr clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(1));
    pgtest::ConnPtr central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));
    struct Case {
        PGconn* conn;
        const char* lock;
        const char* sameKey;
    };
    // Each case gives the lock function and the same key taken by hand. A month lock keys on the
    // office and year times 100 plus month, so office 1 and any day of May 2024 give (1, 202405);
    // the category and expense locks key on hashtext of the table name.
    const Case cases[] = {
        {clerk.get(), "SELECT vestrel_lock_month(1, '2024-05-17')",
         "SELECT pg_try_advisory_xact_lock(1, 202405)"},
        {central.get(), "SELECT vestrel_lock_month(2, '2024-05-01')",
         "SELECT pg_try_advisory_xact_lock(2, 202405)"},
        {clerk.get(), "SELECT vestrel_lock_categories(1)",
         "SELECT pg_try_advisory_xact_lock(hashtext('op_category'), 1)"},
        {central.get(), "SELECT vestrel_lock_expense_items()",
         "SELECT pg_try_advisory_xact_lock(hashtext('op_expenses'))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        // The lock is taken inside an open transaction, which holds it until COMMIT.
        ASSERT_EQ(failureOf(c.conn, std::string("BEGIN; ") + c.lock), "") << PQerrorMessage(c.conn);
        // While the account's transaction holds the key, the superuser's try on it fails.
        EXPECT_EQ(db().scalar(c.sameKey), "f");
        ASSERT_EQ(failureOf(c.conn, "COMMIT"), "");
        // COMMIT released the key, so the same try now succeeds.
        EXPECT_EQ(db().scalar(c.sameKey), "t");
    }
    // A NULL month or office fails with 22004, null value not allowed.
    EXPECT_EQ(failureOf(clerk.get(), "SELECT vestrel_lock_month(1, NULL)"), "22004");
    EXPECT_EQ(failureOf(clerk.get(), "SELECT vestrel_lock_categories(NULL)"), "22004");
    // Office 1's clerk gets insufficient privilege for the same call where office 5 gets the
    // null-value error.
    EXPECT_EQ(failureOf(clerk.get(), "SELECT set_month_closed(NULL, '2024-05-01', true)"), "42501");
    EXPECT_EQ(failureOf(central.get(), "SELECT set_month_closed(NULL, '2024-05-01', true)"),
              "22004");
}

TEST_F(AccountRights, NoLoginReachesADatabaseThatHasNotLetItIn) {
    const std::string other = db().name() + "_other";
    pgtest::Session server(pgtest::connectAdmin("postgres"));
    // A second database on the same server, with CONNECT revoked from PUBLIC.
    server.exec("CREATE DATABASE " + other);
    server.exec("REVOKE CONNECT ON DATABASE " + other + " FROM PUBLIC");
    try {
        pgtest::connectAccount(other, pgtest::clerkLogin(1));
        ADD_FAILURE() << "a clerk reached another database";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("permission denied for database"));
    }
    // The sign-in role is refused as well.
    EXPECT_THROW(pgtest::connect(other), std::runtime_error);
    server.exec("DROP DATABASE " + other);
}

} // namespace
} // namespace vdtest
