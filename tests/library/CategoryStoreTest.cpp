#include "LibraryFixture.h"

#include "library/CategoryStore.h"

#include "data/DbError.h"

// A namespace of its own: the outcome names are those of the other store's tests.
namespace category_tests {
using namespace libtest;
using CategoryStore::DeleteOutcome;
using CategoryStore::Outcome;

namespace {

class Categories : public LibraryTest {
protected:
    static std::string names(const std::string& office) {
        std::string out;
        for (const auto& r : db().rows("SELECT descriptions || '/' || coalesce(end_userid::text, "
                                       "'') FROM op_category WHERE officeid = $1 ORDER BY 1",
                                       {office}))
            out += r[0] + ";";
        return out;
    }
    static void collect(const std::string& name, const std::string& office,
                        const std::string& day) {
        db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
                  "VALUES ('" +
                  name + "', 10, " + office + ", 41, '" + day + "')");
    }
};

TEST_F(Categories, TheListHoldsTheOfficesCategoriesOnly) {
    CategoryStore::openList(*DataCon, "4");
    QStringList listed;
    for (int r = 0; r < DataCon->Category_list->rowCount(); ++r)
        listed << DataCon->Category_list->textAt(r, "descriptions");
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Rentals", "TABLES"}));
}

TEST_F(Categories, AddStoresTheTrimmedNameForTheOfficeAndUser) {
    const auto result = CategoryStore::add(*DataCon, "  Stalls  ", "4", "41");
    EXPECT_EQ(result.outcome, Outcome::Saved);
    EXPECT_EQ(result.categoryId.toStdString(), categoryId("Stalls"));
    EXPECT_EQ(names("4"), "Rentals/41;Stalls/41;TABLES/41;");
}

// Office 4 holds "TABLES" and "Rentals"; office 2 holds "Parking".
TEST_F(Categories, AddRefusesBlankReservedAndDuplicateNamesButTakesWildcardsLiterally) {
    const struct {
        const char* name;
        Outcome expected;
    } cases[] = {
        {"tables", Outcome::Duplicate},  {" Tables ", Outcome::Duplicate},
        {"   ", Outcome::Blank},         {"Monthly", Outcome::Reserved},
        {" MONTHLY", Outcome::Reserved}, {"total collection", Outcome::Reserved},
        {"R%", Outcome::Saved},      // would match "Rentals" as a pattern
        {"T_BLES", Outcome::Saved},  // would match "TABLES" as a pattern
        {"Parking", Outcome::Saved}, // office 2's name is free in office 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = count("op_category");
        const auto result = CategoryStore::add(*DataCon, c.name, "4", "41");
        EXPECT_EQ(result.outcome, c.expected);
        EXPECT_EQ(std::stoi(count("op_category")) - std::stoi(before),
                  c.expected == Outcome::Saved ? 1 : 0);
    }
    EXPECT_EQ(names("2"), "Parking/21;");
}

TEST_F(Categories, RenameChecksOtherCategoriesOfTheOfficeOnly) {
    const QString tables = QString::fromStdString(categoryId("TABLES"));
    EXPECT_EQ(CategoryStore::rename(*DataCon, tables, "rentals", "4").outcome, Outcome::Duplicate);
    EXPECT_EQ(CategoryStore::rename(*DataCon, tables, "Total Collection", "4").outcome,
              Outcome::Reserved);
    EXPECT_EQ(CategoryStore::rename(*DataCon, tables, "  ", "4").outcome, Outcome::Blank);
    // another office's category cannot be renamed from here
    EXPECT_EQ(CategoryStore::rename(*DataCon, QString::fromStdString(categoryId("Parking", "2")),
                                    "Lot", "4")
                  .outcome,
              Outcome::NotFound);
    EXPECT_EQ(names("4"), "Rentals/41;TABLES/41;");
    // its own name in other letter case, and another office's name, are free
    EXPECT_EQ(CategoryStore::rename(*DataCon, tables, " Tables ", "4").outcome, Outcome::Saved);
    EXPECT_EQ(CategoryStore::rename(*DataCon, QString::fromStdString(categoryId("Rentals")),
                                    "Parking", "4")
                  .outcome,
              Outcome::Saved);
    EXPECT_EQ(names("4"), "Parking/41;Tables/41;");
}

TEST_F(Categories, RenameCarriesTheOfficesCollectionRowsAlong) {
    collect("TABLES", "4", "2024-03-04");
    collect("TABLES", "4", "2024-03-05");
    collect("Rentals", "4", "2024-03-05");
    collect("TABLES", "2", "2024-03-05"); // another office's rows of the same name
    EXPECT_EQ(CategoryStore::rename(*DataCon, QString::fromStdString(categoryId("TABLES")),
                                    "Market Tables", "4")
                  .outcome,
              Outcome::Saved);
    const auto rows = db().rows("SELECT officeid || ' ' || coll_descrip || ' ' || count(*) FROM "
                                "op_collection GROUP BY officeid, coll_descrip ORDER BY 1");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "2 TABLES 1");
    EXPECT_EQ(rows[1][0], "4 Market Tables 2");
    EXPECT_EQ(rows[2][0], "4 Rentals 1");
}

TEST_F(Categories, ARenameThatFailsLeavesNameAndRowsAsTheyWere) {
    collect("TABLES", "4", "2024-03-04");
    db().admin().exec(
        "CREATE OR REPLACE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'write refused'; END $$;"
        "CREATE TRIGGER refuse_write BEFORE UPDATE ON op_collection FOR EACH ROW EXECUTE "
        "FUNCTION refuse_write();");
    EXPECT_THROW(CategoryStore::rename(*DataCon, QString::fromStdString(categoryId("TABLES")),
                                       "Stalls", "4"),
                 std::exception);
    EXPECT_EQ(names("4"), "Rentals/41;TABLES/41;");
    EXPECT_EQ(count("op_collection WHERE coll_descrip = 'TABLES'"), "1");
}

TEST_F(Categories, DeleteOnlyWithoutCollectionRows) {
    const QString tables = QString::fromStdString(categoryId("TABLES"));
    const QString rentals = QString::fromStdString(categoryId("Rentals"));
    collect("TABLES", "4", "2024-03-04");
    collect("Rentals", "2", "2024-03-04"); // another office's rows do not count
    EXPECT_TRUE(CategoryStore::hasCollections(*DataCon, tables, "4"));
    EXPECT_FALSE(CategoryStore::hasCollections(*DataCon, rentals, "4"));
    EXPECT_EQ(CategoryStore::remove(*DataCon, tables, "4"), DeleteOutcome::HasCollections);
    EXPECT_EQ(
        CategoryStore::remove(*DataCon, QString::fromStdString(categoryId("Parking", "2")), "4"),
        DeleteOutcome::NotFound);
    EXPECT_EQ(CategoryStore::remove(*DataCon, rentals, "4"), DeleteOutcome::Deleted);
    EXPECT_EQ(names("4"), "TABLES/41;");
    EXPECT_EQ(names("2"), "Parking/21;");
}

TEST_F(Categories, TwoClerksAddingTheSameNameAtOnceGiveOneCategory) {
    CategoryStore::Result result;
    whileAnotherSessionWrites(
        "SELECT pg_advisory_xact_lock(hashtext('op_category'), 4)",
        "INSERT INTO op_category (descriptions, officeid, end_userid) VALUES ('Stalls', 4, 41)",
        [&] { result = CategoryStore::add(*DataCon, "STALLS", "4", "41"); });
    EXPECT_EQ(result.outcome, Outcome::Duplicate);
    EXPECT_EQ(count("op_category WHERE descriptions ILIKE 'stalls'"), "1");
}

TEST_F(Categories, RenameAndDeletionAreRecordedInAHistoryClerksCannotWrite) {
    const std::string since =
        db().scalar("SELECT coalesce(max(change_historyid), 0) FROM change_history");
    collect("TABLES", "4", "2024-03-04");
    collect("TABLES", "4", "2024-03-05");
    collect("TABLES", "4", "2024-04-01");
    const QString tables = QString::fromStdString(categoryId("TABLES"));
    const CategoryStore::StoredRows rows = CategoryStore::storedRows(*DataCon, tables, "4");
    EXPECT_EQ(rows.rows, 3);
    EXPECT_EQ(rows.months, 2);
    EXPECT_EQ(CategoryStore::check(*DataCon, "rentals", "4", tables), Outcome::Duplicate);
    EXPECT_EQ(CategoryStore::check(*DataCon, "Stalls", "4", tables), Outcome::Saved);

    ASSERT_EQ(CategoryStore::rename(*DataCon, tables, "Market Tables", "4").outcome,
              Outcome::Saved);
    ASSERT_EQ(CategoryStore::remove(*DataCon, QString::fromStdString(categoryId("Rentals")), "4"),
              DeleteOutcome::Deleted);
    const auto recorded =
        db().rows("SELECT concat_ws('|', action, kind, officeid, old_name, new_name, end_userid, "
                  "library_id = " +
                  tables.toStdString() +
                  ", dates = current_date) FROM change_history "
                  "WHERE kind IN ('rename', 'deletion') AND change_historyid > " +
                  since + " ORDER BY change_historyid");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0][0], "category|rename|4|TABLES|Market Tables|41|t|t");
    EXPECT_EQ(recorded[1][0], "category|deletion|4|Rentals|41|f|t");

    // the account reads its office's history but writes none of it
    try {
        DataCon->UniConnection1().exec(
            QStringLiteral("INSERT INTO change_history (action, kind, officeid, dates, old_name, "
                           "new_name) VALUES ('category', 'rename', 4, current_date, 'A', 'B')"));
        ADD_FAILURE() << "a clerk wrote the change history";
    } catch (const DbError& e) {
        EXPECT_EQ(e.sqlState(), "42501");
    }
}

// A clerk's save of the old name while the rename is under way on another connection, and the
// rename while a save is under way: either way no row is left under a name the list no longer
// has. A save of a category deleted meanwhile is refused.
TEST_F(Categories, SavesRacingARenameOrADeletionNeverLeaveRowsUnderAGoneName) {
    const std::string tables = categoryId("TABLES");
    const std::string save = "INSERT INTO op_collection (coll_descrip, amounts, officeid, "
                             "end_userid, dates) VALUES ('TABLES', 10, 4, 41, '2024-03-0";
    // the rename is open when the clerk saves: the save waits and lands under the new name
    whileAnotherSessionWrites(
        "SELECT 1",
        "UPDATE op_category SET descriptions = 'Market Tables' WHERE "
        "op_categoryid = " +
            tables,
        [&] { DataCon->UniConnection1().exec(QString::fromStdString(save + "4')")); });
    EXPECT_EQ(count("op_collection WHERE coll_descrip = 'Market Tables'"), "1");
    // a save of the old name after the rename (a list loaded before it) lands there too
    DataCon->UniConnection1().exec(QString::fromStdString(save + "5')"));
    EXPECT_EQ(count("op_collection WHERE coll_descrip = 'Market Tables'"), "2");

    // another clerk's save is open when the rename runs: the rename waits and takes it along
    whileAnotherSessionWrites(
        "SELECT 1",
        "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
        "VALUES ('Market Tables', 5, 4, '2024-03-06')",
        [&] {
            EXPECT_EQ(CategoryStore::rename(*DataCon, QString::fromStdString(tables), "Stalls", "4")
                          .outcome,
                      Outcome::Saved);
        });
    EXPECT_EQ(count("op_collection WHERE officeid = 4 AND coll_descrip <> 'Stalls'"), "0");
    EXPECT_EQ(count("op_collection WHERE coll_descrip = 'Stalls'"), "3");

    // the deletion is open when the clerk saves: the save is refused once it has landed
    const std::string rentals = categoryId("Rentals");
    std::string refusal = "saved";
    std::vector<NotifierMessage> told;
    whileAnotherSessionWrites(
        "SELECT 1", "DELETE FROM op_category WHERE op_categoryid = " + rentals, [&] {
            try {
                DataCon->UniConnection1().exec(
                    QStringLiteral("INSERT INTO op_collection (coll_descrip, amounts, officeid, "
                                   "end_userid, dates) VALUES ('Rentals', 10, 4, 41, "
                                   "'2024-03-07')"));
            } catch (const DbError& e) {
                refusal = e.sqlState();
                NotifierCapture shown;
                ApplicationErrorReport(e);
                told = shown.messages();
            }
        });
    EXPECT_EQ(refusal, "VD002");
    // the clerk is told in plain words, without the server's text
    EXPECT_EQ(told, (std::vector<NotifierMessage>{{CategoryGoneText, "", MessageIcon::Warning}}));
    EXPECT_EQ(count("op_collection WHERE coll_descrip = 'Rentals'"), "0");
}

} // namespace
} // namespace category_tests
