#include "support/PgTestEnv.h"

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <thread>

// Closing a month while a clerk's save into it is still open: the closing waits for the save,
// so the save lands in the month while it was open, and every later save sees it closed.
namespace {

std::string run(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const auto st = PQresultStatus(r);
    std::string state;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        state = s ? s : "?";
    }
    PQclear(r);
    return state;
}

class ClosedMonthRace : public pgtest::DbTest {};

TEST_F(ClosedMonthRace, ClosingWaitsForASaveInProgressAndRefusesTheNext) {
    pgtest::ConnPtr clerk = pgtest::connectAccount(db().name(), pgtest::clerkLogin(3));
    pgtest::ConnPtr central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));

    ASSERT_EQ(run(clerk.get(), "BEGIN"), "");
    ASSERT_EQ(run(clerk.get(), "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
                               "VALUES ('RACE', 5, 3, '2023-07-04')"),
              "");

    ASSERT_EQ(PQsendQuery(central.get(), "SELECT set_month_closed(3, '2023-07-01', true)"), 1);
    // The closing waits on the open save.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(PQconsumeInput(central.get()), 1);
    EXPECT_EQ(PQisBusy(central.get()), 1) << "the month was closed under an open save";

    ASSERT_EQ(run(clerk.get(), "COMMIT"), "");
    PGresult* r = nullptr;
    std::string closing;
    while ((r = PQgetResult(central.get())) != nullptr) {
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            closing = PQresultErrorMessage(r);
        PQclear(r);
    }
    EXPECT_EQ(closing, "");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection WHERE coll_descrip = 'RACE'"), "1");
    EXPECT_EQ(run(clerk.get(), "UPDATE op_collection SET amounts = 6 WHERE coll_descrip = 'RACE'"),
              "VD001");
}

} // namespace
