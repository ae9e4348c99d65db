#include "EncodingFixture.h"

#include "encoding/CollectionStore.h"
#include "encoding/ExpenseStore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <iostream>

using namespace enctest;

// Several clerks saving into one office-month at the same moment. Each clerk is a child run of
// this test program with a data module of its own; the parent starts every round for all of them
// at once and checks the month's total against its rows afterwards.
namespace {

const char* ChildFlag = "VESTREL_SAVE_CHILD";
constexpr int Clients = 4;
constexpr int Rounds = 12;
constexpr int BarrierLockClass = 7001;

// The month of round r: a month of its own, so every round races for a first save.
QString monthOfRound(int r) {
    return QDate(2021, 1, 1).addMonths(r).toString(QStringLiteral("yyyy-MM-dd"));
}

QString dayOf(const QString& monthStart, int day) {
    return QDate::fromString(monthStart, QStringLiteral("yyyy-MM-dd"))
        .addDays(day - 1)
        .toString(QStringLiteral("yyyy-MM-dd"));
}

std::string saverLogin(int client) {
    return "saver" + std::to_string(client) + "@example.org";
}

TEST(CollectionSaveChild, SavesItsShareOfEveryRound) {
    if (!qEnvironmentVariableIsSet(ChildFlag))
        GTEST_SKIP() << "runs only as a child of ConcurrentSaves";
    const int client = qEnvironmentVariableIntValue(ChildFlag);
    DataCon = new TDataCon;
    DataCon->connectStep(qEnvironmentVariable("VESTREL_SAVE_INI"));
    // each clerk of office 4 logs in as an account of its own
    const QString user = pgtest::logIn(saverLogin(client)).userid;
    // the start of every round comes through a lock only the administrator may take
    pgtest::Session gate(
        pgtest::connectAdmin(qEnvironmentVariable("VESTREL_SAVE_DB").toStdString()));
    auto* rng = QRandomGenerator::global();
    int errors = 0;
    for (int r = 0; r < Rounds; ++r) {
        // wait for the start of the round, which the parent gives to every client at once
        const std::string key = std::to_string(BarrierLockClass) + ", " + std::to_string(r);
        gate.exec("SELECT pg_advisory_lock_shared(" + key + ")");
        gate.exec("SELECT pg_advisory_unlock_shared(" + key + ")");
        const QString month = monthOfRound(r);
        const QString amount = QString::number(rng->bounded(1, 100000)) + QStringLiteral(".25");
        try {
            // all clients on one category and day, each on a day of its own, a "Monthly" amount
            // and a delete now and then, and the month's expenses between them
            if (client % 2 == 1)
                ExpenseStore::saveAmount(*DataCon, "4", "50", {}, month, amount, user);
            CollectionStore::saveDaily(*DataCon, "4", "TABLES", dayOf(month, 1), amount, user);
            ExpenseStore::saveAmount(*DataCon, "4", client < 2 ? "50" : "51", {}, month, amount,
                                     user);
            CollectionStore::saveDaily(*DataCon, "4", "LIGHT", dayOf(month, 2 + client), amount,
                                       user);
            if (client % 2 == 0)
                CollectionStore::saveMonthly(*DataCon, "4", month, amount, user);
            if (r % 3 == client % 3)
                CollectionStore::deleteDaily(*DataCon, "4", "TABLES", dayOf(month, 1), user);
            if (r % 4 == client)
                ExpenseStore::removeAmount(*DataCon, "4", "51", month);
            CollectionStore::saveDaily(*DataCon, "4", "Vendor's Fee", dayOf(month, 28), amount,
                                       user);
        } catch (const std::exception& e) {
            ++errors;
            std::cout << "SAVE ERROR: " << e.what() << std::endl;
        }
    }
    delete DataCon;
    DataCon = nullptr;
    EXPECT_EQ(errors, 0);
}

class ConcurrentSaves : public EncodingTest {};

TEST_F(ConcurrentSaves, TheMonthTotalIsTheSumOfItsRowsAfterEveryRound) {
    for (int c = 0; c < Clients; ++c)
        db().addAccount(saverLogin(c), 4);
    db().exec("INSERT INTO op_expenses (op_expensesid, descriptions, main_docid) OVERRIDING "
              "SYSTEM VALUE VALUES (50, 'Supplies', 2), (51, 'Repairs', 2)");
    // the parent holds the start of every round until all clients wait for it
    auto gate = pgtest::connectAdmin(db().name());
    for (int r = 0; r < Rounds; ++r)
        PQclear(PQexec(gate.get(), ("SELECT pg_advisory_lock(" + std::to_string(BarrierLockClass) +
                                    "," + std::to_string(r) + ")")
                                       .c_str()));
    std::vector<std::unique_ptr<QProcess>> children;
    for (int c = 0; c < Clients; ++c) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ChildFlag, QString::number(c));
        env.insert("VESTREL_SAVE_INI", iniName());
        env.insert("VESTREL_SAVE_DB", QString::fromStdString(db().name()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=CollectionSaveChild.*")});
        ASSERT_TRUE(child->waitForStarted());
        children.push_back(std::move(child));
    }
    for (int r = 0; r < Rounds; ++r) {
        const std::string waiting =
            "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = " +
            std::to_string(BarrierLockClass) + " AND objid = " + std::to_string(r) +
            " AND NOT granted";
        QElapsedTimer t;
        t.start();
        while (db().scalar(waiting) != std::to_string(Clients) && t.elapsed() < 60000) {
            // a client that ended early never comes to the gate: say why at once
            for (auto& child : children) {
                if (child->state() == QProcess::NotRunning || child->waitForFinished(0))
                    FAIL() << "a client ended before round " << r << ": "
                           << child->readAll().constData();
            }
            QThread::msleep(2);
        }
        PQclear(
            PQexec(gate.get(), ("SELECT pg_advisory_unlock(" + std::to_string(BarrierLockClass) +
                                "," + std::to_string(r) + ")")
                                   .c_str()));
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        const QByteArray out = child->readAll();
        EXPECT_EQ(child->exitCode(), 0) << out.constData();
        EXPECT_FALSE(out.contains("SAVE ERROR")) << out.constData();
    }

    // Every month: one total row equal to the sum of its rows, one row per category and day.
    const pgtest::Rows mismatches = db().rows(
        "SELECT m.month::text, t.amounts::text, m.sum::text FROM (SELECT date_trunc('month', "
        "dates)::date AS month, sum(amounts) AS sum FROM op_collection WHERE officeid = 4 GROUP BY "
        "1) m LEFT JOIN op_transation t ON t.officeid = 4 AND t.op_expensesid = 1 AND t.dates = "
        "m.month WHERE t.amounts IS DISTINCT FROM m.sum");
    std::cout << "concurrent saves: " << Clients << " clients x " << Rounds << " rounds, "
              << mismatches.size() << " month totals differing from their rows" << std::endl;
    EXPECT_TRUE(mismatches.empty());
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_transation WHERE op_expensesid = 1"),
              std::to_string(Rounds));
    EXPECT_EQ(db().scalar("SELECT count(*) FROM (SELECT 1 FROM op_collection GROUP BY officeid, "
                          "coll_descrip, dates HAVING count(*) > 1) d"),
              "0");
    // the month summaries and the status grid's stored months agree with the rows
    EXPECT_EQ(db().rows("SELECT * FROM vestrel_check_summaries(false)"), pgtest::Rows{});
    EXPECT_EQ(db().scalar("SELECT count(*) FROM office_month_status WHERE officeid = 4 AND "
                          "entries = collections AND expense_rows > 0"),
              std::to_string(Rounds));
}

class CollectionStoreRules : public EncodingTest {};

TEST_F(CollectionStoreRules, TheRollUpKeepsToItemOneBesideAnExpenseNamedLikeTheTotal) {
    db().exec("INSERT INTO op_expenses (op_expensesid, descriptions, main_docid) OVERRIDING "
              "SYSTEM VALUE VALUES (40, 'TOTAL COLLECTION', 2);"
              "INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, dates, "
              "op_expensesid) VALUES ('TOTAL COLLECTION', 99, 4, 41, '2024-05-01', 40)");
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", "2024-05-17", "1500", Clerk4);
    CollectionStore::saveDaily(*DataCon, "4", "LIGHT", "2024-05-18", "20.5", Clerk4);
    EXPECT_EQ(
        db().rows("SELECT trans_descrip, amounts::text, op_expensesid::text FROM "
                  "op_transation ORDER BY op_expensesid"),
        (pgtest::Rows{{"Total Collection", "1520.50", "1"}, {"TOTAL COLLECTION", "99.00", "40"}}));
}

TEST_F(CollectionStoreRules, OneAmountPerCategoryAndDayWhateverTheClerkSawBefore) {
    // two clerks both found TABLES empty and both save: the day holds one amount, the last one
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", "2024-05-17", "100", Clerk4);
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", "2024-05-17", "150", Clerk2);
    EXPECT_EQ(db().rows("SELECT amounts::text, end_userid::text FROM op_collection"),
              (pgtest::Rows{{"150.00", "21"}}));
    EXPECT_EQ(total("4", "2024-05-01"), "150.00");

    // a correction whose row another clerk deleted meanwhile still stores the amount
    CollectionStore::deleteDaily(*DataCon, "4", "TABLES", "2024-05-17", Clerk2);
    CollectionStore::saveDaily(*DataCon, "4", "TABLES", "2024-05-17", "175", Clerk4);
    EXPECT_EQ(collectionCount(), "1");
    EXPECT_EQ(total("4", "2024-05-01"), "175.00");

    // and a second "Monthly" amount of a month replaces the first
    CollectionStore::saveMonthly(*DataCon, "4", "2024-06-01", "10", Clerk4);
    CollectionStore::saveMonthly(*DataCon, "4", "2024-06-01", "12", Clerk2);
    EXPECT_EQ(db().scalar("SELECT string_agg(amounts::text, ',') FROM op_collection WHERE "
                          "coll_descrip = 'Monthly'"),
              "12.00");
    EXPECT_EQ(total("4", "2024-06-01"), "12.00");

    // the database itself refuses a second row of one category and day
    EXPECT_THROW(db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) "
                           "VALUES ('TABLES', 1, 4, '2024-05-17')"),
                 std::runtime_error);
}

} // namespace
