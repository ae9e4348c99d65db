#include "Outcome.h"
#include "support/PgTestEnv.h"

#include <string>

namespace vdtest {
namespace {

using pgtest::Rows;

// db/demo.sql as scripts/run loads it: into a fresh copy of the schema.
class DemoData : public pgtest::DbTest {
public:
    static void SetUpTestSuite() {
        DbTest::SetUpTestSuite();
        // a new database holds no account: the template's test accounts would take the demo's
        // numbers
        db().exec("DELETE FROM change_history; DELETE FROM end_user");
        db().loadFile("db/demo.sql");
    }
};

TEST_F(DemoData, TotalCollectionRowsHoldEveryMonthsSum) {
    // every office and month with collections has exactly its sum; no roll-up row without them
    EXPECT_EQ(db().scalar(R"(
        WITH month_sum AS (
            SELECT officeid, date_trunc('month', dates)::date AS month, sum(amounts) AS total
            FROM op_collection GROUP BY 1, 2),
        rollup AS (
            SELECT officeid, dates AS month, amounts AS total FROM op_transation
            WHERE op_expensesid = 1 AND trans_descrip = 'Total Collection')
        SELECT count(*) FROM month_sum FULL JOIN rollup USING (officeid, month)
        WHERE month_sum.total IS DISTINCT FROM rollup.total)"),
              "0");
    EXPECT_GE(std::stoi(db().scalar("SELECT count(*) FROM op_transation WHERE op_expensesid = 1")),
              7 * 12);
}

TEST_F(DemoData, LoadingTheDemoIsNoChangeInTheHistory) {
    EXPECT_EQ(db().scalar("SELECT count(*) FROM change_history"), "0")
        << db().scalar("SELECT string_agg(concat_ws(' ', action, kind, officeid, dates, row_key), "
                       "'; ') FROM change_history");
    // the history records again after the load
    // (a row of a month still open: the demo's older months are closed)
    const std::string openRow =
        "(SELECT min(c.op_collectionid) FROM op_collection c WHERE NOT EXISTS (SELECT 1 FROM "
        "closed_month m WHERE m.officeid = c.officeid AND m.month = date_trunc('month', "
        "c.dates)::date))";
    db().exec("UPDATE op_collection SET amounts = amounts + 1 WHERE op_collectionid = " + openRow);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM change_history"), "1");
    db().exec("UPDATE op_collection SET amounts = amounts - 1 WHERE op_collectionid = " + openRow);
}

TEST_F(DemoData, AccountsLogInWithTheDemoPassword) {
    EXPECT_EQ(db().rows("SELECT end_userid, usernames, officeid, coalesce(end_type::text, 'NULL'), "
                        "coalesce(status_up::text, 'NULL'), account_state, must_change_password "
                        "FROM end_user ORDER BY end_userid"),
              (Rows{{"1", "market@demo.local", "4", "NULL", "NULL", "active", "f"},
                    {"2", "central@demo.local", "5", "1", "NULL", "active", "f"},
                    {"3", "treasury@demo.local", "1", "NULL", "NULL", "active", "f"}}));
    for (const char* login : {"market@demo.local", "central@demo.local", "treasury@demo.local"}) {
        SCOPED_TRACE(login);
        const std::string role = db().scalar("SELECT vestrel_login_role($1)", {login});
        pgtest::Session account(pgtest::connectAs(role, "demo1234", db().name()));
        EXPECT_EQ(account.scalar("SELECT usernames FROM end_user WHERE end_userid = "
                                 "vestrel_account()"),
                  login);
        EXPECT_THROW(pgtest::connectAs(role, "demo12345", db().name()), std::runtime_error);
    }
}

TEST_F(DemoData, RowsBelongToDemoAccountsAndTheScreensRules) {
    // every row's end_userid names a demo account (the reserved item 1 has none)
    EXPECT_EQ(db().scalar(R"(
        SELECT count(*) FROM (
            SELECT end_userid FROM op_category UNION ALL
            SELECT end_userid FROM op_collection UNION ALL
            SELECT end_userid FROM op_transation UNION ALL
            SELECT end_userid FROM op_expenses WHERE op_expensesid <> 1) r
        WHERE end_userid IS NULL OR end_userid NOT IN (SELECT end_userid FROM end_user))"),
              "0");
    // the public market's categories are the monthly report's, plus one for OTHERS / WATER
    EXPECT_EQ(db().rows("SELECT descriptions FROM op_category WHERE officeid = 4 ORDER BY 1"),
              (Rows{{"C.R"}, {"ENT. VEGETABLES"}, {"LIGHT"}, {"TABLES"}, {"WATER"}}));
    EXPECT_GE(std::stoi(db().scalar(
                  "SELECT count(DISTINCT officeid) FROM op_category WHERE officeid <> 5")),
              6);
    // collections run from the first of January of last year to yesterday; "Monthly" rows
    // sit on the first of their month
    EXPECT_EQ(db().rows("SELECT min(dates) >= date_trunc('year', current_date)::date - "
                        "interval '1 year', max(dates) < current_date FROM op_collection"),
              (Rows{{"t", "t"}}));
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_collection WHERE coll_descrip = 'Monthly' "
                          "AND extract(day FROM dates) <> 1"),
              "0");
    // expenses only in months the transaction frame opens, under the item's own name
    EXPECT_EQ(db().scalar(R"(
        SELECT count(*) FROM op_transation t
        JOIN op_expenses e USING (op_expensesid)
        WHERE t.op_expensesid <> 1
          AND (t.trans_descrip <> e.descriptions OR t.officeid = 5
               OR extract(day FROM t.dates) <> 1
               OR NOT EXISTS (SELECT 1 FROM op_transation c WHERE c.op_expensesid = 1
                              AND c.officeid = t.officeid AND c.dates = t.dates)))"),
              "0");
    // no published version would start the updater
    EXPECT_TRUE(db().rows("SELECT update_ver FROM ops_update WHERE update_ver > $1 order by "
                          "update_ver asc limit 1",
                          {"1.0.0"})
                    .empty());
}

TEST_F(DemoData, ItemsAreClassifiedAsTheExpensesWindowDoes) {
    // under a sub-group: an own main2_doc node beneath it; otherwise: an own main1_doc node
    // that is not a sub-group, and main2_docid 0
    EXPECT_EQ(db().scalar(R"(
        SELECT count(*) FROM op_expenses e
        WHERE e.op_expensesid <> 1 AND NOT (
            EXISTS (SELECT 1 FROM main1_doc s JOIN main2_doc n ON n.main1_docid = s.main1_docid
                    WHERE s.main1_docid = e.main1_docid AND s.status_desid = 1
                      AND s.main_docid = e.main_docid AND n.main2_docid = e.main2_docid
                      AND n.main_docid = e.main_docid AND n.main2_descrip = e.descriptions)
            OR (e.main2_docid = 0 AND EXISTS (
                    SELECT 1 FROM main1_doc n WHERE n.main1_docid = e.main1_docid
                      AND n.main_docid = e.main_docid AND n.status_desid <> 1
                      AND n.main1_desc = e.descriptions))))"),
              "0");
    EXPECT_EQ(db().rows("SELECT bool_or(main2_docid = 0), bool_or(main2_docid <> 0) "
                        "FROM op_expenses WHERE op_expensesid <> 1"),
              (Rows{{"t", "t"}}));
}

TEST_F(DemoData, ProgramInsertsGetFreshKeysAfterLoading) {
    db().exec("BEGIN");
    try {
        db().rows("SELECT vestrel_sign_up('New', 'User', 'new@demo.local', '', 2, $1)",
                  {verifierOf(db().conn(), "new password")});
        EXPECT_EQ(db().scalar("SELECT end_userid FROM end_user WHERE usernames = 'new@demo.local'"),
                  "4");
        db().exec(R"(
            INSERT INTO op_category (descriptions, officeid, end_userid) VALUES ('New Fee', 2, 2);
            Insert into op_collection(coll_descrip,amounts,officeid,end_userid,dates,date_encode)
                values('New Fee','1',2,2,current_date,now());
            Insert into op_expenses(descriptions,end_userid,main_docid,main1_docid,main2_docid)
                values('New Item',2,2,0,0);
            Insert into main1_doc(main1_desc,main_docid) values('New Item',2);
            Insert into main2_doc(main2_descrip,main_docid,main1_docid) values('New Node',2,5);
            Insert into op_transation(trans_descrip,amounts,officeid,end_userid,dates,date_encode,
                op_expensesid) values('Electricity','1',2,2,current_date,now(),2);)");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    db().exec("ROLLBACK");
}

} // namespace
} // namespace vdtest
