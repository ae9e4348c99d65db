/*
 * Tests StartDataModule against a test database. Each test writes a connection ini into a
 * temporary directory and runs start-up through start(). It then checks three things: the notifier
 * messages captured, how often each of the two callbacks ran, and the state left in con_stat and
 * DataCon. TearDown deletes DataCon and clears con_stat, so the next test starts with no
 * connection.
 */
#include "app/DataStartup.h"
#include "app/Notifier.h"
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "support/DataConFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

class DataStartupTest : public pgtest::DbTest {
protected:
    void TearDown() override {
        delete DataCon;
        DataCon = nullptr;
        con_stat.clear();
    }

    // Runs the start-up until it has either connected or ended the program.
    void start(const QString& ini) {
        // The first callback counts a successful connection and the second a termination. The
        // tests expect exactly one of the two to reach 1.
        StartDataModule(
            ini, [this] { ++connected_; }, [this] { ++terminated_; });
        QElapsedTimer t;
        t.start();
        // Events are pumped in 20 ms slices so that work posted to the main thread can run and
        // fire a callback. Without this loop neither counter would change. The 30-second limit
        // keeps a hung start-up from blocking the test.
        while (connected_ + terminated_ == 0 && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    NotifierCapture messages_;
    int connected_ = 0;
    int terminated_ = 0;
};

TEST_F(DataStartupTest, AWrongPasswordShowsTheConnectionMessageOnceAndEndsTheProgram) {
    QTemporaryDir dir;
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
    EXPECT_TRUE(messages_.messages().empty());
    EXPECT_EQ(connected_, 1);
    EXPECT_EQ(terminated_, 0);
    EXPECT_EQ(con_stat, QStringLiteral("ok"));
    // Asserting first stops the test before DataCon is dereferenced on the next line.
    ASSERT_NE(DataCon, nullptr);
    EXPECT_TRUE(DataCon->UniConnection1().isOpen());
}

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
    // DataCon still exists after the superuser log-in is refused, but its connection is closed.
    EXPECT_FALSE(DataCon->UniConnection1().isOpen());
}

TEST_F(DataStartupTest, AMissingCipherKeyIsReportedLikeAFailedConnection) {
    QTemporaryDir dir;
    const QString ini = pgtest::writeConnectionIni(dir, db().name());
    // Blanks key "3" under Sql_config in the otherwise good ini. Start-up must then fail with the
    // same caption a refused connection gives.
    IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("3"), QString());
    start(ini);
    ASSERT_EQ(messages_.messages().size(), 1u);
    EXPECT_EQ(messages_.messages()[0].caption, QStringLiteral("Connection error"));
    EXPECT_EQ(terminated_, 1);
}

} // namespace
