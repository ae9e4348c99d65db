/*
 * Runs `StartDataModule` against a real test database and checks how it ends. Each case writes a
 * connection ini file into a temporary directory. The fixture's `start` pumps the Qt event loop
 * until the connected or terminated callback has run. The checks then read the notifier messages
 * captured by `messages_`, the global `DataCon` and `con_stat`. These globals are shared across
 * cases, so `TearDown` and the loops that run several starts reset them.
 */
#include "shell/DataStartup.h"
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "support/DataConFixture.h"
#include "widgets/Notifier.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

class DataStartupTest : public pgtest::DbTest {
protected:
    // The start-up leaves its connection in the global `DataCon`. Deleting and nulling it, and
    // clearing `con_stat`, lets the next test start from nothing.
    void TearDown() override {
        delete DataCon;
        DataCon = nullptr;
        con_stat.clear();
    }

    // Runs the start-up until it has either connected or ended the program.
    void start(const QString& ini) {
        // The start-up reports back through the callbacks, so the loop pumps events in 20 ms
        // slices for up to 30 s. A timeout leaves both counters at 0, which the assertions then
        // report.
        StartDataModule(
            ini, [this] { ++connected_; }, [this] { ++terminated_; });
        QElapsedTimer t;
        t.start();
        while (connected_ + terminated_ == 0 && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Collects the messages the start-up sends to the notifier, so the tests can read them back
    // instead of showing them.
    NotifierCapture messages_;
    int connected_ = 0;
    int terminated_ = 0;
};

TEST_F(DataStartupTest, AWrongPasswordShowsTheConnectionMessageOnceAndEndsTheProgram) {
    QTemporaryDir dir;
    // A wrong password gives exactly one error message and one call to the terminate callback, and
    // `con_stat` never becomes "ok".
    start(pgtest::writeConnectionIni(dir, db().name(), "not the password"));
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0],
              (NotifierMessage{QStringLiteral("System Connection Failed, Please contact your "
                                              "System Administrator!"),
                               QStringLiteral("Connection error"), MessageIcon::Error}));
    EXPECT_EQ(terminated_, 1);
    EXPECT_EQ(connected_, 0);
    EXPECT_NE(con_stat, QStringLiteral("ok"));
}

TEST_F(DataStartupTest, AGoodConfigurationConnectsAndHandsOverOnTheMainThread) {
    QTemporaryDir dir;
    start(pgtest::writeConnectionIni(dir, db().name()));
    // A good configuration shows no message, calls the connected callback once and leaves an open
    // `DataCon`.
    EXPECT_TRUE(messages_.messages().empty());
    EXPECT_EQ(connected_, 1);
    EXPECT_EQ(terminated_, 0);
    EXPECT_EQ(con_stat, QStringLiteral("ok"));
    ASSERT_NE(DataCon, nullptr);
    EXPECT_TRUE(DataCon->UniConnection1().isOpen());
}

// What start-up asks of the server after connecting is made on the connecting worker, on the
// open session, before the main thread hears of the connection; a failed connect skips it.
TEST_F(DataStartupTest, WorkAfterTheConnectRunsOnTheWorkerBeforeTheMainThreadIsTold) {
    // The fourth callback runs on the connecting worker, so the values it writes are atomics read
    // later on the main thread. A worker count of 1 when the connected callback runs shows that
    // the work finished first. With a wrong password the worker callback never runs.
    for (const bool goodPassword : {true, false}) {
        SCOPED_TRACE(goodPassword ? "good password" : "wrong password");
        QTemporaryDir dir;
        const QString ini = goodPassword
                                ? pgtest::writeConnectionIni(dir, db().name())
                                : pgtest::writeConnectionIni(dir, db().name(), "not the password");
        std::atomic<int> workerRuns{0};
        std::atomic<bool> onMainThread{true};
        std::atomic<bool> sessionOpen{false};
        int workerRunsWhenTold = -1;
        int told = 0;
        StartDataModule(
            ini,
            [&] {
                workerRunsWhenTold = workerRuns.load();
                ++told;
            },
            [&] { ++told; },
            [&] {
                onMainThread = QThread::currentThread() == qApp->thread();
                sessionOpen = DataCon->UniConnection1().isOpen();
                ++workerRuns;
            });
        QElapsedTimer t;
        t.start();
        while (told == 0 && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(told, 1);
        if (goodPassword) {
            EXPECT_EQ(workerRunsWhenTold, 1);
            EXPECT_FALSE(onMainThread.load());
            EXPECT_TRUE(sessionOpen.load());
        } else {
            EXPECT_EQ(workerRuns.load(), 0);
        }
        // `TearDown` runs only once per test, so each loop pass frees `DataCon` and clears the
        // messages itself.
        delete DataCon;
        DataCon = nullptr;
        messages_.clear();
    }
}

// Logging in as the database superuser is refused. The single message names the account and the
// configuration file, and the session is left closed.
TEST_F(DataStartupTest, ASuperuserLogInEndsTheProgramWithAMessageNamingTheRisk) {
    QTemporaryDir dir;
    start(pgtest::writeConnectionIni(dir, db().name(), pgtest::server().adminPassword,
                                     pgtest::server().adminUser));
    ASSERT_EQ(messages_.messages().size(), 1u);
    const NotifierMessage& m = messages_.messages()[0];
    EXPECT_EQ(m.caption, QStringLiteral("Connection error"));
    EXPECT_EQ(m.icon, MessageIcon::Error);
    EXPECT_TRUE(m.text.contains(QStringLiteral("superuser \"postgres\""))) << m.text.toStdString();
    EXPECT_TRUE(m.text.contains(QStringLiteral("configuration file"))) << m.text.toStdString();
    EXPECT_EQ(terminated_, 1);
    EXPECT_EQ(connected_, 0);
    EXPECT_FALSE(DataCon->UniConnection1().isOpen());
}

TEST_F(DataStartupTest, AMissingCipherKeyIsReportedLikeAFailedConnection) {
    QTemporaryDir dir;
    const QString ini = pgtest::writeConnectionIni(dir, db().name());
    // Blanking this entry in the `Sql_config` section makes the start-up fail with the same
    // caption as a failed connection.
    IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("3"), QString());
    start(ini);
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].caption, QStringLiteral("Connection error"));
    EXPECT_EQ(terminated_, 1);
}

// The cases are: the version table dropped (reported as −1), the program version − 1, and the
// program version + 1. Each message must equal `schemaVersionText` for that pair, and a newer
// database is described differently from an older one. A snapshot of `end_user` taken before the
// start is compared afterwards to show that the refused start wrote nothing.
TEST_F(DataStartupTest, ADatabaseOfAnotherSchemaVersionEndsTheProgramNamingBothVersions) {
    const int program = VESTREL_SCHEMA_VERSION;
    struct Case {
        const char* name;
        std::string change; // run by the administrator on a copy of the current database
        int database;
    } cases[] = {
        {"not recorded", "DROP TABLE schema_version", -1},
        {"older",
         "DELETE FROM schema_version; INSERT INTO schema_version (version, name, "
         "program_version) VALUES (" +
             std::to_string(program - 1) + ", 'before', 'before')",
         program - 1},
        {"newer",
         "INSERT INTO schema_version (version, name, program_version) VALUES (" +
             std::to_string(program + 1) + ", 'next', 'next')",
         program + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pgtest::Database other;
        other.admin().exec(c.change);
        // Joins each account's id, status and pid into one string, so any change to those columns
        // shows up as a difference.
        const std::string accounts = other.admin().scalar(
            "SELECT string_agg(concat_ws(':', end_userid, status_up, pid), ',') FROM end_user");
        messages_.clear();
        connected_ = terminated_ = 0;
        QTemporaryDir dir;
        start(pgtest::writeConnectionIni(dir, other.name()));
        ASSERT_EQ(messages_.messages().size(), 1u);
        const NotifierMessage& m = messages_.messages()[0];
        EXPECT_EQ(m.text, TDataCon::schemaVersionText(c.database, program));
        EXPECT_EQ(m.icon, MessageIcon::Error);
        EXPECT_TRUE(m.text.contains(QString::number(program))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(c.database > program ? QStringLiteral("newer")
                                                         : QStringLiteral("vestrel-admin upgrade")))
            << m.text.toStdString();
        EXPECT_EQ(terminated_, 1);
        EXPECT_EQ(connected_, 0);
        EXPECT_FALSE(DataCon->UniConnection1().isOpen());
        EXPECT_EQ(other.admin().scalar("SELECT string_agg(concat_ws(':', end_userid, status_up, "
                                       "pid), ',') FROM end_user"),
                  accounts)
            << "the refused start wrote to the database";
        delete DataCon;
        DataCon = nullptr;
    }
}

// The refusal is shown in a real message box; the program ends once the clerk has read it.
TEST_F(DataStartupTest, TheSchemaRefusalIsReadInARealBoxBeforeTheProgramEnds) {
    // The handler shows a real modal box. A timer queued for 50 ms fires inside the box's event
    // loop, records `terminated_` and presses Return. A recorded 0 means the program had not ended
    // while the box was open. The previous handler is put back before the checks.
    pgtest::Database older;
    older.admin().exec("DROP TABLE schema_version");
    QString shown;
    int endedWhileShown = -1;
    const auto previous = Notifier::setHandler([&](const NotifierMessage& m) {
        shown = m.text;
        QTimer::singleShot(50, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    endedWhileShown = terminated_;
                    QTest::keyClick(box, Qt::Key_Return);
                }
            }
        });
        Notifier::execMessageBox(m);
    });
    QTemporaryDir dir;
    start(pgtest::writeConnectionIni(dir, older.name()));
    Notifier::setHandler(previous);
    EXPECT_TRUE(shown.contains(QStringLiteral("vestrel-admin upgrade"))) << shown.toStdString();
    EXPECT_EQ(endedWhileShown, 0) << "the program ended before the box was read";
    EXPECT_EQ(terminated_, 1);
}

} // namespace
