/*
 * Checks the expenses_office view, which the transaction frame reads as a year table: one row per
 * office and expense description, with the twelve month columns summed from op_transation for the
 * server's current year only. SetUp reads that year from the server, and month() builds
 * first-of-month dates relative to it, so each test can place amounts inside or outside the year.
 * Rows are added through the addItem and spend helpers of RollbackTest.
 */
#include "RollbackTest.h"

#include <string>

namespace vdtest {
namespace {

// The transaction frame's year table, as the program reads it.
const char* const kExpTranlist = "SELECT * from expenses_office WHERE officeid = $1";

class ExpensesOffice : public RollbackTest {
protected:
    void SetUp() override {
        RollbackTest::SetUp();
        // The year comes from the server's now(), so the dates built by month() agree with the
        // server's clock rather than the client's.
        year_ = std::stoi(db().scalar("SELECT EXTRACT(year FROM now())::integer::text"));
    }

    // First day of a month of the server's current year, shifted by whole years.
    std::string month(int m, int yearsFromNow = 0) const {
        // With year_ 2025: month(3) gives "2025-03-01", and month(12, -1) gives "2024-12-01".
        return std::to_string(year_ + yearsFromNow) + (m < 10 ? "-0" : "-") + std::to_string(m) +
               "-01";
    }

    int year_ = 0;
};

TEST_F(ExpensesOffice, SumsTheCurrentYearOnly) {
    // two items of one name share the description's row
    const std::string power = addItem("Electricity");
    const std::string power2 = addItem("Electricity");
    const std::string honoraria = addItem("Honoraria");
    spend(2, power, "Electricity", "100.00", month(1));
    spend(2, power2, "Electricity", "0.50", month(1));
    spend(2, power, "Electricity", "50.00", month(12));
    spend(2, power, "Electricity", "999.00", month(12, -1));
    spend(2, power, "Electricity", "888.00", month(1, +1));
    spend(2, honoraria, "Honoraria", "300.00", month(6, -1));

    // JAN is 100.00 + 0.50 = 100.50 from the two items. DEC is 50.00 only, because last year's
    // 999.00 and next year's 888.00 fall outside the year. Honoraria has only a last-year amount,
    // so it gets no row.
    EXPECT_EQ(db().rows(kExpTranlist, {"2"}), (Rows{{"2", "Electricity", "100.50", "", "", "", "",
                                                     "", "", "", "", "", "", "50.00"}}));
}

TEST_F(ExpensesOffice, TotalCollectionComesFirstThenDescriptionsInOrder) {
    const std::string water = addItem("Water Consumption");
    const std::string ads = addItem("Advertising");
    spend(2, water, "Water Consumption", "30.00", month(3));
    spend(2, "1", "Total Collection", "5000.00", month(3));
    spend(2, ads, "Advertising", "20.00", month(3));
    spend(3, ads, "Advertising", "70.00", month(3));

    Rows descriptions;
    // Keeps the office, the description and column 4, which is MAR after officeid, trans_descrip,
    // JAN and FEB. Office 3's 70.00 must not appear in office 2's rows.
    for (const auto& row : db().rows(kExpTranlist, {"2"}))
        descriptions.push_back({row.at(0), row.at(1), row.at(4)});
    EXPECT_EQ(descriptions, (Rows{{"2", "Total Collection", "5000.00"},
                                  {"2", "Advertising", "20.00"},
                                  {"2", "Water Consumption", "30.00"}}));
}

TEST_F(ExpensesOffice, ColumnsAreTheYearTableFieldsInOrder) {
    Rows expected{{"officeid", "integer"}, {"trans_descrip", "text"}};
    for (const char* m :
         {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"})
        expected.push_back({m, "numeric"});

    // columnsOf yields name and type pairs in column order, so both the order and the numeric type
    // of each month are checked.
    EXPECT_EQ(columnsOf("expenses_office"), expected);
}

} // namespace
} // namespace vdtest
