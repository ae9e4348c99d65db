// Timings of the statements the collection, expense and report screens run, each sent the way
// the program sends it (PQexecParams, text parameters, text results), against a database
// filled by bench/generate.sql.
//
// Connection: VESTREL_BENCH_PGHOST (Unix-socket folder or host), VESTREL_BENCH_PGPORT (5432),
// VESTREL_BENCH_PGPASSWORD, VESTREL_BENCH_PGDATABASE (vestrel_bench), user postgres.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ConnPtr = std::unique_ptr<PGconn, ConnDeleter>;
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// One connection for the whole run, as the program keeps one.
PGconn* connection() {
    static ConnPtr conn = [] {
        const std::string host = env("VESTREL_BENCH_PGHOST", "");
        const std::string port = env("VESTREL_BENCH_PGPORT", "5432");
        const std::string password = env("VESTREL_BENCH_PGPASSWORD", "");
        const std::string dbname = env("VESTREL_BENCH_PGDATABASE", "vestrel_bench");
        const char* keys[] = {"host", "port", "user", "password", "dbname", "application_name",
                              nullptr};
        const char* values[] = {host.c_str(),   port.c_str(),    "postgres", password.c_str(),
                                dbname.c_str(), "vestrel-bench", nullptr};
        ConnPtr c(PQconnectdbParams(keys, values, 0));
        if (PQstatus(c.get()) != CONNECTION_OK) {
            std::fprintf(stderr, "bench_statements: cannot connect: %s", PQerrorMessage(c.get()));
            std::exit(2);
        }
        return c;
    }();
    return conn.get();
}

ResultPtr exec(const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.c_str());
    return ResultPtr(PQexecParams(connection(), sql.c_str(), int(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0));
}

// What the generated database holds: the offices that collect, and the last day with rows.
struct Data {
    std::vector<std::string> offices;
    std::string lastDay;   // yyyy-mm-dd
    std::string lastMonth; // yyyy-mm-01 of the last full month
    std::string year;      // the server's current year
};

const Data& data() {
    static const Data d = [] {
        Data out;
        ResultPtr r = exec("SELECT officeid::text FROM offices WHERE officeid <> 5 ORDER BY 1", {});
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.offices.emplace_back(PQgetvalue(r.get(), i, 0));
        r = exec("SELECT max(dates)::text, "
                 "(date_trunc('month', max(dates)) - interval '1 month')::date::text, "
                 "EXTRACT(year FROM now())::integer::text FROM op_collection",
                 {});
        if (out.offices.empty() || PQntuples(r.get()) != 1 || PQgetisnull(r.get(), 0, 0)) {
            std::fprintf(stderr, "bench_statements: the database holds no collections; "
                                 "load bench/generate.sql first\n");
            std::exit(2);
        }
        out.lastDay = PQgetvalue(r.get(), 0, 0);
        out.lastMonth = PQgetvalue(r.get(), 0, 1);
        out.year = PQgetvalue(r.get(), 0, 2);
        return out;
    }();
    return d;
}

// Runs one statement per iteration with the parameters that make(i) gives for iteration i,
// and reports the rows returned per run.
template <typename Make> void runStatement(benchmark::State& state, const char* sql, Make make) {
    data();
    size_t i = 0;
    long rows = 0;
    for (auto _ : state) {
        ResultPtr r = exec(sql, make(i++));
        const auto status = PQresultStatus(r.get());
        if (status != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(r.get()));
            break;
        }
        rows += PQntuples(r.get());
    }
    if (i > 0)
        state.counters["rows"] = double(rows) / double(i);
}

const std::string& office(size_t i) {
    return data().offices[i % data().offices.size()];
}

// A day in the last month with data, different per iteration.
std::string dayOf(size_t i) {
    std::string d = data().lastMonth;
    const int day = 1 + int(i % 28);
    d[8] = char('0' + day / 10);
    d[9] = char('0' + day % 10);
    return d;
}

// Collections frame: the year table of one office.
void BM_CollectionsOffice(benchmark::State& state) {
    runStatement(state, "SELECT * from opview_office WHERE officeid = $1",
                 [](size_t i) { return std::vector<std::string>{office(i)}; });
}

// Collections frame, daily: every category of the office with one day's sum.
void BM_AddOpList(benchmark::State& state) {
    runStatement(state,
                 "SELECT descriptions, (SELECT sum(amounts) as amounts from op_collection WHERE "
                 "officeid = $1 and coll_descrip = op_category.descriptions and dates::date = "
                 "$2::date) from op_category WHERE officeid = $1",
                 [](size_t i) {
                     return std::vector<std::string>{office(i), dayOf(i)};
                 });
}

// Collection roll-up: the month's sum of one office.
void BM_RollupMonthSum(benchmark::State& state) {
    runStatement(state,
                 "SELECT sum(amounts) as results from op_collection WHERE extract(year from "
                 "dates) = EXTRACT(year from $1::date) and EXTRACT(month from dates) = "
                 "EXTRACT(month from $1::date) and officeid = $2",
                 [](size_t i) {
                     return std::vector<std::string>{data().lastMonth, office(i)};
                 });
}

// Collection roll-up: the look-up of the month's Total Collection row.
void BM_RollupTotalLookup(benchmark::State& state) {
    runStatement(state,
                 "SELECT op_transationid from op_transation WHERE trans_descrip ilike 'total "
                 "collection' and dates::date = $1::date and officeid = $2",
                 [](size_t i) {
                     return std::vector<std::string>{data().lastMonth, office(i)};
                 });
}

// Collections frame, "Monthly": the months of the year without daily collections.
void BM_MonthList(benchmark::State& state) {
    runStatement(
        state,
        "SELECT to_char(results, 'MON') AS final_result FROM (SELECT "
        "generate_series(concat($1::text"
        ",'-01-01')::date, concat($1::text,'-12-01')::date, '1 month') as results) as r WHERE "
        "EXTRACT(month from results) not in(SELECT EXTRACT(month from dates) from op_collection "
        "WHERE coll_descrip NOT ILIKE 'MONTHLY' and officeid = $2 and EXTRACT(year from dates) = "
        "EXTRACT(year from now()) GROUP BY EXTRACT(month from dates) )",
        [](size_t i) {
            return std::vector<std::string>{data().year, office(i)};
        });
}

// Transaction frame: the expense year table of one office.
void BM_ExpTranlist(benchmark::State& state) {
    runStatement(state, "SELECT * from expenses_office WHERE officeid = $1",
                 [](size_t i) { return std::vector<std::string>{office(i)}; });
}

// Transaction frame: every expense item with one month's amount of the office.
void BM_ExpensesOplist(benchmark::State& state) {
    runStatement(
        state,
        "SELECT descriptions,op_expensesid,(SELECT sum(amounts) as amounts from op_transation "
        "WHERE officeid = $1 and trans_descrip = op_expenses.descriptions and dates::date = "
        "$2::date  and op_transation.op_expensesid = op_expenses.op_expensesid),main_docid,"
        "main1_docid,main2_docid from op_expenses where op_expensesid <> 1 order by descriptions ",
        [](size_t i) {
            return std::vector<std::string>{office(i), data().lastMonth};
        });
}

// Report frame: the monthly income report's days.
void BM_ZuvezizuMonthly(benchmark::State& state) {
    runStatement(state,
                 "SELECT * from zuvezizu_monthly WHERE EXTRACT(year from dates) = EXTRACT(year "
                 "from $1::date) and EXTRACT(month from $1::date) = EXTRACT(month from dates)",
                 [](size_t i) { return std::vector<std::string>{dayOf(i)}; });
}

} // namespace

BENCHMARK(BM_CollectionsOffice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddOpList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RollupMonthSum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RollupTotalLookup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MonthList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpTranlist)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpensesOplist)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZuvezizuMonthly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
