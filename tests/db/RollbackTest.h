#pragma once

#include "support/PgTestEnv.h"

#include <string>
#include <vector>

namespace vdtest {

using pgtest::Rows;

// Each test of a group runs inside one transaction that is rolled back after it, so the tests
// of a group share the group's database without seeing each other's rows. now() is the
// transaction's start, the same for every statement of a test.
class RollbackTest : public pgtest::DbTest {
protected:
    void SetUp() override { db().exec("BEGIN"); }
    void TearDown() override { db().exec("ROLLBACK"); }

    // One op_collection row, as the entry windows write it.
    static void collect(int office, const std::string& descrip, const std::string& amount,
                        const std::string& day) {
        db().rows("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates, date_encode) "
                  "VALUES ($1, $2, $3, $4, now())",
                  {descrip, amount, std::to_string(office), day});
    }

    // A new expense item; returns its op_expensesid.
    static std::string addItem(const std::string& descrip) {
        return db().scalar("INSERT INTO op_expenses (descriptions, main_docid) VALUES ($1, 2) "
                           "RETURNING op_expensesid",
                           {descrip});
    }

    // One op_transation row for an item (op_expensesid 1 with "Total Collection" for the
    // roll-up row), dated on the first of a month.
    static void spend(int office, const std::string& itemId, const std::string& descrip,
                      const std::string& amount, const std::string& month) {
        db().rows("INSERT INTO op_transation (trans_descrip, amounts, officeid, dates, "
                  "date_encode, op_expensesid) VALUES ($1, $2, $3, $4, now(), $5)",
                  {descrip, amount, std::to_string(office), month, itemId});
    }

    // Name and data type of each column of a table or view, in column order.
    static Rows columnsOf(const std::string& relation) {
        return db().rows(
            "SELECT column_name::text, data_type::text FROM information_schema.columns "
            "WHERE table_schema = 'public' AND table_name = $1 "
            "ORDER BY ordinal_position",
            {relation});
    }
};

} // namespace vdtest
