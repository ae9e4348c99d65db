#include "ExpenseFixture.h"

#include "encoding/ExpenseStore.h"

#include <QElapsedTimer>
#include <QThread>

#include <future>

using namespace enctest;

namespace {

class ExpenseEntry : public ExpenseTest {
protected:
    void SetUp() override {
        ExpenseTest::SetUp();
        frame = openTransactionFrame();
        loadMonth(*frame, QStringLiteral("MAR"));
    }
    void TearDown() override {
        frame.reset();
        ExpenseTest::TearDown();
    }

    // Clicks the item and types over the pop-up's amount.
    void enter(const QString& item, const QString& keys) {
        clickItem(*frame, item);
        ASSERT_TRUE(MonthExp_Forms->isVisible());
        retype(MonthExp_Forms->sEdit1, keys);
    }

    // The year table's MAR cell of a description, or "missing".
    QString yearMarch(const QString& description) const {
        const QAbstractItemModel* t = frame->sDBGrid2->model();
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->index(r, 1).data().toString() == description)
                return t->index(r, 4).data().toString();
        }
        return QStringLiteral("missing");
    }

    std::unique_ptr<TTransaction_Frames> frame;
};

TEST_F(ExpenseEntry, EnterStoresOneRowPerItemAndMonthAndBothGridsFollow) {
    const std::string before = db().scalar("SELECT localtimestamp::text");
    // the name carries a quote: every value travels as a bound parameter
    enter(QStringLiteral("Janitor's Services"), QStringLiteral("250"));
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);

    EXPECT_EQ(expenseRows(),
              (pgtest::Rows{{"12", "Janitor's Services", "250.00", "4", "41", march()}}));
    EXPECT_EQ(db().scalar("SELECT (date_encode BETWEEN $1 AND localtimestamp)::text FROM "
                          "op_transation WHERE op_expensesid = 12",
                          {before}),
              "true");
    EXPECT_FALSE(MonthExp_Forms->isVisible());
    EXPECT_TRUE(MonthExp_Forms->amount_op.isEmpty());
    EXPECT_EQ(monthRows(*frame),
              (QStringList{"Electricity=", "Honoraria=", "Janitor's Services=250.00"}));
    EXPECT_EQ(yearMarch(QStringLiteral("Janitor's Services")), "250.00");
    // the list stays on the item just entered
    EXPECT_EQ(frame->sDBGrid1->currentIndex().siblingAtColumn(0).data().toString(),
              "Janitor's Services");

    // The pop-up opens on the stored amount; a correction replaces it in the same row, also
    // when another clerk has meanwhile corrected it.
    const std::string id =
        db().scalar("SELECT op_transationid::text FROM op_transation WHERE op_expensesid = 12");
    logIn(OtherClerk4, "4");
    enter(QStringLiteral("Janitor's Services"), QStringLiteral("300.5"));
    db().exec("UPDATE op_transation SET amounts = 999 WHERE op_expensesid = 12");
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);
    EXPECT_EQ(expenseRows(),
              (pgtest::Rows{{"12", "Janitor's Services", "300.50", "4", "42", march()}}));
    EXPECT_EQ(db().scalar("SELECT op_transationid::text FROM op_transation WHERE "
                          "op_expensesid = 12"),
              id);
    EXPECT_EQ(monthRows(*frame)[2], "Janitor's Services=300.50");
    EXPECT_EQ(yearMarch(QStringLiteral("Janitor's Services")), "300.50");

    // a stale pop-up whose row another clerk removed still stores the amount
    clickItem(*frame, QStringLiteral("Janitor's Services"));
    db().exec("DELETE FROM op_transation WHERE op_expensesid = 12");
    retype(MonthExp_Forms->sEdit1, QStringLiteral("75"));
    click(MonthExp_Forms->sSpeedButton1);
    EXPECT_FALSE(MonthExp_Forms->isVisible());
    EXPECT_EQ(expenseRows(),
              (pgtest::Rows{{"12", "Janitor's Services", "75.00", "4", "42", march()}}));
}

TEST_F(ExpenseEntry, EmptyAndRefusedAmountsWriteNothing) {
    NotifierCapture messages;
    // the save button on an empty box does nothing and leaves the window open
    enter(QStringLiteral("Honoraria"), QString());
    click(MonthExp_Forms->sSpeedButton1);
    EXPECT_TRUE(MonthExp_Forms->isVisible());
    // Enter on it closes without writing
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);
    EXPECT_FALSE(MonthExp_Forms->isVisible());
    EXPECT_TRUE(messages.messages().empty());

    // a lone point is refused with a warning and stays in the open window
    enter(QStringLiteral("Honoraria"), QStringLiteral("."));
    QTest::keyClick(MonthExp_Forms->sEdit1, Qt::Key_Return);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(MonthExp_Forms->isVisible());
    EXPECT_EQ(MonthExp_Forms->sEdit1->text(), ".");
    EXPECT_TRUE(expenseRows().empty());
}

TEST_F(ExpenseEntry, TheAmountBoxTakesOnlyAnAmount) {
    db().exec(expense("11", "Honoraria", "4", march(), "1500.5"));
    DataCon->Expenses_oplist->refresh(); // the list was loaded before the amount existed
    struct Case {
        const char* name;
        const char* keys;
        const char* text;
    } const cases[] = {
        {"letters", "1a2Bz", "12"},
        {"second point", "1.2.3", "1.23"},
        {"third decimal", "1.239", "1.23"},
        {"minus and comma", "-1,5", "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter(QStringLiteral("Electricity"), QString::fromLatin1(c.keys));
        EXPECT_EQ(MonthExp_Forms->sEdit1->text(), c.text);
        MonthExp_Forms->close();
    }
    // The stored amount is offered with a full stop; select-all, then typing replaces it.
    clickItem(*frame, QStringLiteral("Honoraria"));
    QLineEdit* box = MonthExp_Forms->sEdit1;
    EXPECT_EQ(box->text(), "1500.50");
    box->setCursorPosition(2);
    retype(box, QStringLiteral("1800"));
    EXPECT_EQ(box->text(), "1800");
    MonthExp_Forms->close();
    EXPECT_EQ(db().scalar("SELECT amounts::text FROM op_transation WHERE op_expensesid = 11"),
              "1500.50");
}

TEST_F(ExpenseEntry, TheWasteBinRemovesTheMonthsAmountAfterAYes) {
    db().exec(expense("10", "Electricity", "4", march(), "1500.5") +
              expense("10", "Electricity", "4", currentYear() + "-02-01", "20"));
    DataCon->Expenses_oplist->refresh();
    NotifierCapture messages;

    // no: nothing is removed and the window stays as it was
    messages.setAnswer(false);
    enter(QStringLiteral("Electricity"), QStringLiteral("9"));
    click(MonthExp_Forms->sSpeedButton2);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Question);
    EXPECT_EQ(messages.messages()[0].text,
              "Remove the amount of Electricity (1,500.50) for March " +
                  QString::fromStdString(currentYear()) + "?");
    EXPECT_TRUE(MonthExp_Forms->isVisible());
    EXPECT_EQ(MonthExp_Forms->sEdit1->text(), "9");
    EXPECT_EQ(expenseRows().size(), 2u);

    // yes: March's amount goes, February's stays
    messages.setAnswer(true);
    click(MonthExp_Forms->sSpeedButton2);
    EXPECT_FALSE(MonthExp_Forms->isVisible());
    EXPECT_EQ(expenseRows(),
              (pgtest::Rows{{"10", "Electricity", "20.00", "4", "41", currentYear() + "-02-01"}}));
    EXPECT_EQ(monthRows(*frame)[0], "Electricity=");
    EXPECT_EQ(yearMarch(QStringLiteral("Electricity")), "");

    // an item without an amount: nothing to ask, nothing to remove
    messages.clear();
    clickItem(*frame, QStringLiteral("Electricity"));
    click(MonthExp_Forms->sSpeedButton2);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(MonthExp_Forms->isVisible());
    MonthExp_Forms->close();
    EXPECT_EQ(total("4", march()), "5000.00") << "the roll-up row is untouched";
}

class ExpenseStoreRules : public ExpenseTest {};

TEST_F(ExpenseStoreRules, AnAmountBelongsToItsItemNumberNotItsName) {
    // a second item of the same name, and a row of item 10 written under a former name
    db().exec("INSERT INTO op_expenses (op_expensesid, descriptions, main_docid) OVERRIDING "
              "SYSTEM VALUE VALUES (13, 'Electricity', 2);" +
              expense("10", "Power", "4", march(), "40"));
    ExpenseStore::saveAmount(*DataCon, "4", "13", "Electricity", march().c_str(), "7", Clerk4);
    ExpenseStore::saveAmount(*DataCon, "4", "10", "Electricity", march().c_str(), "41", Clerk2);
    // each office's amounts are its own clerks' to write
    logIn(Clerk2, "2");
    ExpenseStore::saveAmount(*DataCon, "2", "10", "Electricity", march().c_str(), "2", Clerk2);
    logIn(Clerk4, "4");
    EXPECT_EQ(expenseRows(), (pgtest::Rows{{"10", "Electricity", "2.00", "2", "21", march()},
                                           {"10", "Electricity", "41.00", "4", "21", march()},
                                           {"13", "Electricity", "7.00", "4", "41", march()}}));

    ExpenseStore::removeAmount(*DataCon, "4", "13", march().c_str());
    ExpenseStore::removeAmount(*DataCon, "4", "1", march().c_str()); // never the roll-up row
    EXPECT_EQ(expenseRows().size(), 2u);
    EXPECT_EQ(total("4", march()), "5000.00");

    // the database itself refuses a second row of one item, office and month
    EXPECT_THROW(db().exec(expense("10", "Electricity", "4", march(), "1")), std::runtime_error);
}

TEST_F(ExpenseStoreRules, AMonthOpensOnlyWithItsRollUpRow) {
    db().exec("INSERT INTO op_expenses (op_expensesid, descriptions, main_docid) OVERRIDING "
              "SYSTEM VALUE VALUES (13, 'Total Collection', 2);" +
              expense("13", "Total Collection", "4", currentYear() + "-04-01", "1"));
    EXPECT_TRUE(ExpenseStore::hasTotalCollection(*DataCon, "4", march().c_str()));
    EXPECT_FALSE(ExpenseStore::hasTotalCollection(*DataCon, "2", march().c_str()));
    EXPECT_FALSE(
        ExpenseStore::hasTotalCollection(*DataCon, "4", (currentYear() + "-04-01").c_str()));
}

// Two clerks save the same item and month at once: the second save waits for the first one's
// row and then replaces its amount, instead of adding a second row or failing.
TEST_F(ExpenseStoreRules, TwoClerksSavingOneItemMonthAtOnceLeaveOneRow) {
    auto other =
        pgtest::connectAccount(db().name(), pgtest::OtherClerk4Account.login, "other-clerk");
    auto run = [&](const std::string& sql) {
        PGresult* r = PQexec(other.get(), sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        ASSERT_TRUE(ok) << PQerrorMessage(other.get());
    };
    run("BEGIN");
    run(expense("11", "Honoraria", "4", march(), "100"));

    auto saving = std::async(std::launch::async, [] {
        ExpenseStore::saveAmount(*DataCon, "4", "11", "Honoraria", march().c_str(), "250", Clerk4);
    });
    QElapsedTimer t;
    t.start();
    while (db().scalar("SELECT count(*) FROM pg_locks WHERE NOT granted") == "0" &&
           t.elapsed() < 20000)
        QThread::msleep(5);
    EXPECT_EQ(saving.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the save should wait for the other clerk's row";
    run("COMMIT");
    ASSERT_NO_THROW(saving.get());

    EXPECT_EQ(expenseRows(), (pgtest::Rows{{"11", "Honoraria", "250.00", "4", "41", march()}}));
}

} // namespace
