/*
 * Checks the monthly roll-up in CollectionStore and the amount rules shared by the entry windows.
 * The roll-up test seeds rows around one month and calls rollUp directly, then reads
 * op_transation. IsAmountText is checked on a table of texts, and both amount boxes are driven
 * with simulated keys to check which keys get through.
 */
#include "EncodingFixture.h"

#include "encoding/AmountKeyFilter.h"
#include "encoding/CollectionStore.h"

#include <functional>

using namespace enctest;

namespace {

class CollectionRollup : public EncodingTest {};

// Office 4's May 2024 rows are 10 + 200 + 3000 = 3210.00. Rows on April 30 or June 1, of office 2,
// or of 2023 are left out. The result is one "Total Collection" row dated the month's first day,
// under the calling user.
TEST_F(CollectionRollup, TotalIsTheOfficesCalendarMonthAndIsKeptInOneRow) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 1, 4, 41, '2024-04-30'), ('TABLES', 10, 4, 41, '2024-05-01'),"
              "('Monthly', 200, 4, 41, '2024-05-01'), ('LIGHT', 3000, 4, 41, '2024-05-31'),"
              "('LIGHT', 40000, 4, 41, '2024-06-01'), ('LIGHT', 500000, 2, 21, '2024-05-15'),"
              "('LIGHT', 6000000, 4, 41, '2023-05-15')");
    CollectionStore::rollUp(*DataCon, "4", "2024-05-01", Clerk4);
    EXPECT_EQ(db().rows("SELECT trans_descrip, amounts::text, officeid::text, end_userid::text, "
                        "dates::text, op_expensesid::text FROM op_transation"),
              (pgtest::Rows{{"Total Collection", "3210.00", "4", "41", "2024-05-01", "1"}}));
    // Its id is kept to show that later roll-ups rewrite this row rather than add one.
    const std::string id = db().scalar("SELECT op_transationid::text FROM op_transation");

    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 0.05, 4, 41, '2024-05-20')");
    // A second roll-up by another clerk gives 3210.05 in the same row, now under user 21.
    CollectionStore::rollUp(*DataCon, "4", "2024-05-01", Clerk2);
    EXPECT_EQ(db().rows("SELECT op_transationid::text, amounts::text, end_userid::text FROM "
                        "op_transation"),
              (pgtest::Rows{{id, "3210.05", "21"}}));

    db().exec("DELETE FROM op_collection WHERE officeid = 4 AND dates BETWEEN '2024-05-01' AND "
              "'2024-05-31'");
    CollectionStore::rollUp(*DataCon, "4", "2024-05-01", Clerk4);
    // With every May row of the office removed, the total row stays and reads 0.00 rather than
    // being dropped.
    EXPECT_EQ(total("4", "2024-05-01"), "0.00");
}

// Plain digits with at most one point, which may lead or trail, are amounts; signs, separators,
// spaces, exponents and non-ASCII digits are not. At most two decimals and sixteen significant
// digits before the point are allowed, and leading zeros don't count against that limit.
TEST(AmountText, OnlyPlainDecimalNumbersAreAmounts) {
    struct Case {
        const char* text;
        bool amount;
    };
    for (const Case& c :
         {Case{"1500", true}, Case{"1500.50", true}, Case{".5", true}, Case{"1.", true},
          Case{"", false}, Case{".", false}, Case{"1.2.3", false}, Case{"-5", false},
          Case{"1,500", false}, Case{" 5", false}, Case{"1e3", false}, Case{"٣", false},
          // the column holds two decimals and sixteen digits before the point
          Case{"1.239", false}, Case{"9999999999999999.99", true}, Case{"10000000000000000", false},
          Case{"0000000000000000001.5", true}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsAmountText(QString::fromUtf8(c.text)), c.amount);
    }
}

// Both amount boxes keep to digits and one point, whatever is typed.
TEST(AmountKeys, OnlyDigitsOnePointAndBackspaceGetThrough) {
    struct Case {
        const char* name;
        QString keys;
        const char* left;
    };
    const Case cases[] = {
        {"digits", "1234567890", "1234567890"},
        {"letters", "1a2Bz", "12"},
        {"minus", "-50", "50"},
        {"comma", "1,500", "1500"},
        {"second point", "1.2.3", "1.23"},
        {"third decimal", "1.239", "1.23"},
        {"blank and signs", "1 +2*", "12"},
        {"backspace", "12\b3", "13"},
        {"point after backspace", "1.\b.5", "1.5"},
    };
    // Both windows are built directly, and the same keys are checked in each one's amount box.
    TDaily_opForms daily(*DataCon);
    TMonthlyColl_forms monthly(*DataCon, nullptr);
    for (QLineEdit* box : {daily.sEdit1, monthly.sEdit1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(box->window()->objectName().toStdString() + ": " + c.name);
            box->clear();
            // A backspace in the key string is typed as the Backspace key, so "12\b3" leaves "13".
            QTest::keyClicks(box, c.keys);
            EXPECT_EQ(box->text(), c.left);
        }
        // Paste of what is not an amount changes nothing.
        QApplication::clipboard()->setText("abc");
        box->clear();
        // A pasted text that is not an amount is dropped whole, so the empty box stays empty.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), "");
    }
}

// The usual editing keys work in both amount boxes; only what would spoil the amount is dropped.
TEST(AmountKeys, EditingKeysKeepTheirMeaning) {
    struct Case {
        const char* name;
        const char* start;
        std::function<void(QLineEdit*)> keys;
        const char* left;
        const char* clipboard; // expected afterwards; nullptr: not checked
    };
    auto ctrl = [](Qt::Key k) {
        return [k](QLineEdit* b) { QTest::keyClick(b, k, Qt::ControlModifier); };
    };
    const Case cases[] = {
        {"select all, then type over", "1500.50",
         [](QLineEdit* b) {
             QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(b, "1800");
         },
         "1800", nullptr},
        {"copy", "1500.50",
         [](QLineEdit* b) {
             QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(b, Qt::Key_C, Qt::ControlModifier);
         },
         "1500.50", "1500.50"},
        {"cut", "250",
         [](QLineEdit* b) {
             QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(b, Qt::Key_X, Qt::ControlModifier);
         },
         "", "250"},
        {"paste of an amount", "", ctrl(Qt::Key_V), "250.75", nullptr},
        {"Home, then a digit in front", "500",
         [](QLineEdit* b) {
             QTest::keyClick(b, Qt::Key_Home);
             QTest::keyClicks(b, "1");
         },
         "1500", nullptr},
        {"Delete and arrows", "1234",
         [](QLineEdit* b) {
             QTest::keyClick(b, Qt::Key_Home);
             QTest::keyClick(b, Qt::Key_Right);
             QTest::keyClick(b, Qt::Key_Delete);
             QTest::keyClick(b, Qt::Key_End);
             QTest::keyClicks(b, "9");
         },
         "1349", nullptr},
        {"a point where it would give three decimals", "1234",
         [](QLineEdit* b) {
             QTest::keyClick(b, Qt::Key_Home);
             QTest::keyClick(b, Qt::Key_Right);
             QTest::keyClicks(b, ".");
         },
         "1234", nullptr},
    };
    TDaily_opForms daily(*DataCon);
    TMonthlyColl_forms monthly(*DataCon, nullptr);
    for (QLineEdit* box : {daily.sEdit1, monthly.sEdit1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(box->window()->objectName().toStdString() + ": " + c.name);
            // The clipboard is reset before each case so the paste case has known contents and the
            // copy and cut cases start from the same state.
            QApplication::clipboard()->setText("250.75");
            box->setText(QString::fromLatin1(c.start));
            box->setFocus();
            c.keys(box);
            EXPECT_EQ(box->text(), c.left);
            if (c.clipboard) {
                EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
            }
        }
    }
}

} // namespace
