#include "support/PgTestEnv.h"

#include <functional>
#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// op_collection_month against the rows it sums up, after clerks of three offices, two at a time
// on each, have inserted, upserted, moved, renamed, deleted and rolled back collection rows at
// the same time, each with its own account.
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
    // One statement of a transaction; false when the transaction has to end.
    using Statement = std::function<bool(Clerk&)>;

    Clerk(const std::string& dbname, int office, int seed, Statement statement)
        : conn_(pgtest::connectAccount(dbname, pgtest::clerkLogin(office), "summary-clerk")),
          office_(office), rng_(unsigned(seed)), statement_(std::move(statement)) {}

    void run(std::latch& start) {
        start.arrive_and_wait();
        for (int t = 0; t < TransactionsEach && errors.empty(); ++t)
            transaction();
    }

    std::string errors;

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // the clerk's own office: the only one its account writes
    std::string office() const { return std::to_string(office_); }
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
        for (int s = 0; s < statements && ok; ++s)
            ok = statement_(*this);
        if (ok && pick(0, 5) > 0)
            exec("COMMIT");
        else
            exec("ROLLBACK");
    }

    static bool collectionStatement(Clerk& c) { return c.collectionChange(); }

    bool collectionChange() {
        bool ok = true;
        {
            switch (pick(0, 4)) {
            case 0: // a save of several rows, some of them replacing an amount
                ok = exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
                          "VALUES ($1, $2, $3, $4), ($5, $6, $3, $7) ON CONFLICT (officeid, "
                          "coll_descrip, dates) DO UPDATE SET amounts = excluded.amounts",
                          {category(), amount(), office(), day(), category(), amount(), day()});
                break;
            case 1: // rows moved to another month
                ok = exec("UPDATE op_collection SET dates = dates + $1::integer, "
                          "amounts = amounts + 1 WHERE officeid = $2 AND coll_descrip = $3 AND "
                          "dates BETWEEN $4::date AND $4::date + 3",
                          {std::to_string(pick(-40, 40)), office(), category(), day()});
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
        return ok;
    }

private:
    pgtest::ConnPtr conn_;
    int office_;
    std::mt19937 rng_;
    Statement statement_;
};

// Clerks on connections of their own, released together.
void runClerksAtOnce(const std::string& dbname, const Clerk::Statement& statement) {
    std::vector<std::unique_ptr<Clerk>> clerks;
    for (int i = 0; i < Clerks; ++i)
        clerks.push_back(std::make_unique<Clerk>(dbname, 1 + i % 3, 1000 + i, statement));
    std::latch start(Clerks);
    std::vector<std::thread> threads;
    for (auto& c : clerks)
        threads.emplace_back([&c, &start] { c->run(start); });
    for (auto& t : threads)
        t.join();
    for (auto& c : clerks)
        EXPECT_EQ(c->errors, "");
}

class CollectionMonthSummary : public pgtest::DbTest {};

TEST_F(CollectionMonthSummary, EqualsAGroupByOfTheRowsAfterConcurrentWrites) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
              "SELECT c, 10.25 * o, o, DATE '2024-01-01' + d "
              "FROM unnest(ARRAY['TABLES', 'LIGHT', 'Monthly']) c, generate_series(1, 3) o, "
              "generate_series(0, 119, 2) d");
    EXPECT_EQ(db().rows(kSummary), db().rows(kGroupBy)) << "a bulk insert";

    runClerksAtOnce(db().name(), Clerk::collectionStatement);

    const Rows expected = db().rows(kGroupBy);
    ASSERT_GT(expected.size(), 10u);
    EXPECT_EQ(db().rows(kSummary), expected);

    // a month whose rows have all gone leaves nothing behind, and a truncate empties the summary
    db().exec("DELETE FROM op_collection WHERE officeid = 2");
    EXPECT_EQ(db().rows(kSummary), db().rows(kGroupBy));
    db().admin().exec("TRUNCATE op_collection");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection_month"), "0");
}

// op_transation_month against the expense and "Total Collection" rows it sums up.
const char* const kTransationSummary =
    "SELECT officeid, year, month, total_rows, collections::numeric(20, 2), expense_rows, "
    "expenses::numeric(20, 2) "
    "FROM op_transation_month WHERE total_rows <> 0 OR expense_rows <> 0 "
    "OR collections <> 0 OR expenses <> 0 ORDER BY 1, 2, 3";
const char* const kTransationGroupBy =
    "SELECT officeid, EXTRACT(year FROM dates)::integer, EXTRACT(month FROM dates)::integer, "
    "count(*) FILTER (WHERE op_expensesid = 1), "
    "coalesce(sum(amounts) FILTER (WHERE op_expensesid = 1), 0)::numeric(20, 2), "
    "count(*) FILTER (WHERE op_expensesid <> 1), "
    "coalesce(sum(amounts) FILTER (WHERE op_expensesid <> 1), 0)::numeric(20, 2) "
    "FROM op_transation GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";

bool transationChange(Clerk& c) {
    const std::string month = "2024-0" + std::to_string(c.pick(1, 4)) + "-01";
    const std::string item = std::to_string(c.pick(1, 3));
    switch (c.pick(0, 3)) {
    case 0: // a month's amount of an item (1: the Total Collection), entered or replaced
        return c.exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, "
                      "op_expensesid) VALUES ('x', $1, $2, $3, $4) ON CONFLICT (op_expensesid, "
                      "officeid, dates) DO UPDATE SET amounts = excluded.amounts",
                      {c.amount(), c.office(), month, item});
    case 1: // rows moved to another month
        return c.exec("UPDATE op_transation SET dates = $1, amounts = amounts + 1 "
                      "WHERE op_expensesid = $2 AND officeid = $3",
                      {month, item, c.office()});
    case 2: // an expense row becomes another item's
        return c.exec("UPDATE op_transation SET op_expensesid = $1 WHERE officeid = $2 AND "
                      "dates = $3 AND op_expensesid <> 1",
                      {std::to_string(c.pick(2, 3)), c.office(), month});
    default:
        return c.exec("DELETE FROM op_transation WHERE officeid = $1 AND dates = $2",
                      {c.office(), month});
    }
}

class TransationMonthSummary : public pgtest::DbTest {};

TEST_F(TransationMonthSummary, EqualsAGroupByOfTheRowsAfterConcurrentWrites) {
    db().admin().exec("INSERT INTO op_expenses (op_expensesid, descriptions) OVERRIDING SYSTEM "
                      "VALUE VALUES (2, 'Electricity'), (3, 'Water') ON CONFLICT DO NOTHING");
    db().exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, op_expensesid) "
              "SELECT 'x', 100.5 * i, o, DATE '2024-01-01' + make_interval(months => m), i "
              "FROM generate_series(1, 3) i, generate_series(1, 3) o, generate_series(0, 3) m");
    EXPECT_EQ(db().rows(kTransationSummary), db().rows(kTransationGroupBy)) << "a bulk insert";

    runClerksAtOnce(db().name(), transationChange);

    // The clerks' random deletes and moves may leave any number of office-months, even none
    // (the bulk insert above compared a full summary); the summary must say the same.
    const Rows expected = db().rows(kTransationGroupBy);
    EXPECT_EQ(db().rows(kTransationSummary), expected);
    db().exec("DELETE FROM op_transation WHERE officeid = 2");
    EXPECT_EQ(db().rows(kTransationSummary), db().rows(kTransationGroupBy));
    db().admin().exec("TRUNCATE op_transation");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_transation_month"), "0");
}

} // namespace
} // namespace vdtest
