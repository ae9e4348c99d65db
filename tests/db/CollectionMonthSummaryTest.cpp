#include "support/PgTestEnv.h"

#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// op_collection_month against the rows it sums up, after clerks on several connections have
// inserted, upserted, moved, renamed, deleted and rolled back collection rows at the same time.
namespace vdtest {
namespace {

using pgtest::Rows;

const char* const kSummary =
    "SELECT officeid, year, month, amounts, row_count, daily_row_count FROM op_collection_month "
    "WHERE row_count <> 0 OR amounts <> 0 OR daily_row_count <> 0 ORDER BY 1, 2, 3";
const char* const kGroupBy =
    "SELECT officeid, EXTRACT(year FROM dates)::integer, EXTRACT(month FROM dates)::integer, "
    "sum(amounts), count(*), count(*) FILTER (WHERE coll_descrip NOT ILIKE 'MONTHLY') "
    "FROM op_collection GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";

constexpr int Clerks = 6;
constexpr int TransactionsEach = 80;

// One clerk's connection and its run of random transactions. Deadlocks and unique-key clashes
// between clerks end a transaction (rolled back), as they would in the program; anything else
// is a fault.
class Clerk {
public:
    Clerk(const std::string& dbname, int seed)
        : conn_(pgtest::connect(dbname, "summary-clerk")), rng_(unsigned(seed)) {}

    void run(std::latch& start) {
        start.arrive_and_wait();
        for (int t = 0; t < TransactionsEach && errors.empty(); ++t)
            transaction();
    }

    std::string errors;

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string office() { return std::to_string(pick(1, 3)); }
    std::string day() {
        char buf[16];
        std::snprintf(buf, sizeof buf, "2024-%02d-%02d", pick(1, 4), pick(1, 28));
        return buf;
    }
    std::string category() {
        static const char* const names[] = {"TABLES", "LIGHT", "Parking", "Monthly", "monthly"};
        return names[pick(0, 4)];
    }
    std::string amount() {
        return std::to_string(pick(0, 99999)) + "." + std::to_string(pick(10, 99));
    }

    // false when the transaction has to end (an expected clash, or a fault recorded in errors)
    bool exec(const std::string& sql, const std::vector<std::string>& params = {}) {
        std::vector<const char*> values;
        for (const auto& p : params)
            values.push_back(p.c_str());
        PGresult* r = PQexecParams(conn_.get(), sql.c_str(), int(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0);
        const auto status = PQresultStatus(r);
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const std::string code = state ? state : "";
        const std::string message = PQresultErrorMessage(r);
        PQclear(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return true;
        // deadlocks, unique clashes and a save whose two random rows share a key are clashes the
        // clerk's transaction ends on, not faults of the summary
        if (code != "40P01" && code != "23505" && code != "21000")
            errors = sql + ": " + message;
        return false;
    }

    void transaction() {
        exec("BEGIN");
        bool ok = true;
        const int statements = pick(1, 3);
        for (int s = 0; s < statements && ok; ++s) {
            switch (pick(0, 4)) {
            case 0: // a save of several rows, some of them replacing an amount
                ok = exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
                          "VALUES ($1, $2, $3, $4), ($5, $6, $3, $7) ON CONFLICT (officeid, "
                          "coll_descrip, dates) DO UPDATE SET amounts = excluded.amounts",
                          {category(), amount(), office(), day(), category(), amount(), day()});
                break;
            case 1: // rows moved to another month and office
                ok = exec("UPDATE op_collection SET dates = dates + $1::integer, officeid = $2, "
                          "amounts = amounts + 1 WHERE officeid = $3 AND coll_descrip = $4 AND "
                          "dates BETWEEN $5::date AND $5::date + 3",
                          {std::to_string(pick(-40, 40)), office(), office(), category(), day()});
                break;
            case 2: // a daily row becomes a "Monthly" one, or back
                ok = exec("UPDATE op_collection SET coll_descrip = $1 WHERE officeid = $2 AND "
                          "dates BETWEEN $3::date AND $3::date + 5",
                          {category(), office(), day()});
                break;
            case 3:
                ok = exec("DELETE FROM op_collection WHERE officeid = $1 AND dates BETWEEN "
                          "$2::date AND $2::date + 4",
                          {office(), day()});
                break;
            default:
                ok = exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
                          "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
                          {category(), amount(), office(), day()});
            }
        }
        if (ok && pick(0, 5) > 0)
            exec("COMMIT");
        else
            exec("ROLLBACK");
    }

    pgtest::ConnPtr conn_;
    std::mt19937 rng_;
};

class CollectionMonthSummary : public pgtest::DbTest {};

TEST_F(CollectionMonthSummary, EqualsAGroupByOfTheRowsAfterConcurrentWrites) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
              "SELECT c, 10.25 * o, o, DATE '2024-01-01' + d "
              "FROM unnest(ARRAY['TABLES', 'LIGHT', 'Monthly']) c, generate_series(1, 3) o, "
              "generate_series(0, 119, 2) d");
    EXPECT_EQ(db().rows(kSummary), db().rows(kGroupBy)) << "a bulk insert";

    std::vector<std::unique_ptr<Clerk>> clerks;
    for (int i = 0; i < Clerks; ++i)
        clerks.push_back(std::make_unique<Clerk>(db().name(), 1000 + i));
    std::latch start(Clerks);
    std::vector<std::thread> threads;
    for (auto& c : clerks)
        threads.emplace_back([&c, &start] { c->run(start); });
    for (auto& t : threads)
        t.join();
    for (auto& c : clerks)
        EXPECT_EQ(c->errors, "");

    const Rows expected = db().rows(kGroupBy);
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(db().rows(kSummary), expected);

    // a month whose rows have all gone leaves nothing behind, and a truncate empties the summary
    db().exec("DELETE FROM op_collection WHERE officeid = 2");
    EXPECT_EQ(db().rows(kSummary), db().rows(kGroupBy));
    db().admin().exec("TRUNCATE op_collection");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection_month"), "0");
}

} // namespace
} // namespace vdtest
