#include "SchemaFixture.h"

#include <QStringList>

#include <cstring>
#include <thread>

using namespace schematest;

namespace {

// The sums that an upgrade must keep: per office and month the collections, per office, month
// and item the expenses (tests/schema/legacy_expectations.sql, one query per statement).
std::vector<pgtest::Rows> keptSums(pgtest::Session& s) {
    std::vector<pgtest::Rows> out;
    const QString text = QString::fromStdString(
        pgtest::readFile(pgtest::sourcePath("tests/schema/legacy_expectations.sql")));
    for (const QString& statement : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QStringList lines;
        for (const QString& line : statement.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                lines << line;
        const QString sql = lines.join(QLatin1Char('\n')).trimmed();
        if (!sql.isEmpty())
            out.push_back(s.rows(sql.toStdString()));
    }
    return out;
}

int count(pgtest::Session& s, const std::string& sql) {
    return std::stoi(s.scalar(sql));
}

int applyAll(ScratchDatabase& db, QStringList* notices = nullptr,
             const std::vector<schema::Migration>& chain = schema::bundledMigrations()) {
    schema::UpgradeHooks hooks;
    if (notices)
        hooks.notice = [notices](const QString& n) { notices->append(n); };
    return schema::upgrade(db.conn(), QStringLiteral("test"), hooks, chain);
}

// Rules that the current schema keeps with unique indexes: none may be broken after an upgrade.
void expectOneRowPerKey(pgtest::Session& s) {
    EXPECT_EQ(count(s, "SELECT count(*) FROM (SELECT 1 FROM op_collection GROUP BY officeid, "
                       "coll_descrip, dates HAVING count(*) > 1) d"),
              0);
    EXPECT_EQ(count(s, "SELECT count(*) FROM (SELECT 1 FROM op_transation GROUP BY "
                       "op_expensesid, officeid, dates HAVING count(*) > 1) d"),
              0);
    EXPECT_EQ(count(s, "SELECT count(*) FROM (SELECT 1 FROM op_transation WHERE op_expensesid = "
                       "1 GROUP BY officeid, dates HAVING count(*) > 1) d"),
              0);
    EXPECT_EQ(count(s, "SELECT count(*) FROM (SELECT 1 FROM end_user GROUP BY lower(usernames) "
                       "HAVING count(*) > 1) d"),
              0);
    EXPECT_EQ(count(s, "SELECT count(*) FROM op_transation WHERE op_expensesid <> 1 AND "
                       "trans_descrip ILIKE 'total collection'"),
              0)
        << "an expense still reads like the month's total";
    // the month summaries are what the rows say
    EXPECT_EQ(count(s, "SELECT count(*) FROM ((SELECT officeid, EXTRACT(year FROM dates)::int, "
                       "EXTRACT(month FROM dates)::int, sum(amounts), count(*) FROM op_collection "
                       "GROUP BY 1, 2, 3) EXCEPT (SELECT officeid, year, month, amounts, "
                       "row_count FROM op_collection_month WHERE row_count > 0)) d"),
              0);
}

TEST(SchemaUpgrade, ALegacyDatabaseIsUpgradedInPlaceWithNothingLost) {
    ScratchDatabase db;
    loadLegacy(db, true);
    const auto before = keptSums(db.admin());
    const int accounts = count(db.admin(), "SELECT count(*) FROM end_user");
    const int categories = count(db.admin(), "SELECT count(*) FROM op_category");

    const schema::State state = schema::inspect(db.conn());
    EXPECT_EQ(state.shape, schema::Shape::Unversioned);
    EXPECT_EQ(state.version, 0);

    QStringList notices;
    // every migration after 0000 (the numbers of a branch's migrations may leave gaps)
    const auto& chain = schema::bundledMigrations();
    EXPECT_EQ(applyAll(db, &notices), std::count_if(chain.begin(), chain.end(),
                                                    [](const auto& m) { return m.number > 0; }));
    EXPECT_EQ(schema::inspect(db.conn()).version, schema::programSchemaVersion());

    EXPECT_EQ(keptSums(db.admin()), before) << "a collection or expense sum changed";
    // a row that cannot be placed (an account or category without an office) is kept aside whole
    for (const auto& [table, before_] : {std::pair{std::string("end_user"), accounts},
                                         std::pair{std::string("op_category"), categories}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(
            count(db.admin(), "SELECT count(*) FROM " + table) +
                count(db.admin(),
                      "SELECT count(*) FROM upgrade_set_aside WHERE table_name = '" + table + "'"),
            before_);
    }
    expectOneRowPerKey(db.admin());
    // every merge and every other change of an amount is accounted for in the history
    EXPECT_GT(count(db.admin(), "SELECT count(*) FROM change_history WHERE kind = 'upgrade'"), 0);
    EXPECT_FALSE(notices.isEmpty()) << "the mends were not told";
    EXPECT_TRUE(notices.filter(QStringLiteral("erged")).size() > 0)
        << notices.join('\n').toStdString();
    // the legacy versions are recorded: 0 as recognised, then each migration applied
    EXPECT_EQ(db.admin().rows("SELECT version FROM schema_version ORDER BY version").size(),
              schema::bundledMigrations().size());

    ScratchDatabase fresh;
    applyAll(fresh);
    EXPECT_EQ(normalisedSchema(db.name()), normalisedSchema(fresh.name()));

    // a second run changes nothing
    const auto history = count(db.admin(), "SELECT count(*) FROM change_history");
    EXPECT_EQ(applyAll(db), 0);
    EXPECT_EQ(count(db.admin(), "SELECT count(*) FROM change_history"), history);
}

// Every row of every table, counted per table.
std::vector<std::pair<std::string, int>> rowCounts(pgtest::Session& s) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& t : s.rows("SELECT relname FROM pg_class WHERE relnamespace = "
                                "'public'::regnamespace AND relkind = 'r' ORDER BY relname"))
        out.emplace_back(t[0], count(s, "SELECT count(*) FROM " + t[0]));
    return out;
}

// Why the server refuses a log-in, or "" when it lets it in; the second value is the account
// of the session.
std::pair<std::string, std::string> logIn(ScratchDatabase& db, const std::string& login,
                                          const std::string& password) {
    const std::string role = db.admin().scalar("SELECT vestrel_login_role($1)", {login});
    try {
        pgtest::Session s(pgtest::connectAs(role, password, db.name()));
        return {"", s.scalar("SELECT vestrel_account()")};
    } catch (const std::runtime_error& e) {
        return {e.what(), ""};
    }
}

// 0002 on a database of version 1 that holds rows in every table and the rights of the shared
// role of earlier versions: every account becomes a role of its own, logging in with the
// password it had where the server can take it over; nothing else changes.
TEST(SchemaUpgrade, Version1AccountsBecomeRolesOfTheirOwnWithEveryRowKept) {
    ScratchDatabase db;
    loadLegacy(db, true);
    ASSERT_EQ(applyAll(db, nullptr, chainUpTo(1)), 1);
    db.admin().exec(R"(
        INSERT INTO closed_month (officeid, month) VALUES (4, '2024-01-01');
        DO $$ BEGIN
            IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vestrel_clerk') THEN
                CREATE ROLE vestrel_clerk LOGIN;
            END IF;
        END $$;
        GRANT SELECT, INSERT, UPDATE ON end_user, op_collection TO vestrel_clerk;
        GRANT EXECUTE ON FUNCTION set_month_closed(integer, date, boolean) TO vestrel_clerk;)");
    db.admin().exec("GRANT CONNECT ON DATABASE " + db.name() + " TO vestrel_clerk");
    // (on disk, where the check below looks for a password after the upgrade)
    db.admin().exec("CHECKPOINT");
    const char* const passwordOnDisk = "SELECT position(convert_to('lorna2', 'UTF8') IN "
                                       "pg_read_binary_file(pg_relation_filepath('end_user'))) > 0";
    ASSERT_EQ(db.admin().scalar(passwordOnDisk), "t");
    auto rowsBefore = rowCounts(db.admin());
    for (const auto& [table, rows] : rowsBefore)
        EXPECT_GT(rows, 0) << table << " has no row to upgrade";
    // the upgrade adds its own version row and the site key, and changes no other table's rows
    const auto notKept = [](const auto& t) {
        return t.first == "schema_version" || t.first == "vestrel_site";
    };
    std::erase_if(rowsBefore, notKept);
    const auto sumsBefore = keptSums(db.admin());

    QStringList notices;
    EXPECT_EQ(applyAll(db, &notices, chainUpTo(2)), 1);
    EXPECT_EQ(schema::inspect(db.conn()).version, 2);

    auto rowsAfter = rowCounts(db.admin());
    EXPECT_EQ(std::erase_if(rowsAfter, notKept), 2u);
    EXPECT_EQ(rowsAfter, rowsBefore);
    EXPECT_EQ(keptSums(db.admin()), sumsBefore);

    // every account is active with a role of its own, named from its log-in name
    EXPECT_EQ(db.admin().rows("SELECT u.end_userid::text, u.account_state, r.rolcanlogin::text, "
                              "u.must_change_password::text FROM end_user u JOIN pg_roles r ON "
                              "r.rolname = u.rolname AND u.rolname = vestrel_login_role("
                              "u.usernames) ORDER BY 1"),
              (pgtest::Rows{{"1", "active", "true", "false"},
                            {"2", "active", "true", "false"},
                            {"3", "active", "true", "false"},
                            {"4", "active", "true", "false"},
                            {"5", "active", "true", "true"},
                            {"7", "active", "true", "true"}}));
    // a password kept as text logs in; the renamed account logs in with its new name
    EXPECT_EQ(logIn(db, "treasury@demo.local", "tere1"),
              (std::pair<std::string, std::string>{"", "3"}));
    EXPECT_EQ(logIn(db, "MARKET@demo.local (account 4)", "lorna2").second, "4");
    EXPECT_NE(logIn(db, "treasury@demo.local", "tere2").first, "");
    // the Argon2 hash and the missing password gave roles without a password, to be reset
    EXPECT_EQ(db.admin().scalar("SELECT string_agg(u.end_userid::text, ',' ORDER BY u.end_userid) FROM "
                                "end_user u JOIN pg_authid a ON a.rolname = u.rolname "
                                "WHERE a.rolpassword IS NULL"),
              "5,7");
    EXPECT_EQ(notices.filter(QStringLiteral("Argon2")).size(), 1)
        << notices.join('\n').toStdString();
    EXPECT_TRUE(notices.filter(QStringLiteral("Argon2"))[0].contains(QStringLiteral("arturo@")));
    EXPECT_EQ(notices.filter(QStringLiteral("had no password")).size(), 1);
    // the groups follow office and account type
    EXPECT_EQ(db.admin().scalar("SELECT string_agg(u.end_userid || ':' || substr(g.rolname, 13), "
                                "',' ORDER BY u.end_userid, g.rolname) FROM end_user u JOIN "
                                "pg_roles r ON r.rolname = u.rolname JOIN pg_auth_members m ON "
                                "m.member = r.oid JOIN pg_roles g ON g.oid = m.roleid "
                                "WHERE u.end_userid IN (1, 2)"),
              "1:clerk,2:approver,2:central,2:clerk");

    // no password is left in the table, not even in its file
    EXPECT_EQ(db.admin().scalar("SELECT count(*) FROM pg_attribute WHERE attrelid = "
                                "'end_user'::regclass AND attname = 'passwords' AND NOT "
                                "attisdropped"),
              "0");
    db.admin().exec("CHECKPOINT");
    EXPECT_EQ(db.admin().scalar(passwordOnDisk), "f");
    // the shared role of earlier versions keeps no right here
    EXPECT_EQ(db.admin().rows("SELECT has_database_privilege('vestrel_clerk', current_database(), "
                              "'CONNECT'), has_table_privilege('vestrel_clerk', 'op_collection', "
                              "'SELECT'), has_function_privilege('vestrel_clerk', "
                              "'set_month_closed(integer, date, boolean)', 'EXECUTE')"),
              (pgtest::Rows{{"f", "f", "f"}}));

    // 0003 finds the session's account and office another way, with the same answers
    const auto sums2 = keptSums(db.admin());
    EXPECT_EQ(applyAll(db, nullptr, chainUpTo(3)), 1);
    EXPECT_EQ(keptSums(db.admin()), sums2);
    const std::string role =
        db.admin().scalar("SELECT vestrel_login_role($1)", {"MARKET@demo.local (account 4)"});
    pgtest::Session market(pgtest::connectAs(role, "lorna2", db.name()));
    EXPECT_EQ(market.rows("SELECT vestrel_account()::text, vestrel_office()::text"),
              (pgtest::Rows{{"4", "4"}}));
    EXPECT_EQ(market.scalar("SELECT count(*) FROM op_collection WHERE officeid <> 4"), "0");

    // 0004 writes the row policies again, a policy per command: every row is kept and each
    // account still reads and writes exactly what it did
    const auto rows3 = rowCounts(db.admin());
    EXPECT_EQ(applyAll(db, nullptr, chainUpTo(4)), 1);
    auto rows4 = rowCounts(db.admin());
    for (auto& [table, rows] : rows4)
        if (table == "schema_version")
            --rows;
    EXPECT_EQ(rows4, rows3);
    EXPECT_EQ(keptSums(db.admin()), sums2);
    pgtest::Session market4(pgtest::connectAs(role, "lorna2", db.name()));
    const std::string central =
        db.admin().scalar("SELECT vestrel_login_role('central@demo.local')");
    pgtest::Session office5(pgtest::connectAs(central, "ramon1", db.name()));
    const auto outcome = [](pgtest::Session& s, const std::string& sql) {
        try {
            return "ok " + s.scalar("WITH w AS (" + sql + " RETURNING 1) SELECT count(*) FROM w");
        } catch (const std::runtime_error& e) {
            return std::string(std::strstr(e.what(), "row-level security") ? "refused" : e.what());
        }
    };
    const std::string day4 = "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
                             "VALUES ('TABLES', 7, 4, '2024-05-06') ON CONFLICT (officeid, "
                             "coll_descrip, dates) DO UPDATE SET amounts = excluded.amounts";
    const std::string monthly4 = "INSERT INTO op_collection (coll_descrip, amounts, officeid, "
                                 "dates) VALUES ('Monthly', 9, 4, '2024-06-01')";
    EXPECT_EQ(market4.scalar("SELECT string_agg(DISTINCT officeid::text, ',') FROM op_collection"),
              "4");
    EXPECT_EQ(outcome(market4, day4), "ok 1");
    EXPECT_EQ(outcome(market4, day4), "ok 1"); // the same day again: the update half
    EXPECT_EQ(outcome(market4, "UPDATE op_collection SET amounts = 0 WHERE officeid = 1"), "ok 0");
    EXPECT_EQ(outcome(market4, "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
                               "VALUES ('Monthly', 1, 1, '2024-06-01')"),
              "refused");
    EXPECT_EQ(office5.scalar("SELECT count(DISTINCT officeid) > 1 FROM op_collection"), "t");
    EXPECT_EQ(outcome(office5, monthly4), "ok 1");
    EXPECT_EQ(outcome(office5, "UPDATE op_collection SET amounts = 1 WHERE officeid = 4 AND "
                               "coll_descrip = 'TABLES'"),
              "ok 0");
    EXPECT_EQ(outcome(office5, "INSERT INTO op_collection (coll_descrip, amounts, officeid, "
                               "dates) VALUES ('TABLES', 1, 4, '2024-05-07')"),
              "refused");
    EXPECT_EQ(outcome(office5, "DELETE FROM op_transation WHERE officeid = 4 AND "
                               "op_expensesid <> 1"),
              "ok 0");
    // 0005 adds indexes for reading: every row stays, and office 5 reads the same history
    const std::string march = "SELECT string_agg(row_key || ':' || coalesce(new_amount::text, "
                              "''), ',' ORDER BY change_historyid) FROM change_history WHERE "
                              "dates >= '2024-01-01' AND dates < '2024-02-01'";
    const std::string before5 = office5.scalar(march);
    EXPECT_NE(before5, "");
    const auto rows4Kept = rowCounts(db.admin());
    EXPECT_EQ(applyAll(db, nullptr, chainUpTo(5)), 1);
    auto rows5 = rowCounts(db.admin());
    for (auto& [table, rows] : rows5)
        if (table == "schema_version")
            --rows;
    EXPECT_EQ(rows5, rows4Kept);
    EXPECT_EQ(office5.scalar(march), before5);

    // 0006 has the database relabel and record renames: every row stays, and a clerk's rename of
    // a category carries the office's rows along and lands in the history, which the clerk
    // cannot write by hand
    const auto sums5 = keptSums(db.admin());
    EXPECT_EQ(applyAll(db, nullptr, chainUpTo(6)), 1);
    auto rows6 = rowCounts(db.admin());
    for (auto& [table, rows] : rows6)
        if (table == "schema_version")
            rows -= 2;
    EXPECT_EQ(rows6, rows5);
    EXPECT_EQ(keptSums(db.admin()), sums5);
    const std::string tables = "SELECT count(*) FROM op_collection WHERE officeid = 4 AND ";
    const std::string before6 = market4.scalar(tables + "coll_descrip = 'TABLES'");
    EXPECT_NE(before6, "0");
    EXPECT_EQ(outcome(market4, "UPDATE op_category SET descriptions = 'Market Tables' WHERE "
                               "officeid = 4 AND descriptions = 'TABLES'"),
              "ok 1");
    EXPECT_EQ(market4.scalar(tables + "coll_descrip = 'Market Tables'"), before6);
    EXPECT_EQ(office5.scalar("SELECT concat_ws('|', action, kind, officeid, old_name, new_name) "
                             "FROM change_history WHERE kind = 'rename'"),
              "category|rename|4|TABLES|Market Tables");
    EXPECT_NE(outcome(market4, "INSERT INTO change_history (action, kind, officeid, dates) "
                               "VALUES ('category', 'rename', 4, current_date)")
                  .rfind("ok", 0),
              0u);
}

// 0008 gives the market office's categories their report columns: from version 5 with rows,
// the report reads what it read, every row stays, and a renamed category keeps its column.
TEST(SchemaUpgrade, ReportColumnsKeepTheMarketReportAndFollowARename) {
    ScratchDatabase db;
    loadLegacy(db, true);
    applyAll(db, nullptr, chainUpTo(5));
    const std::string report = "SELECT * FROM zuvezizu_monthly ORDER BY dates";
    const pgtest::Rows before = db.admin().rows(report);
    ASSERT_FALSE(before.empty());
    const auto withoutVersions = [](std::vector<std::pair<std::string, int>> counts) {
        std::erase_if(counts, [](const auto& t) { return t.first == "schema_version"; });
        return counts;
    };
    const auto rows5 = withoutVersions(rowCounts(db.admin()));

    applyAll(db);
    // every table of version 5 keeps its rows (later versions' own tables left aside)
    auto rowsNow = withoutVersions(rowCounts(db.admin()));
    std::erase_if(rowsNow, [&](const auto& t) {
        return std::none_of(rows5.begin(), rows5.end(),
                            [&](const auto& old) { return old.first == t.first; });
    });
    EXPECT_EQ(rowsNow, rows5);
    EXPECT_EQ(db.admin().rows(report), before);
    EXPECT_EQ(db.admin().rows("SELECT descriptions, report_column FROM op_category WHERE "
                              "report_column IS NOT NULL ORDER BY op_categoryid"),
              (pgtest::Rows{{"TABLES", "TABLES"},
                            {"ENT. VEGETABLES", "ENT. VEGETABLES"},
                            {"LIGHT", "LIGHT"},
                            {"C.R", "C.R"}}));

    // the rename as the library does it: the category and its rows, closed months included
    db.admin().exec("INSERT INTO closed_month (officeid, month) SELECT DISTINCT 4, "
                    "date_trunc('month', dates)::date FROM op_collection WHERE officeid = 4;"
                    "BEGIN;"
                    "UPDATE op_category SET descriptions = 'Market Tables' WHERE officeid = 4 "
                    "AND descriptions = 'TABLES';"
                    "UPDATE op_collection SET coll_descrip = 'Market Tables' WHERE officeid = 4 "
                    "AND coll_descrip = 'TABLES';"
                    "COMMIT;");
    EXPECT_NE(db.admin().scalar("SELECT count(*) FROM op_collection WHERE officeid = 4 AND "
                                "coll_descrip = 'Market Tables'"),
              "0");
    EXPECT_EQ(db.admin().rows(report), before);
    // a category made later with a column's name takes that column; any other name does not
    db.admin().exec("INSERT INTO op_category (descriptions, officeid) VALUES ('Light', 4), "
                    "('Parking', 4), ('TABLES', 2)");
    EXPECT_EQ(db.admin().rows("SELECT descriptions, coalesce(report_column, '-') FROM "
                              "op_category WHERE descriptions IN ('Light', 'Parking', 'TABLES')"
                              " ORDER BY op_categoryid"),
              (pgtest::Rows{{"Light", "LIGHT"}, {"Parking", "-"}, {"TABLES", "-"}}));
}

// 0010 reads the months' figures and states, the market office's report and the accounts list
// another way: from version 8 with rows and months in every state, each of them reads what it read,
// for office 5 and for a clerk.
TEST(SchemaUpgrade, ScreenStatementsReadWhatTheyReadBefore) {
    ScratchDatabase db;
    loadLegacy(db, true);
    applyAll(db, nullptr, chainUpTo(8));
    // a month in each state; one accepted month has its closed row, one was closed by the close
    // window alone, and a category whose name differs from its rows' only in case
    db.admin().exec(
        "INSERT INTO month_state (officeid, month, state, collections, expenses, submitted_at, "
        "first_submitted_at, reason, reopen_until) VALUES "
        "(4, '2024-01-01', 'accepted', 1, 2, '2024-02-05', '2024-02-05', NULL, NULL), "
        "(4, '2024-02-01', 'submitted', 1, 2, '2024-03-20', '2024-03-20', NULL, NULL), "
        "(2, '2024-01-01', 'returned', NULL, NULL, '2024-02-01', '2024-02-01', 'why', NULL), "
        "(2, '2024-02-01', 'reopened', NULL, NULL, '2024-03-01', '2024-03-01', 'fix', "
        "current_date + 3);"
        "INSERT INTO closed_month (officeid, month) VALUES (4, '2024-01-01'), (2, '2024-03-01');"
        "UPDATE op_category SET descriptions = 'Light' WHERE officeid = 4 AND "
        "descriptions = 'LIGHT';");
    const std::string market =
        db.admin().scalar("SELECT vestrel_login_role($1)", {"MARKET@demo.local (account 4)"});
    const std::string central =
        db.admin().scalar("SELECT vestrel_login_role('central@demo.local')");
    const std::vector<std::string> asOffice5{
        "SELECT * FROM vestrel_month_cycle(2024)", "SELECT * FROM vestrel_accounts()",
        "SELECT m, f.* FROM generate_series(1, 12) AS m LEFT JOIN office_month_figures f ON "
        "f.officeid = 2 AND f.year = 2024 AND f.month = m ORDER BY m"};
    const std::vector<std::string> asClerk{
        "SELECT * FROM generate_series(2023, 2024) AS y, LATERAL vestrel_month_cycle(y) "
        "WHERE officeid = (SELECT vestrel_office()) ORDER BY y, month",
        "SELECT * FROM office_month_figures ORDER BY officeid, year, month",
        "SELECT * FROM zuvezizu_monthly"};
    const auto read = [&] {
        std::vector<pgtest::Rows> out;
        pgtest::Session office5(pgtest::connectAs(central, "ramon1", db.name()));
        pgtest::Session clerk(pgtest::connectAs(market, "lorna2", db.name()));
        for (const std::string& sql : asOffice5)
            out.push_back(office5.rows(sql));
        for (const std::string& sql : asClerk)
            out.push_back(clerk.rows(sql));
        out.push_back(db.admin().rows("SELECT * FROM office_month_figures ORDER BY 1, 2, 3"));
        return out;
    };
    const std::vector<pgtest::Rows> before = read();
    for (const pgtest::Rows& rows : before)
        EXPECT_FALSE(rows.empty());
    // the states and the report's columns are all there to compare
    const std::string states =
        "SELECT string_agg(DISTINCT state, ',') FROM vestrel_month_cycle(2024)";
    EXPECT_EQ(pgtest::Session(pgtest::connectAs(central, "ramon1", db.name())).scalar(states),
              "accepted,open,reopened,returned,submitted");

    applyAll(db);
    EXPECT_EQ(schema::inspect(db.conn()).version, schema::programSchemaVersion());
    EXPECT_EQ(read(), before);
}

TEST(SchemaUpgrade, EveryWayToTheCurrentSchemaGivesTheSameSchema) {
    ScratchDatabase chain;
    EXPECT_EQ(schema::inspect(chain.conn()).shape, schema::Shape::Empty);
    applyAll(chain);
    const std::string expected = normalisedSchema(chain.name());

    // db/schema.sql, the one-file install the tests and the benchmarks load
    ScratchDatabase file;
    file.load("db/schema.sql");
    EXPECT_EQ(schema::inspect(file.conn()).version, schema::programSchemaVersion());
    EXPECT_EQ(normalisedSchema(file.name()), expected);

    // a database made by db/schema.sql before versions were recorded, with rows: recognised as
    // version 1, recorded, and brought on from there
    ScratchDatabase unrecorded;
    unrecorded.load("db/schema.sql");
    unrecorded.load("db/demo.sql");
    unrecorded.admin().exec("DROP TABLE schema_version");
    const schema::State state = schema::inspect(unrecorded.conn());
    EXPECT_EQ(state.shape, schema::Shape::Unversioned);
    EXPECT_EQ(state.version, 1);
    const auto rows = count(unrecorded.admin(), "SELECT count(*) FROM op_collection");
    applyAll(unrecorded);
    EXPECT_EQ(schema::inspect(unrecorded.conn()).version, schema::programSchemaVersion());
    EXPECT_EQ(count(unrecorded.admin(), "SELECT count(*) FROM op_collection"), rows);
    EXPECT_EQ(normalisedSchema(unrecorded.name()), expected);
    // its accounts, which had their roles already, keep them
    EXPECT_EQ(logIn(unrecorded, "central@demo.local", "demo1234"),
              (std::pair<std::string, std::string>{"", "2"}));
}

TEST(SchemaUpgrade, AFailedMigrationLeavesTheVersionBeforeItAndTheNextRunGoesOn) {
    const int current = schema::programSchemaVersion();
    struct Case {
        const char* name;
        const char* sql;
        const char* reason;
    } cases[] = {
        {"a refused statement",
         "CREATE TABLE half_done (x integer); INSERT INTO offices VALUES (99, 'Half'); "
         "SELECT 1 / 0;",
         "division by zero"},
        {"the session ended midway",
         "CREATE TABLE half_done (x integer); INSERT INTO offices VALUES (99, 'Half'); "
         "SELECT pg_terminate_backend(pg_backend_pid());",
         "terminat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDatabase db;
        applyAll(db);
        auto chain = schema::bundledMigrations();
        chain.push_back({current + 1, QStringLiteral("broken"), QByteArray(c.sql)});
        try {
            applyAll(db, nullptr, chain);
            ADD_FAILURE() << "the failing migration was reported as applied";
        } catch (const schema::UpgradeError& e) {
            EXPECT_EQ(e.migration(), current + 1);
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.contains(QStringLiteral("broken"))) << e.what();
            EXPECT_TRUE(what.contains(QLatin1String(c.reason))) << e.what();
        }
        pgtest::Session again(pgtest::connectAdmin(db.name()));
        EXPECT_EQ(schema::inspect(again.conn()).version, current);
        EXPECT_EQ(again.scalar("SELECT to_regclass('half_done') IS NULL"), "t");
        EXPECT_EQ(again.scalar("SELECT count(*) FROM offices WHERE officeid = 99"), "0");

        chain.back().sql = "CREATE TABLE half_done (x integer);";
        EXPECT_EQ(schema::upgrade(again.conn(), QStringLiteral("test"), {}, chain), 1);
        EXPECT_EQ(schema::inspect(again.conn()).version, current + 1);
    }
}

TEST(SchemaUpgrade, ADatabaseThatIsNotOursOrIsNewerIsRefusedUnchanged) {
    ScratchDatabase foreign;
    foreign.admin().exec("CREATE TABLE invoices (id integer)");
    EXPECT_EQ(schema::inspect(foreign.conn()).shape, schema::Shape::Foreign);
    EXPECT_THROW(applyAll(foreign), schema::UpgradeError);
    EXPECT_EQ(foreign.admin().scalar("SELECT count(*) FROM pg_class WHERE relnamespace = "
                                     "'public'::regnamespace AND relkind = 'r'"),
              "1");

    ScratchDatabase newer;
    applyAll(newer);
    newer.admin().exec("INSERT INTO schema_version (version, name, program_version) VALUES "
                       "(9999, 'from the future', '9.0')");
    const std::string schemaBefore = normalisedSchema(newer.name());
    try {
        applyAll(newer);
        ADD_FAILURE() << "a newer database was upgraded";
    } catch (const schema::UpgradeError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("9999"))) << e.what();
    }
    EXPECT_EQ(normalisedSchema(newer.name()), schemaBefore);
}

TEST(SchemaUpgrade, TwoUpgradesAtOnceApplyEachMigrationOnce) {
    ScratchDatabase db;
    // a third session holds the upgrade lock, so both upgrades start while it is taken
    pgtest::Session holder(pgtest::connectAdmin(db.name()));
    holder.exec("SELECT pg_advisory_lock(" + std::to_string(schema::UpgradeLockKey) + ")");

    std::atomic<int> waiting{0};
    int applied[2] = {-1, -1};
    std::string errors[2];
    std::vector<std::thread> runs;
    for (int i = 0; i < 2; ++i)
        runs.emplace_back([&, i] {
            try {
                pgtest::Session s(pgtest::connectAdmin(db.name()));
                schema::UpgradeHooks hooks;
                hooks.waitingForLock = [&] { ++waiting; };
                applied[i] = schema::upgrade(s.conn(), QStringLiteral("test"), hooks);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    for (int i = 0; i < 200 && waiting < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(waiting, 2);
    holder.exec("SELECT pg_advisory_unlock_all()");
    for (auto& t : runs)
        t.join();
    EXPECT_EQ(errors[0] + errors[1], "");
    const int all = int(schema::bundledMigrations().size());
    EXPECT_EQ(applied[0] + applied[1], all) << "the second upgrade applied migrations again";
    EXPECT_TRUE(applied[0] == 0 || applied[1] == 0);
    EXPECT_EQ(count(db.admin(), "SELECT count(*) FROM schema_version"), all);
}

} // namespace

// 0007 on a database of version 5 with the demo's rows and a closed month: every row is kept,
// the closed month is an accepted one, every other month is open, and the offices' accounts work
// the cycle.
TEST(SchemaUpgrade, Version5TakesTheMonthCycleWithEveryRowKept) {
    ScratchDatabase db;
    ASSERT_EQ(applyAll(db, nullptr, chainUpTo(5)), 6);
    // the demo as a build of version 5 loaded it: without the month cycle's rows
    std::string demo = pgtest::readFile(pgtest::sourcePath("db/demo.sql"));
    const auto cycle = demo.find("-- The month cycle:");
    const auto after = demo.find("-- ops_update stays empty");
    ASSERT_TRUE(cycle != std::string::npos && after != std::string::npos && cycle < after);
    demo.erase(cycle, after - cycle);
    db.admin().exec(demo);
    db.admin().exec("INSERT INTO closed_month (officeid, month) VALUES "
                    "(4, date_trunc('month', current_date - interval '2 months'))");
    const auto withoutVersions = [](std::vector<std::pair<std::string, int>> tables) {
        std::erase_if(tables, [](const auto& t) {
            return t.first == "schema_version" || t.first == "month_state" ||
                   t.first == "cycle_setting" || t.first == "office_month_status";
        });
        return tables;
    };
    const auto before = withoutVersions(rowCounts(db.admin()));
    const auto sums = keptSums(db.admin());
    EXPECT_GE(applyAll(db), 1);
    EXPECT_EQ(withoutVersions(rowCounts(db.admin())), before);
    EXPECT_EQ(keptSums(db.admin()), sums);
    EXPECT_EQ(db.admin().scalar("SELECT due_day FROM cycle_setting"), "10");
    EXPECT_EQ(db.admin().scalar("SELECT count(*) FROM month_state"), "0");

    const std::string central =
        db.admin().scalar("SELECT vestrel_login_role('central@demo.local')");
    const std::string market = db.admin().scalar("SELECT vestrel_login_role('market@demo.local')");
    pgtest::Session office5(pgtest::connectAs(central, "demo1234", db.name()));
    pgtest::Session office4(pgtest::connectAs(market, "demo1234", db.name()));
    const auto stateOf = [](pgtest::Session& s, const char* monthsAgo) {
        const std::string day = "(current_date - interval '" + std::string(monthsAgo) +
                                " months')";
        return s.scalar("SELECT state FROM vestrel_month_cycle(EXTRACT(year FROM " + day +
                        ")::int) WHERE officeid = 4 AND month = EXTRACT(month FROM " + day + ")");
    };
    EXPECT_EQ(stateOf(office5, "2"), "accepted");
    EXPECT_EQ(stateOf(office4, "1"), "open");
    office4.exec("SELECT vestrel_submit_month((current_date - interval '1 month')::date)");
    EXPECT_EQ(stateOf(office5, "1"), "submitted");
    office5.exec("SELECT vestrel_accept_month(4, (current_date - interval '1 month')::date)");
    EXPECT_EQ(stateOf(office4, "1"), "accepted");
}

// 0009 gives the history the month of each row's day: from version 8 with the demo's history,
// every row keeps what it held and gets its month; rows written afterwards get theirs too. 0011
// keeps the renamed names found.
TEST(SchemaUpgrade, Version8HistoryKeepsEveryRowAndGetsItsMonths) {
    ScratchDatabase db;
    applyAll(db, nullptr, chainUpTo(8));
    db.admin().exec(pgtest::readFile(pgtest::sourcePath("db/demo.sql")));
    db.admin().exec("INSERT INTO change_history (changed_at, action, kind, officeid, dates, "
                    "row_key, old_amount, new_amount) SELECT timestamp '2025-01-31 23:59' + i * "
                    "interval '1 hour', 'update', 'collection', 4, date '2024-12-31' + i, 'K' "
                    "|| i, i, i + 1 FROM generate_series(1, 400) i");
    const std::string kept =
        "SELECT change_historyid, changed_at, end_userid, workstation, action, kind, officeid, "
        "dates, row_key, old_amount, new_amount, old_name, new_name, library_id "
        "FROM change_history ORDER BY change_historyid";
    const pgtest::Rows before = db.admin().rows(kept);
    ASSERT_GE(before.size(), 400u);

    applyAll(db);
    EXPECT_EQ(db.admin().rows(kept), before);
    EXPECT_EQ(db.admin().scalar("SELECT count(*) FROM change_history WHERE month IS NULL OR "
                                "month <> date_trunc('month', dates)::date"),
              "0");
    EXPECT_EQ(db.admin().rows("SELECT month::text, count(*)::text FROM change_history WHERE "
                              "row_key LIKE 'K%' AND month < '2025-03-01' GROUP BY month "
                              "ORDER BY month"),
              (pgtest::Rows{{"2025-01-01", "31"}, {"2025-02-01", "28"}}));
    db.admin().exec("INSERT INTO change_history (action, kind, officeid, dates) VALUES "
                    "('insert', 'collection', 4, '2026-02-28')");
    EXPECT_EQ(db.admin().scalar("SELECT month FROM change_history ORDER BY change_historyid "
                                "DESC LIMIT 1"),
              "2026-02-01");
    // a save under a category's old name still finds the rename and lands under the new name
    db.admin().exec("UPDATE op_category SET descriptions = 'Market Tables' WHERE officeid = 4 "
                    "AND descriptions = 'TABLES';"
                    "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
                    "('TABLES', 5, 4, '2019-01-02')");
    EXPECT_EQ(db.admin().scalar("SELECT coll_descrip FROM op_collection WHERE officeid = 4 AND "
                                "dates = '2019-01-02'"),
              "Market Tables");
}

// 0014 names the versions' order in ICU's own form: from version 13 with versions published out
// of order, every version is kept, they still sort as versions and the start-up's update check
// still finds the lowest one above the installed version.
TEST(SchemaUpgrade, Version13PublishedVersionsKeepTheirOrder) {
    ScratchDatabase db;
    applyAll(db, nullptr, chainUpTo(13));
    db.admin().exec("INSERT INTO ops_update (update_ver) VALUES ('1.10'), ('2.0'), ('1.9'), "
                    "('10.0'), ('1.2.1'), ('1.2')");
    const std::string ordered = "SELECT update_ver FROM ops_update ORDER BY update_ver";
    const pgtest::Rows before = db.admin().rows(ordered);
    ASSERT_EQ(before, (pgtest::Rows{{"1.2"}, {"1.2.1"}, {"1.9"}, {"1.10"}, {"2.0"}, {"10.0"}}));

    applyAll(db);
    EXPECT_EQ(db.admin().rows(ordered), before);
    // servers from 16 on keep every ICU locale as a language tag of their own making
    if (std::stoi(db.admin().scalar("SHOW server_version_num")) < 160000)
        EXPECT_EQ(db.admin().scalar("SELECT colliculocale FROM pg_collation c JOIN pg_attribute a "
                                    "ON a.attcollation = c.oid WHERE a.attrelid = "
                                    "'ops_update'::regclass AND a.attname = 'update_ver'"),
                  "und@colNumeric=yes");
    EXPECT_EQ(count(db.admin(), "SELECT count(*) FROM pg_collation WHERE collname LIKE "
                                "'version_order%'"),
              1);
    for (const auto& [installed, next] : std::vector<std::pair<std::string, std::string>>{
             {"1.2", "1.2.1"}, {"1.9.9", "1.10"}, {"9.10", "10.0"}})
        EXPECT_EQ(
            db.admin().rows("SELECT update_ver FROM ops_update WHERE update_ver > $1 order by "
                            "update_ver asc limit 1",
                            {installed}),
            (pgtest::Rows{{next}}))
            << installed;
}
