/*
 * Checks opview_office, the year table that the collections frame reads: one row per office and
 * year with a column for each month, a total and the officeid. Rows are written with
 * RollbackTest's collect helper inside a transaction that is rolled back after each test, and each
 * result is compared with rows built by yearRow.
 */
#include "RollbackTest.h"

#include <map>

namespace vdtest {
namespace {

// The collections frame's year table, as the program reads it.
const char* const kCollectionsOffice = "SELECT * from opview_office WHERE officeid = $1";

// A year table row: YEAR, JAN..DEC, TOTAL, officeid; a month without rows reads as "" (NULL).
std::vector<std::string> yearRow(const std::string& year, const std::map<int, std::string>& months,
                                 const std::string& total, const std::string& office) {
    // Builds a row in the view's column order: year, twelve months looked up in the map by number
    // 1 to 12, then total and officeid.
    std::vector<std::string> row{year};
    for (int m = 1; m <= 12; ++m) {
        const auto it = months.find(m);
        row.push_back(it == months.end() ? "" : it->second);
    }
    row.push_back(total);
    row.push_back(office);
    return row;
}

class OpviewOffice : public RollbackTest {};

// March sums 100.25 + 200.00 + 50.50 + 1000.00 = 1350.75. With the leap day's 0.25 and April's
// 7.00 the total is 1358.00, and office 3's 999.00 is left out.
TEST_F(OpviewOffice, MonthSumsDailyAndMonthlyRowsOfTheOfficeOnly) {
    collect(2, "Stall Rentals", "100.25", "2024-03-05");
    collect(2, "Parking", "200.00", "2024-03-05");
    collect(2, "Entrance Fees", "50.50", "2024-03-31");
    collect(2, "Monthly", "1000.00", "2024-03-01");
    collect(2, "Stall Rentals", "7.00", "2024-04-01");
    collect(2, "Stall Rentals", "0.25", "2024-02-29");
    collect(3, "Slaughter Fees", "999.00", "2024-03-05");

    EXPECT_EQ(db().rows(kCollectionsOffice, {"2"}),
              (Rows{yearRow("2024", {{2, "0.25"}, {3, "1350.75"}, {4, "7.00"}}, "1358.00", "2")}));
}

// Both 2023-12-31 and 2023-12-01 fall in December 2023: 10.00 + 5.00 = 15.00.
TEST_F(OpviewOffice, DecemberThirtyFirstAndJanuaryFirstFallInTheirOwnYears) {
    // inserted newest first: the rows must still come in year order
    collect(2, "Stall Rentals", "20.00", "2024-01-01");
    collect(2, "Stall Rentals", "10.00", "2023-12-31");
    collect(2, "Monthly", "5.00", "2023-12-01");

    EXPECT_EQ(db().rows(kCollectionsOffice, {"2"}),
              (Rows{yearRow("2023", {{12, "15.00"}}, "15.00", "2"),
                    yearRow("2024", {{1, "20.00"}}, "20.00", "2")}));
}

TEST_F(OpviewOffice, OfficeWithoutCollectionsHasNoRow) {
    collect(2, "Stall Rentals", "20.00", "2024-01-01");

    // Office 6 has no rows, so it gets no row at all rather than a row of empty months.
    EXPECT_TRUE(db().rows(kCollectionsOffice, {"6"}).empty());
}

TEST_F(OpviewOffice, ColumnsAreTheYearTableFieldsInOrder) {
    Rows expected{{"YEAR", "double precision"}};
    for (const char* m :
         {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"})
        expected.push_back({m, "numeric"});
    expected.push_back({"TOTAL", "numeric"});
    expected.push_back({"officeid", "integer"});

    EXPECT_EQ(columnsOf("opview_office"), expected);
}

} // namespace
} // namespace vdtest
