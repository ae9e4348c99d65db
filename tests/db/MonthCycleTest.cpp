/*
 * Drives office 3's March through submit, return, accept, reopen and the automatic close by
 * calling server functions from separate sessions. After each call it checks the SQLSTATE the call
 * failed with and what vestrel_month_cycle then reports. The fixture empties the month tables,
 * seeds one March collection and one March expense, and pins the server's clock to 2024-05-02.
 * Each test opens three sessions: the office 3 clerk, the office 5 clerk, and an approver session
 * whose reads give the view of the cycle. Later tests check what each account can see, lock waits
 * between decisions made at the same moment, and the summary check and its repair.
 */
#include "Outcome.h"
#include "support/PgTestEnv.h"

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

// The month cycle as the server keeps it: each state change is a function that checks the
// account of the session and the month's state; the clerk's and office 5's accounts try what
// they may and may not do.
namespace vdtest {
namespace {

using pgtest::Rows;

// SQLSTATEs as failureOf returns them. InsufficientPrivilege comes from Outcome.h, and Closed is
// the code the steps expect when a save or a submission reaches an accepted month.
const std::string InvalidValue = "22023";
const std::string NotInState = "55000";
const std::string Closed = "VD001";

class MonthCycle : public pgtest::DbTest {
protected:
    // Every test starts from the same rows because the month tables are truncated and both entry
    // tables are emptied here. OVERRIDING SYSTEM VALUE lets the identity column take the fixed id
    // 40, and ON CONFLICT DO NOTHING keeps a second run from failing on that row. All the
    // statements go in one exec.
    void SetUp() override {
        // office 3 has a collection and an expense in March 2024, nothing in April; the cycle's
        // clock stands in May
        db().admin().exec(
            "TRUNCATE month_state, closed_month, change_history;"
            "DELETE FROM op_collection; DELETE FROM op_transation;"
            "INSERT INTO op_expenses (op_expensesid, descriptions) OVERRIDING SYSTEM VALUE "
            "VALUES (40, 'Fuel') ON CONFLICT DO NOTHING;"
            "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
            "('TABLES', 100.50, 3, '2024-03-04');"
            "INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid) "
            "VALUES ('Fuel', 30, 3, '2024-03-01', 40);"
            "ALTER FUNCTION vestrel_today() SET vestrel.today = '2024-05-02'");
        // clerk and central stay raw connections so that failureOf and the lock tests can use
        // their PGconn*. The reader is wrapped in a Session for scalar and rows.
        clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(3));
        central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));
        reader = std::make_unique<pgtest::Session>(
            pgtest::connectAccount(db().name(), pgtest::ApproverLogin));
    }
    // The date is pinned with ALTER FUNCTION ... SET, which applies on every call of vestrel_today
    // whatever the session has set. RESET ALL removes it so the pinned day does not outlive the
    // suite.
    void TearDown() override { db().admin().exec("ALTER FUNCTION vestrel_today() RESET ALL"); }

    // concat_ws skips NULLs, so flags that are false vanish from the text. For example, state
    // 'returned' with late true, changed false, nothing false and reason 'Fuel receipt missing'
    // reads "returned late Fuel receipt missing". `what` is pasted into the SQL text, so callers
    // pass a bare month number such as "3".
    std::string cycle(const std::string& what) {
        // as office 5 reads it
        return reader->scalar(
            "SELECT concat_ws(' ', state, CASE WHEN late THEN 'late' END, CASE WHEN changed "
            "THEN 'changed' END, CASE WHEN nothing_to_report THEN 'nothing' END, reason) FROM "
            "vestrel_month_cycle(2024) WHERE officeid = 3 AND month = " +
            what);
    }
    // Month actions in the order they were written. A NULL end_userid becomes "", so a close the
    // server made on its own compares as an empty account.
    Rows history() {
        return db().admin().rows("SELECT action, row_key, coalesce(end_userid::text, '') FROM "
                                 "change_history WHERE kind = 'month' ORDER BY change_historyid");
    }

    // Opened anew in each SetUp. The visibility test moves clerk and central into Sessions, which
    // leaves these two empty for the rest of that test.
    pgtest::ConnPtr clerk;
    pgtest::ConnPtr central;
    std::unique_ptr<pgtest::Session> reader;
};

TEST_F(MonthCycle, AMonthGoesRoundTheCycleAndEveryStepIsChecked) {
    // The clerk's user id, for the account column that history() returns.
    const std::string account3 = db().admin().scalar(
        "SELECT end_userid FROM end_user WHERE usernames = $1", {pgtest::clerkLogin(3)});
    // Each step runs its sql as `who` and then reads March as the reader sees it. Every step
    // starts from the state the one before left, so the table must keep its order.
    struct Step {
        const char* name;
        PGconn* who;
        const char* sql;
        std::string expected; // SQLSTATE, "" for success
        const char* march;    // March's state afterwards (as vestrel_month_cycle says it)
    } steps[] = {
        {"office 5 accepts a month nobody submitted", central.get(),
         "SELECT vestrel_accept_month(3, '2024-03-01')", NotInState, "open late"},
        {"a month with entries is not 'nothing to report'", clerk.get(),
         "SELECT vestrel_submit_month('2024-03-01', true)", InvalidValue, "open late"},
        {"a month not begun is not submitted", clerk.get(),
         "SELECT vestrel_submit_month('2024-06-01')", InvalidValue, "open late"},
        {"the office submits", clerk.get(), "SELECT vestrel_submit_month('2024-03-01')", "",
         "submitted"},
        {"submitting again is the same submission", clerk.get(),
         "SELECT vestrel_submit_month('2024-03-15')", "", "submitted"},
        {"a clerk does not accept", clerk.get(), "SELECT vestrel_accept_month(3, '2024-03-01')",
         InsufficientPrivilege, "submitted"},
        {"nobody writes a state by hand", clerk.get(), "UPDATE month_state SET state = 'accepted'",
         InsufficientPrivilege, "submitted"},
        {"a change after submitting shows", clerk.get(),
         "UPDATE op_collection SET amounts = 101 WHERE officeid = 3", "", "submitted changed"},
        {"a return needs a reason", central.get(),
         "SELECT vestrel_return_month(3, '2024-03-01', '  ')", InvalidValue, "submitted changed"},
        {"office 5 returns with a reason", central.get(),
         "SELECT vestrel_return_month(3, '2024-03-01', 'Fuel receipt missing')", "",
         "returned late Fuel receipt missing"},
        {"the office submits again", clerk.get(), "SELECT vestrel_submit_month('2024-03-01')", "",
         "submitted"},
        {"a reopening needs a closed month", central.get(),
         "SELECT vestrel_reopen_month(3, '2024-03-01', 'late receipt')", NotInState, "submitted"},
        {"office 5 accepts", central.get(), "SELECT vestrel_accept_month(3, '2024-03-01')", "",
         "accepted"},
        {"an accepted month refuses a save", clerk.get(),
         "UPDATE op_collection SET amounts = 102 WHERE officeid = 3", Closed, "accepted"},
        {"it cannot be submitted again", clerk.get(), "SELECT vestrel_submit_month('2024-03-01')",
         Closed, "accepted"},
        {"a reopening needs a reason", central.get(),
         "SELECT vestrel_reopen_month(3, '2024-03-01', NULL, '2024-05-03')", InvalidValue,
         "accepted"},
        {"a reopening until a day past is refused", central.get(),
         "SELECT vestrel_reopen_month(3, '2024-03-01', 'late receipt', '2024-05-01')", InvalidValue,
         "accepted"},
        {"a clerk does not reopen", clerk.get(),
         "SELECT vestrel_reopen_month(3, '2024-03-01', 'mine', '2024-05-03')",
         InsufficientPrivilege, "accepted"},
        {"office 5 reopens until tomorrow", central.get(),
         "SELECT vestrel_reopen_month(3, '2024-03-01', 'late receipt', '2024-05-03')", "",
         "reopened late receipt"},
        {"the office changes an amount", clerk.get(),
         "UPDATE op_collection SET amounts = 110 WHERE officeid = 3", "",
         "reopened changed late receipt"},
        {"a session's own clock does not keep the month open", clerk.get(),
         "SET vestrel.today = '2024-05-01'; SELECT vestrel_today()", "",
         "reopened changed late receipt"},
    };
    // "open late" at the start follows from the due date 2024-04-10, checked at the end, lying
    // before the pinned 2024-05-02. The repeated submission dated 2024-03-15 falls inside March
    // and adds no history row: only one "submit" comes before the "return".
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A step may hold several statements, such as the last one's SET and SELECT. failureOf
        // runs them together, so the SET stays in that session and still cannot move the pinned
        // date.
        EXPECT_EQ(failureOf(s.who, s.sql), s.expected);
        EXPECT_EQ(cycle("3"), s.march);
    }
    // April has no entry: "nothing to report" is a submission of its own, unlike May (not due
    // yet, untouched)
    EXPECT_EQ(failureOf(clerk.get(), "SELECT vestrel_submit_month('2024-04-01')"), InvalidValue);
    EXPECT_EQ(failureOf(clerk.get(), "SELECT vestrel_submit_month('2024-04-01', true)"), "");
    // April carries the nothing-to-report flag, shown as "nothing", while May stays plain "open".
    EXPECT_EQ(cycle("4"), "submitted nothing");
    EXPECT_EQ(cycle("5"), "open");

    // the day passes: the month is closed again by itself, a save is refused before anybody
    // reads the states, and the history says when
    db().admin().exec("ALTER FUNCTION vestrel_today() SET vestrel.today = '2024-05-04'");
    // The clock now stands at 2024-05-04, past the reopening's end on 2024-05-03. The save is
    // refused even though nobody read the cycle after the day changed.
    EXPECT_EQ(failureOf(clerk.get(), "UPDATE op_collection SET amounts = 111 WHERE officeid = 3"),
              Closed);
    // The month is back to "accepted" but still marked "changed" by the edit to 110 made while it
    // was reopened.
    EXPECT_EQ(cycle("3"), "accepted changed");
    EXPECT_EQ(cycle("5"), "open");
    const std::string account5 = db().admin().scalar(
        "SELECT end_userid FROM end_user WHERE usernames = $1", {pgtest::clerkLogin(5)});
    // The reopen row carries its end date in row_key. The final close row has no account because
    // the server wrote it itself.
    EXPECT_EQ(history(), (Rows{{"submit", "", account3},
                               {"return", "Fuel receipt missing", account5},
                               {"submit", "", account3},
                               {"accept", "", account5},
                               {"reopen", "late receipt (until 2024-05-03)", account5},
                               {"submit", "nothing to report", account3},
                               {"close", "reopening ended", ""}}));
    // the figures submitted are kept beside the month's figures now
    EXPECT_EQ(reader->rows("SELECT collections::text, expenses::text, submitted_collections"
                           "::text, submitted_expenses::text, due::text, on_time::text FROM "
                           "vestrel_month_cycle(2024) WHERE officeid = 3 AND month = 3"),
              (Rows{{"110.00", "30.00", "101.00", "30.00", "2024-04-10", "false"}}));
}

// The clerk sees only office 3. Office 5 sees every office except its own: the distinct count
// equals the rows of offices minus one, and no officeid is 5.
TEST_F(MonthCycle, EachAccountSeesItsOwnOfficesMonthsAndOffice5EveryOtherOffice) {
    pgtest::Session c(std::move(clerk));
    pgtest::Session o5(std::move(central));
    EXPECT_EQ(c.scalar("SELECT string_agg(DISTINCT officeid::text, ',') FROM "
                       "vestrel_month_cycle(2024)"),
              "3");
    EXPECT_EQ(o5.scalar("SELECT count(DISTINCT officeid) = (SELECT count(*) - 1 FROM offices) "
                        "AND bool_and(officeid <> 5) FROM vestrel_month_cycle(2024)"),
              "t");
    // A plain connection without an account is refused a direct read of month_state.
    EXPECT_EQ(failureOf(pgtest::connect(db().name()).get(), "SELECT * FROM month_state"),
              InsufficientPrivilege);
}

// Runs `sql` on `c` without waiting; true while the server has not answered after a moment.
bool startsWaiting(PGconn* c, const std::string& sql) {
    // PQsendQuery returns 1 once the query has been dispatched. Any other value means nothing is
    // pending, so the call reports no wait.
    if (PQsendQuery(c, sql.c_str()) != 1)
        return false;
    // 300 ms gives the server time to answer a statement that is not blocked, so a reply that is
    // still missing afterwards points to a wait on another session's open transaction.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without reading the socket first, PQisBusy would not see a reply that had already arrived.
    PQconsumeInput(c);
    return PQisBusy(c) == 1;
}

// Drains every pending result. The connection can take no new query until PQgetResult returns
// null. Returns the last error message text, not a SQLSTATE, or "" when all results succeeded.
std::string finish(PGconn* c) {
    std::string error;
    while (PGresult* r = PQgetResult(c)) {
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    return error;
}

TEST_F(MonthCycle, TwoDecisionsAtOnceEndInTheLastAndBothAreInTheHistory) {
    // A submitted month is needed so that the acceptance below is allowed.
    ASSERT_EQ(failureOf(clerk.get(), "SELECT vestrel_submit_month('2024-03-01')"), "");
    const std::string login = "second5@test.local";
    db().addAccount(login, 5);
    pgtest::ConnPtr other = pgtest::connectAccount(db().name(), login);

    // accept and return at once: the return waits for the acceptance and then wins
    ASSERT_EQ(failureOf(central.get(), "BEGIN; SELECT vestrel_accept_month(3, '2024-03-01')"), "");
    // The second office 5 account's return must block behind the uncommitted acceptance.
    EXPECT_TRUE(
        startsWaiting(other.get(), "SELECT vestrel_return_month(3, '2024-03-01', 'Wrong month')"));
    ASSERT_EQ(failureOf(central.get(), "COMMIT"), "");
    EXPECT_EQ(finish(other.get()), "");
    // The return ran after the acceptance committed, so it decides the state and its reason shows.
    EXPECT_EQ(cycle("3"), "returned late Wrong month");
    // No closed_month row remains once the later return has undone the acceptance's close.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM closed_month"), "0");

    // submitting at once from two accounts of the office: one submission
    const std::string login3 = "second3@test.local";
    db().addAccount(login3, 3);
    pgtest::ConnPtr clerk2 = pgtest::connectAccount(db().name(), login3);
    // The second submit waits, then succeeds, yet adds only one "submit" to the history below.
    ASSERT_EQ(failureOf(clerk.get(), "BEGIN; SELECT vestrel_submit_month('2024-03-01')"), "");
    EXPECT_TRUE(startsWaiting(clerk2.get(), "SELECT vestrel_submit_month('2024-03-01')"));
    ASSERT_EQ(failureOf(clerk.get(), "COMMIT"), "");
    EXPECT_EQ(finish(clerk2.get()), "");

    // a save in progress holds off the acceptance, which then closes the month with it
    ASSERT_EQ(failureOf(clerk.get(), "BEGIN; UPDATE op_collection SET amounts = 7"), "");
    EXPECT_TRUE(startsWaiting(central.get(), "SELECT vestrel_accept_month(3, '2024-03-01')"));
    ASSERT_EQ(failureOf(clerk.get(), "COMMIT"), "");
    EXPECT_EQ(finish(central.get()), "");
    // The acceptance ran after the save committed, so the month is accepted and flagged changed
    // against its submitted figures.
    EXPECT_EQ(cycle("3"), "accepted changed");

    // Decisions from both rounds in commit order: submit, accept, return from the first, then one
    // submit and the final accept.
    EXPECT_EQ(db().admin().rows("SELECT action FROM change_history WHERE kind = 'month' "
                                "ORDER BY change_historyid"),
              (Rows{{"submit"}, {"accept"}, {"return"}, {"submit"}, {"accept"}}));
}

TEST_F(MonthCycle, TheCheckFindsASpoiledSummaryAndRepairsOnlyWhenAsked) {
    auto& admin = db().admin();
    // Spoils the collection summary by 5: 100.50 becomes 105.50, the first value of the first
    // expected row.
    admin.exec("UPDATE op_collection_month SET amounts = amounts + 5 WHERE officeid = 3");
    ASSERT_EQ(admin.scalar("SELECT count(*) FROM op_transation WHERE officeid = 3 AND "
                           "op_expensesid = 1"),
              "0")
        << "the fixture has no roll-up row yet";
    // Adds a roll-up row of 99 under op_expensesid 1 and zeroes the summary's expenses. The check
    // then reports expenses "1 99.00 1 0" against "1 99.00 1 30.00", and the roll-up 99.00 against
    // collections of 100.50.
    admin.exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, "
               "op_expensesid) VALUES ('Total Collection', 99, 3, '2024-03-01', 1);"
               "UPDATE op_transation_month SET expenses = 0 WHERE officeid = 3");
    const Rows found{{"collection summary", "3", "2024", "3", "105.50 1 1", "100.50 1 1", "f"},
                     {"expense summary", "3", "2024", "3", "1 99.00 1 0", "1 99.00 1 30.00", "f"},
                     {"total collection", "3", "2024", "3", "99.00", "100.50", "f"}};
    // The last column is "f" while nothing was repaired. Running the check twice shows that a
    // check alone writes nothing.
    EXPECT_EQ(admin.rows("SELECT * FROM vestrel_check_summaries(false)"), found);
    EXPECT_EQ(admin.rows("SELECT * FROM vestrel_check_summaries(false)"), found)
        << "the check alone changed something";

    auto repaired = found;
    for (auto& row : repaired)
        row.back() = "t";
    // Repairing returns the same findings with "t", and a check afterwards finds nothing.
    EXPECT_EQ(admin.rows("SELECT * FROM vestrel_check_summaries(true)"), repaired);
    EXPECT_EQ(admin.rows("SELECT * FROM vestrel_check_summaries(false)"), Rows{});
    // Each repair is written to change_history: the summaries with old → new values, the roll-up
    // under its description.
    EXPECT_EQ(admin.rows("SELECT kind, row_key FROM change_history WHERE action = 'repair' "
                         "ORDER BY change_historyid"),
              (Rows{{"summary", "collections 105.50 1 1 → 100.50 1 1"},
                    {"summary", "expenses 1 99.00 1 0 → 1 99.00 1 30.00"},
                    {"total", "Total Collection"}}));
    // A clerk may not run the check or the repair.
    EXPECT_EQ(failureOf(clerk.get(), "SELECT * FROM vestrel_check_summaries(true)"),
              InsufficientPrivilege);
}

} // namespace
} // namespace vdtest
