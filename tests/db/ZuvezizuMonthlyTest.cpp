#include "RollbackTest.h"

namespace vdtest {
namespace {

// The monthly income report's dataset, as the report frame runs it for a day of the month.
const char* const kZuvezizuMonthly =
    "SELECT * from zuvezizu_monthly WHERE EXTRACT(year from dates) = EXTRACT(year from "
    "$1::date) and EXTRACT(month from $1::date) = EXTRACT(month from dates)";

class ZuvezizuMonthly : public RollbackTest {
protected:
    void SetUp() override {
        RollbackTest::SetUp();
        // March 2024 of the public market, with the report's categories in mixed letter case
        collect(4, "TABLES", "100.00", "2024-03-01");
        collect(4, "tables", "1.00", "2024-03-01");
        collect(4, "Ent. Vegetables", "20.00", "2024-03-01");
        collect(4, "Light", "3.00", "2024-03-01");
        collect(4, "c.r", "4.00", "2024-03-01");
        collect(4, "WATER", "5.00", "2024-03-01");
        collect(4, "Fish Stalls", "6.00", "2024-03-01");
        collect(4, "Monthly", "1000.00", "2024-03-01");
        collect(4, "LIGHT", "7.50", "2024-03-31");
        // other offices, and the days either side of the month
        collect(2, "TABLES", "500.00", "2024-03-01");
        collect(3, "LIGHT", "500.00", "2024-03-31");
        collect(4, "TABLES", "1.00", "2024-02-29");
        collect(4, "TABLES", "2.00", "2024-04-01");
        collect(4, "TABLES", "3.00", "2023-03-15");
        // a month that has only its single "Monthly" amount
        collect(4, "Monthly", "900.00", "2024-05-01");
    }
};

TEST_F(ZuvezizuMonthly, MonthStatementListsThePublicMarketsDaysByCategory) {
    // dates, dates_day, TABLES, ENT. VEGETABLES, LIGHT, C.R, OTHERS / WATER, TOTAL;
    // a category without rows that day reads 0
    EXPECT_EQ(db().rows(kZuvezizuMonthly, {"2024-03-15"}),
              (Rows{{"2024-03-01", "1", "101.00", "20.00", "3.00", "4.00", "11.00", "139.00"},
                    {"2024-03-31", "31", "0", "0", "7.50", "0", "0", "7.50"}}));
}

TEST_F(ZuvezizuMonthly, MonthWithOnlyAMonthlyAmountHasNoDays) {
    EXPECT_TRUE(db().rows(kZuvezizuMonthly, {"2024-05-01"}).empty());
}

TEST_F(ZuvezizuMonthly, StatementTakesAnyDayOfTheMonth) {
    for (const char* day : {"2024-04-01", "2024-04-30"}) {
        SCOPED_TRACE(day);
        const Rows rows = db().rows(kZuvezizuMonthly, {day});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "2024-04-01");
        EXPECT_EQ(rows[0][7], "2.00");
    }
}

TEST_F(ZuvezizuMonthly, ColumnsAreTheReportFieldsInOrder) {
    EXPECT_EQ(columnsOf("zuvezizu_monthly"), (Rows{{"dates", "date"},
                                                   {"dates_day", "text"},
                                                   {"TABLES", "numeric"},
                                                   {"ENT. VEGETABLES", "numeric"},
                                                   {"LIGHT", "numeric"},
                                                   {"C.R", "numeric"},
                                                   {"OTHERS / WATER", "numeric"},
                                                   {"TOTAL", "numeric"}}));
}

} // namespace
} // namespace vdtest
