/*
 * Tests the expense item store against the fixture's seeded database, which holds a three-level
 * tree of main groups (main_doc), sub-groups or nodes (main1_doc) and nodes (main2_doc), with
 * items in op_expenses and spending in op_transation. Each test calls ExpenseItemStore (group
 * lists, add, rename, delete, in-use and stored-row counts) and then checks the tables with direct
 * SQL through db(). An item added without a sub-group gets a main1_doc node of its own. One added
 * under a sub-group gets a main2_doc node under it. The racing tests use whileAnotherSessionWrites
 * to keep another session's statement open while the store call runs, then check which names the
 * rows end up under and what change_history holds.
 */
#include "LibraryFixture.h"

#include "library/ExpenseItemStore.h"

// A namespace of its own: the outcome names are those of the other store's tests.
namespace expense_item_tests {
using namespace libtest;
using ExpenseItemStore::DeleteOutcome;
using ExpenseItemStore::Outcome;

namespace {

class ExpenseItems : public LibraryTest {
protected:
    // the expense items are office 5's to keep
    void SetUp() override {
        LibraryTest::SetUp();
        // Runs after the base SetUp, so every test acts as account 51 of office 5, and the history
        // rows further down carry office 5.
        logIn("51", "5");
    }

    // An item's row as "description main/main1/main2 user".
    static std::string item(const std::string& id) {
        // coalesce turns a missing user into an empty tail, so an item reads like "Fuel 2/17/0
        // 51", with main2 0 when the node sits at main1 level.
        return db().scalar("SELECT descriptions || ' ' || main_docid || '/' || main1_docid || '/' "
                           "|| main2_docid || ' ' || coalesce(end_userid::text, '') FROM "
                           "op_expenses WHERE op_expensesid = $1",
                           {id});
    }
    // Joins both node counts, e.g. "7+12"; an unchanged string before and after a call shows no
    // node was created or removed.
    static std::string nodes() { return count("main1_doc") + "+" + count("main2_doc"); }
    static void spend(const std::string& itemId, const std::string& description) {
        // Adds a 100 spending row for office 4 and user 41 linked to the item, so inUse and
        // deleteItem see the item as used. The description is pasted into the SQL, so it must not
        // contain a quote.
        db().exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, "
                  "dates, op_expensesid) VALUES ('" +
                  description + "', 100, 4, 41, '2024-02-01', " + itemId + ")");
    }
    static QString q(const std::string& s) { return QString::fromStdString(s); }
};

// The store returns three main groups in order, and index 1 has id 2. Main group 1 offers only its
// two real sub-groups, and main group 9 has none.
TEST_F(ExpenseItems, GroupsOfferedForChoice) {
    const auto mains = ExpenseItemStore::mainGroups(*DataCon);
    ASSERT_EQ(mains.size(), 3u);
    EXPECT_EQ(mains[1].id, "2");
    EXPECT_EQ(mains[1].name, "MAINTENANCE AND OTHER OPERATING EXPENSES");
    // the nodes of Security Services and Honoraria are no sub-groups
    QStringList subs;
    for (const auto& g : ExpenseItemStore::subGroups(*DataCon, "1"))
        subs << g.name;
    EXPECT_EQ(subs, (QStringList{"Salaries and Wages", "Other Compensation"}));
    EXPECT_TRUE(ExpenseItemStore::subGroups(*DataCon, "9").empty());
}

TEST_F(ExpenseItems, AnItemWithoutSubGroupGetsANodeOfItsOwnUnderTheMainGroup) {
    // an older node of the same name must not be taken for the new one
    const std::string old = id("INSERT INTO main1_doc (main1_desc, main_docid) VALUES ('Fuel', 2) "
                               "RETURNING main1_docid");
    // A sub-group of "0" means no sub-group. The name is trimmed, and a new node is made even
    // though an older node named 'Fuel' already exists under group 2.
    const auto r = ExpenseItemStore::addItem(*DataCon, {"  Fuel ", "2", "0", "51"});
    ASSERT_EQ(r.outcome, Outcome::Saved);
    EXPECT_NE(r.nodeId.toStdString(), old);
    EXPECT_EQ(item(r.itemId.toStdString()), "Fuel 2/" + r.nodeId.toStdString() + "/0 51");
    // The new node has status 2, while the sub-group inserted in a later test has status 1. The
    // loop below checks that this node is not listed among the sub-groups.
    EXPECT_EQ(db().scalar("SELECT main1_desc || ' ' || main_docid || ' ' || status_desid FROM "
                          "main1_doc WHERE main1_docid = $1",
                          {r.nodeId.toStdString()}),
              "Fuel 2 2");
    // the node is not offered as a sub-group
    for (const auto& g : ExpenseItemStore::subGroups(*DataCon, "2"))
        EXPECT_NE(g.name, "Fuel");
}

TEST_F(ExpenseItems, AnItemUnderASubGroupGetsANodeUnderThatSubGroup) {
    const std::string sub = subGroupId("Supplies and Materials Expenses");
    // Under a sub-group the item keeps the sub-group in main1 and its own main2_doc node in main2,
    // and that node points back to both parents.
    const auto r = ExpenseItemStore::addItem(*DataCon, {"Office Supplies", "2", q(sub), "51"});
    ASSERT_EQ(r.outcome, Outcome::Saved);
    EXPECT_EQ(item(r.itemId.toStdString()),
              "Office Supplies 2/" + sub + "/" + r.nodeId.toStdString() + " 51");
    EXPECT_EQ(db().scalar("SELECT main2_descrip || ' ' || main_docid || ' ' || main1_docid FROM "
                          "main2_doc WHERE main2_docid = $1",
                          {r.nodeId.toStdString()}),
              "Office Supplies 2 " + sub);
}

TEST_F(ExpenseItems, ASubGroupOfAnotherMainGroupIsRefused) {
    // two main groups with a sub-group of the same name: the chosen group's own one counts
    db().admin().exec("INSERT INTO main_doc VALUES (4, 'SPECIAL FUNDS');"
                      "INSERT INTO main1_doc (main1_desc, main_docid, status_desid) VALUES "
                      "('Utility Expenses', 4, 1)");
    // This is main group 2's Utility Expenses. Pairing it with main group 4 is refused as NoGroup
    // even though group 4 has a sub-group of the same name, and no node is left behind.
    const std::string utilities2 = id("SELECT main1_docid FROM main1_doc WHERE main_docid = 2 AND "
                                      "main1_desc = 'Utility Expenses'");
    const std::string before = nodes();
    EXPECT_EQ(ExpenseItemStore::addItem(*DataCon, {"Gas", "4", q(utilities2), "51"}).outcome,
              Outcome::NoGroup);
    EXPECT_EQ(nodes(), before);
    const auto subs = ExpenseItemStore::subGroups(*DataCon, "4");
    ASSERT_EQ(subs.size(), 1u);
    // Only the sub-group that belongs to group 4 itself is accepted.
    const auto r = ExpenseItemStore::addItem(*DataCon, {"Gas", "4", subs[0].id, "51"});
    ASSERT_EQ(r.outcome, Outcome::Saved);
    EXPECT_EQ(item(r.itemId.toStdString()),
              "Gas 4/" + subs[0].id.toStdString() + "/" + r.nodeId.toStdString() + " 51");
}

// Electricity sits under Utility Expenses of main group 2; Security Services directly under
// main group 2.
TEST_F(ExpenseItems, DuplicatesAreRefusedPerGroup) {
    const QString utilities = q(subGroupId("Utility Expenses"));
    const QString repairs = q(subGroupId("Repairs and Maintenance"));
    // The duplicate check ignores case and surrounding spaces. With sub "0" it covers the whole
    // main group, and with a sub-group it covers only that sub-group. "_" and "%" are matched
    // literally.
    const struct {
        const char* name;
        const char* main;
        QString sub;
        Outcome expected;
    } cases[] = {
        {"ELECTRICITY", "2", "0", Outcome::Duplicate}, // the whole main group counts
        {"electricity ", "2", utilities, Outcome::Duplicate},
        {"security services", "2", "0", Outcome::Duplicate},
        {"Electricity", "2", repairs, Outcome::Saved}, // another sub-group
        {"Electricity", "1", "0", Outcome::Saved},     // another main group
        {"Electri_ity", "3", "0", Outcome::Saved},
        {"%", "2", utilities, Outcome::Saved},
        {"Monthly", "2", "0", Outcome::Reserved},
        {" total collection", "2", utilities, Outcome::Reserved},
        {"  ", "2", "0", Outcome::Blank},
        {"Fuel", "", "0", Outcome::NoGroup},
    };
    // The cases run in order on one database, so the "Electricity" saved into main group 1 stays
    // present for the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = count("op_expenses") + "/" + nodes();
        const auto r = ExpenseItemStore::addItem(*DataCon, {c.name, c.main, c.sub, "51"});
        EXPECT_EQ(r.outcome, c.expected);
        // Only refused cases must leave the item and node counts unchanged, because a save changes
        // both.
        if (c.expected != Outcome::Saved) {
            EXPECT_EQ(count("op_expenses") + "/" + nodes(), before);
        }
    }
}

TEST_F(ExpenseItems, AFailedAddLeavesNeitherItemNorNode) {
    // Item inserts fail on both paths. The node counts staying the same shows that any node
    // written for the failed item is undone with it.
    refuseInserts("op_expenses");
    const std::string before = nodes();
    EXPECT_THROW(ExpenseItemStore::addItem(*DataCon, {"Fuel", "2", "0", "51"}), std::exception);
    EXPECT_THROW(
        ExpenseItemStore::addItem(*DataCon, {"Fuel", "2", q(subGroupId("Utility Expenses")), "51"}),
        std::exception);
    EXPECT_EQ(nodes(), before);
    EXPECT_EQ(count("op_expenses WHERE descriptions = 'Fuel'"), "0");
}

TEST_F(ExpenseItems, DeleteRemovesItemAndItsOwnNodeUnlessInUse) {
    const std::string electricity = itemId("Electricity");
    const std::string security = itemId("Security Services");
    const std::string honoraria = itemId("Honoraria");
    spend(honoraria, "Honoraria");
    const std::string before = nodes();
    EXPECT_TRUE(ExpenseItemStore::inUse(*DataCon, q(honoraria)));
    // A used item is refused and its node kept. Id 1 is the item named "Total Collection" (see the
    // rename test), which deleteItem reports as NotFound.
    EXPECT_EQ(ExpenseItemStore::deleteItem(*DataCon, q(honoraria)), DeleteOutcome::InUse);
    EXPECT_EQ(nodes(), before);
    EXPECT_EQ(ExpenseItemStore::deleteItem(*DataCon, "1"), DeleteOutcome::NotFound);

    EXPECT_FALSE(ExpenseItemStore::inUse(*DataCon, q(electricity)));
    // Electricity takes its main2_doc node with it, Security Services takes its main1_doc node,
    // and the shared sub-group above Electricity stays.
    EXPECT_EQ(ExpenseItemStore::deleteItem(*DataCon, q(electricity)), DeleteOutcome::Deleted);
    EXPECT_EQ(count("main2_doc WHERE main2_descrip = 'Electricity'"), "0");
    EXPECT_EQ(ExpenseItemStore::deleteItem(*DataCon, q(security)), DeleteOutcome::Deleted);
    EXPECT_EQ(count("main1_doc WHERE main1_desc = 'Security Services'"), "0");
    EXPECT_EQ(count("op_expenses WHERE op_expensesid IN (" + electricity + "," + security + ")"),
              "0");
    // the sub-group Electricity hung under stays
    EXPECT_EQ(count("main1_doc WHERE main1_desc = 'Utility Expenses'"), "1");
}

TEST_F(ExpenseItems, DeletingAnItemLinkedStraightToASubGroupKeepsTheSubGroup) {
    // an item that never got a node of its own, linked to a sub-group shared by others
    const std::string utilities = subGroupId("Utility Expenses");
    const std::string water = id("INSERT INTO op_expenses (descriptions, main_docid, main1_docid, "
                                 "main2_docid) VALUES ('Water', 2, " +
                                 utilities + ", 0) RETURNING op_expensesid");
    // This item's main1 is a shared sub-group and its main2 is 0, so it has no node of its own and
    // deletion must leave the sub-group.
    EXPECT_EQ(ExpenseItemStore::deleteItem(*DataCon, q(water)), DeleteOutcome::Deleted);
    EXPECT_EQ(count("main1_doc WHERE main1_docid = " + utilities), "1");
    EXPECT_EQ(count("op_expenses WHERE op_expensesid = " + water), "0");
}

TEST_F(ExpenseItems, RenameChangesItemNodeAndExpenseRowsTogether) {
    const std::string electricity = itemId("Electricity");
    const std::string security = itemId("Security Services");
    spend(electricity, "Electricity");
    spend(security, "Security Services");
    // The name is trimmed before it is stored. The item row, its node at whichever level and all
    // its op_transation rows take the new name.
    EXPECT_EQ(ExpenseItemStore::renameItem(*DataCon, q(electricity), " Power "), Outcome::Saved);
    EXPECT_EQ(ExpenseItemStore::renameItem(*DataCon, q(security), "Guards"), Outcome::Saved);
    EXPECT_EQ(db().scalar("SELECT string_agg(descriptions, ',' ORDER BY descriptions) FROM "
                          "op_expenses WHERE op_expensesid <> 1"),
              "Guards,Honoraria,Power");
    EXPECT_EQ(db().scalar("SELECT string_agg(trans_descrip, ',' ORDER BY trans_descrip) FROM "
                          "op_transation"),
              "Guards,Power");
    EXPECT_EQ(count("main2_doc WHERE main2_descrip = 'Power'"), "1");
    // The renamed main1 node keeps a status other than 1, so a rename does not turn it into an
    // offered sub-group.
    EXPECT_EQ(count("main1_doc WHERE main1_desc = 'Guards' AND status_desid <> 1"), "1");
    EXPECT_EQ(count("main1_doc WHERE main1_desc IN ('Electricity', 'Security Services')") + "/" +
                  count("main2_doc WHERE main2_descrip = 'Electricity'"),
              "0/0");
}

TEST_F(ExpenseItems, RenameIsRefusedLikeADuplicateWithinTheItemsGroup) {
    const std::string electricity = itemId("Electricity");
    const std::string security = itemId("Security Services");
    const std::string repairs = subGroupId("Repairs and Maintenance");
    // Roof sits under Repairs and Maintenance, a sub-group apart from Electricity's, so
    // Electricity may take the name "roof".
    const std::string roof =
        ExpenseItemStore::addItem(*DataCon, {"Roof", "2", q(repairs), "51"}).itemId.toStdString();
    const struct {
        std::string item;
        const char* name;
        Outcome expected;
    } cases[] = {
        {security, "ELECTRICITY", Outcome::Duplicate}, // in its main group
        {electricity, "roof", Outcome::Saved},         // another sub-group
        {roof, "Roof", Outcome::Saved},                // its own name
        {electricity, "MONTHLY", Outcome::Reserved},
        {electricity, " ", Outcome::Blank},
        {"1", "Collections", Outcome::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpenseItemStore::renameItem(*DataCon, q(c.item), c.name), c.expected);
    }
    // The saved "roof" rename is the last one applied to Electricity, and the refused cases left
    // Security Services and item 1 as they were.
    EXPECT_EQ(item(electricity).substr(0, 5), "roof ");
    EXPECT_EQ(item(security).substr(0, 18), "Security Services ");
    EXPECT_EQ(db().scalar("SELECT descriptions FROM op_expenses WHERE op_expensesid = 1"),
              "Total Collection");
}

TEST_F(ExpenseItems, TwoUsersAddingTheSameItemAtOnceGiveOneItem) {
    ExpenseItemStore::AddResult result;
    // The other session takes an advisory lock on hashtext('op_expenses') and inserts 'Fuel'.
    // addItem("fuel") then finds that row and reports Duplicate, so exactly one row is left.
    whileAnotherSessionWrites(
        "SELECT pg_advisory_xact_lock(hashtext('op_expenses'))",
        "INSERT INTO op_expenses (descriptions, main_docid) VALUES "
        "('Fuel', 2)",
        [&] {
            result = ExpenseItemStore::addItem(*DataCon, {"fuel", "2", "0", "51"});
        });
    EXPECT_EQ(result.outcome, Outcome::Duplicate);
    EXPECT_EQ(count("op_expenses WHERE descriptions ILIKE 'fuel'"), "1");
}

// Office 5 renames an item while a clerk's save of it is open on another connection, and the
// other way round: every expense row of the item ends under its new name, and the rename and a
// deletion are in the history.
TEST_F(ExpenseItems, RenamesRacingSavesKeepOneNamePerItemAndAreRecorded) {
    // History rows after this id are the ones written by this test.
    const std::string since =
        db().scalar("SELECT coalesce(max(change_historyid), 0) FROM change_history");
    const std::string electricity = itemId("Electricity");
    spend(electricity, "Electricity");
    // After one spending row in office 4 the item has 1 row in 1 month from 1 office.
    const ExpenseItemStore::StoredRows rows =
        ExpenseItemStore::storedRows(*DataCon, q(electricity));
    EXPECT_EQ(rows.rows, 1);
    EXPECT_EQ(rows.months, 1);
    EXPECT_EQ(rows.offices, 1);
    // The other session's open insert of spending for office 2 under the old name ends up renamed
    // along with the rest by the rename.
    whileAnotherSessionWrites(
        "SELECT 1",
        "INSERT INTO op_transation (trans_descrip, amounts, officeid, "
        "dates, op_expensesid) VALUES ('Electricity', 7, 2, '2024-03-01', " +
            electricity + ")",
        [&] {
            EXPECT_EQ(ExpenseItemStore::renameItem(*DataCon, q(electricity), "Power"),
                      Outcome::Saved);
        });
    // The rename is done by a plain UPDATE in the other session, while a clerk inserts under the
    // stale name "Power". All three rows still end up as "Grid Power".
    whileAnotherSessionWrites(
        "SELECT 1",
        "UPDATE op_expenses SET descriptions = 'Grid Power' WHERE op_expensesid = " + electricity,
        [&] {
            // a clerk's list still says "Power"
            db().exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, "
                      "dates, op_expensesid) VALUES ('Power', 3, 4, 41, '2024-04-01', " +
                      electricity + ")");
        });
    EXPECT_EQ(db().scalar("SELECT string_agg(DISTINCT trans_descrip, ',') || ' ' || count(*) FROM "
                          "op_transation WHERE op_expensesid = " +
                          electricity),
              "Grid Power 3");

    ASSERT_EQ(ExpenseItemStore::deleteItem(*DataCon, q(itemId("Honoraria"))),
              DeleteOutcome::Deleted);
    const auto recorded =
        db().rows("SELECT concat_ws('|', action, kind, officeid, old_name, new_name) FROM "
                  "change_history WHERE kind IN ('rename', 'deletion') AND change_historyid > " +
                  since + " ORDER BY change_historyid");
    // The UPDATE done outside the store still shows up as the second entry. The deletion has no
    // new name, and concat_ws drops that NULL, so the line ends at "Honoraria".
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0][0], "expense item|rename|5|Electricity|Power");
    EXPECT_EQ(recorded[1][0], "expense item|rename|5|Power|Grid Power");
    EXPECT_EQ(recorded[2][0], "expense item|deletion|5|Honoraria");
}

} // namespace
} // namespace expense_item_tests
