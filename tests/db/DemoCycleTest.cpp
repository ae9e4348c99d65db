#include "Outcome.h"
#include "support/PgTestEnv.h"

#include <string>

// The month cycle end to end on the demo database, as its three accounts log in: the Public
// Market submits last month, the central office accepts it, a save into it is refused, the
// central office reopens it until tomorrow, the Public Market changes an amount, and the month is
// closed again by itself once the day has passed (the cycle's clock moved, not waited for).
namespace vdtest {
namespace {

using pgtest::Rows;

class DemoCycle : public pgtest::DbTest {
public:
    static void SetUpTestSuite() {
        DbTest::SetUpTestSuite();
        db().exec("DELETE FROM change_history; DELETE FROM end_user");
        db().loadFile("db/demo.sql");
    }

protected:
    static pgtest::Session as(const char* login) {
        const std::string role = db().admin().scalar("SELECT vestrel_login_role($1)", {login});
        return pgtest::Session(pgtest::connectAs(role, "demo1234", db().name(), "VestrelDesk"));
    }
    void TearDown() override { db().admin().exec("ALTER FUNCTION vestrel_today() RESET ALL"); }
};

TEST_F(DemoCycle, TheThreeAccountsTakeLastMonthRoundTheCycle) {
    pgtest::Session market = as("market@demo.local");
    pgtest::Session central = as("central@demo.local");
    pgtest::Session treasury = as("treasury@demo.local");
    const std::string month =
        db().scalar("SELECT (date_trunc('month', current_date) - interval '1 month')::date::text");
    const std::string state =
        "SELECT concat_ws(' ', state, CASE WHEN changed THEN 'changed' END, reason) FROM "
        "vestrel_month_cycle(EXTRACT(year FROM $1::date)::int) WHERE officeid = 4 AND month = "
        "EXTRACT(month FROM $1::date)";
    const std::string save = "UPDATE op_collection SET amounts = amounts + 1 WHERE officeid = 4 "
                             "AND dates = (SELECT min(dates) FROM op_collection WHERE officeid "
                             "= 4 AND dates >= '" +
                             month + "')";

    // the demo's earlier months are accepted; last month is the office's to submit
    EXPECT_EQ(central.scalar(state, {month}), "open");
    EXPECT_EQ(failureOf(treasury.conn(), "SELECT vestrel_accept_month(4, $1)", {month}),
              InsufficientPrivilege);
    EXPECT_EQ(treasury.scalar("SELECT count(*) FROM vestrel_month_cycle(EXTRACT(year FROM "
                              "current_date)::int) WHERE officeid <> 1"),
              "0");

    market.exec("SELECT vestrel_submit_month('" + month + "')");
    EXPECT_EQ(central.scalar(state, {month}), "submitted");
    central.exec("SELECT vestrel_accept_month(4, '" + month + "')");
    EXPECT_EQ(market.scalar(state, {month}), "accepted");
    try {
        market.exec(save);
        ADD_FAILURE() << "a save into the accepted month went through";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("This month is closed for changes."),
                  std::string::npos)
            << e.what();
    }

    central.exec("SELECT vestrel_reopen_month(4, '" + month +
                 "', 'Electricity bill came late', current_date + 1)");
    EXPECT_EQ(market.scalar(state, {month}), "reopened Electricity bill came late");
    EXPECT_EQ(failureOf(market.conn(), save), "");
    EXPECT_EQ(market.scalar(state, {month}), "reopened changed Electricity bill came late");

    // the day after tomorrow: closed again by itself
    db().admin().exec("ALTER FUNCTION vestrel_today() SET vestrel.today = '" +
                      db().scalar("SELECT (current_date + 2)::text") + "'");
    EXPECT_EQ(failureOf(market.conn(), save), "VD001");
    EXPECT_EQ(central.scalar(state, {month}), "accepted changed");
    EXPECT_EQ(central.rows("SELECT h.action, coalesce(u.usernames, '') FROM change_history h "
                           "LEFT JOIN end_user u USING (end_userid) WHERE h.kind = 'month' AND "
                           "h.officeid = 4 AND h.dates = $1::date ORDER BY h.change_historyid",
                           {month}),
              (Rows{{"submit", "market@demo.local"},
                    {"accept", "central@demo.local"},
                    {"reopen", "central@demo.local"},
                    {"close", ""}}));
}

} // namespace
} // namespace vdtest
