/*
 * Checks the fixed rows and constraints of the schema that the program's statements depend on.
 * These are offices 4 and 5, main groups 1 to 3, item 1 as Total Collection, sub-groups under
 * every main group, and key sequences that start past the fixed rows. The tests also cover sign-up
 * defaults, the 80-character category name, and the unique indexes for one Total Collection row
 * and one row per item for each office and month. Failing inserts are detected by catching
 * std::runtime_error and matching part of the server's message.
 */
#include "Outcome.h"
#include "RollbackTest.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace vdtest {
namespace {

using ::testing::HasSubstr;

class FixedRows : public RollbackTest {};

TEST_F(FixedRows, OfficesMainGroupsAndTheTotalCollectionItemExist) {
    EXPECT_EQ(db().rows("SELECT officeid FROM offices WHERE officeid IN (4, 5) ORDER BY 1"),
              (Rows{{"4"}, {"5"}}));
    EXPECT_EQ(db().rows("SELECT main_docid FROM main_doc ORDER BY 1"), (Rows{{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(db().rows("SELECT descriptions, main1_docid, main2_docid FROM op_expenses "
                        "WHERE op_expensesid = 1"),
              (Rows{{"Total Collection", "0", "0"}}));
}

TEST_F(FixedRows, EveryMainGroupOffersSubGroups) {
    // the Expenses window's Sub box for each main group
    for (const auto& group : db().rows("SELECT main_descrip FROM main_doc")) {
        // Names the group in any failure reported inside this loop iteration.
        SCOPED_TRACE(group[0]);
        // The group's own description is the ilike pattern, and status_desid = 1 marks a
        // sub-group.
        EXPECT_FALSE(db().rows("Select main1_desc from main1_doc inner join main_doc on "
                               "main1_doc.main_docid = main_doc.main_docid where main_descrip "
                               "ilike $1 and main1_doc.status_desid = 1",
                               {group[0]})
                         .empty());
    }
}

TEST_F(FixedRows, ItemNodeTakesADefaultStatusThatIsNoSubGroup) {
    // the Expenses window's insert for an item without a sub-group sets no status
    const std::string id =
        db().scalar("Insert into main1_doc(main1_desc,main_docid) values('Janitorial Services',2) "
                    "RETURNING main1_docid");
    const std::string status =
        db().scalar("SELECT coalesce(status_desid::text, 'NULL') FROM main1_doc "
                    "WHERE main1_docid = $1",
                    {id});
    // Status 1 would make the new node show up as a sub-group in the Sub box.
    EXPECT_NE(status, "1");
    EXPECT_NE(status, "NULL"); // the classification report orders by it
}

TEST_F(FixedRows, KeysGeneratedAfterTheFixedRowsDoNotCollide) {
    // the program never supplies a key; a sequence left behind a fixed row fails these inserts
    const std::string item =
        db().scalar("Insert into op_expenses(descriptions,end_userid,main_docid,main1_docid,"
                    "main2_docid) values('Electricity',NULL,2,0,0) RETURNING op_expensesid");
    // Key 1 is the fixed Total Collection item, so a fresh key must be above it.
    EXPECT_GT(std::stoi(item), 1);
    const std::string node = db().scalar(
        "Insert into main1_doc(main1_desc,main_docid) values('Honoraria',1) RETURNING main1_docid");
    // A colliding key would make the insert fail on the primary key; one row confirms a new,
    // distinct node.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM main1_doc WHERE main1_docid = $1", {node}), "1");
}

TEST_F(FixedRows, SignUpLeavesAccountTypeAndSessionEmpty) {
    db().rows("SELECT vestrel_sign_up($1, $2, $3, $4, 2, $5)",
              {"Ana", "Reyes", "ana@example.org", "", verifierOf(db().conn(), "secret")});
    // The account's recorded role name must equal what vestrel_login_role derives from its login,
    // and a new account starts as pending.
    EXPECT_EQ(db().rows("SELECT end_type IS NULL, status_up IS NULL, pid IS NULL, account_state, "
                        "rolname = vestrel_login_role(usernames) FROM end_user "
                        "WHERE usernames = 'ana@example.org'"),
              (Rows{{"t", "t", "t", "pending", "t"}}));
}

TEST_F(FixedRows, CategoryNameHoldsAtMostEightyCharacters) {
    const char* const insert =
        "INSERT INTO op_category (descriptions, officeid) VALUES ($1, 2) RETURNING descriptions";
    const std::string eighty(80, 'x');
    // Eighty characters are stored and returned unchanged.
    EXPECT_EQ(db().scalar(insert, {eighty}), eighty);
    try {
        db().rows(insert, {std::string(81, 'x')});
        ADD_FAILURE() << "an 81-character name was stored";
    } catch (const std::runtime_error& e) {
        // PostgreSQL reports a character-length overflow with a message containing "value too
        // long".
        EXPECT_THAT(e.what(), HasSubstr("value too long"));
    }
}

TEST_F(FixedRows, TotalCollectionIsUniquePerOfficeAndMonth) {
    // Another office in the same month, and the same office in another month, are both allowed.
    // Only the fourth row below repeats office 2, March 2024.
    spend(2, "1", "Total Collection", "100.00", "2024-03-01");
    spend(3, "1", "Total Collection", "200.00", "2024-03-01");
    spend(2, "1", "Total Collection", "300.00", "2024-04-01");

    try {
        spend(2, "1", "Total Collection", "400.00", "2024-03-01");
        ADD_FAILURE() << "a second Total Collection row for office 2, March 2024 was stored";
    } catch (const std::runtime_error& e) {
        // The message names the violated index, so the test confirms which rule rejected the row.
        EXPECT_THAT(e.what(), HasSubstr("op_transation_total_collection"));
    }
}

// Same pattern as Total Collection, but the key includes the item, so different items may share an
// office and month.
TEST_F(FixedRows, AnExpenseItemHasOneRowPerOfficeAndMonth) {
    const std::string power = addItem("Electricity");
    spend(2, power, "Electricity", "10.00", "2024-03-01");
    spend(3, power, "Electricity", "10.00", "2024-03-01");
    spend(2, power, "Electricity", "10.00", "2024-04-01");
    try {
        spend(2, power, "Electricity", "20.00", "2024-03-01");
        ADD_FAILURE() << "a second Electricity row for office 2, March 2024 was stored";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("op_transation_item_month"));
    }
}

} // namespace
} // namespace vdtest
