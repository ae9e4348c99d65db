/*
 * Integration tests that drive TDataCon against a live PostgreSQL test database supplied by the
 * pgtest fixture. Each fixture test writes a connection ini into its own temporary folder and
 * builds a fresh TDataCon whose terminate callback only counts calls. It then calls connectStep
 * before touching any query. Sessions are ended from outside with pg_terminate_backend, so the
 * tests can check that one lost connection is reconnected unseen, that a second loss asks the
 * program to end, and that writes and lost commits are not sent twice. Other tests cover refused
 * superuser log-ins, startup failure reports, batched dataset opens, transaction round trips,
 * server-side prepared statements and two threads sharing the one connection.
 */
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "support/DataConFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Converts the Latin-1 key and value names and passes them to the fixture helper. Tests use it to
// overwrite a single enciphered entry, such as key "1" Password, with a chosen start key, leaving
// the rest of the ini as written.
void writeEnciphered(const QString& ini, const char* keyName, const char* valueName,
                     const QString& plain, std::uint16_t startKey) {
    pgtest::writeEncipheredValue(ini, QString::fromLatin1(keyName), QString::fromLatin1(valueName),
                                 plain, startKey);
}

// Writes the standard connection ini, then adds the upControl/Upname entry. The first test expects
// the global `apps` to read "updater" after connectStep, so the entry has to be in place before
// connecting.
QString writeConfig(const QTemporaryDir& dir, const std::string& database,
                    const std::string& password) {
    const QString ini = pgtest::writeConnectionIni(dir, database, password);
    IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("Upname"),
                         QStringLiteral("updater"));
    return ini;
}

// Members are destroyed in reverse order: data_ first, then ini_, then dir_. The temporary folder
// therefore outlives the module that read its ini.
class DataConTest : public pgtest::DbTest {
protected:
    void SetUp() override {
        // Each test gets its own folder and ini, so a test that edits the file cannot affect the
        // others.
        ini_ = writeConfig(dir_, db().name(), pgtest::server().password);
        data_ = std::make_unique<TDataCon>();
        // The callback only counts. A test can then assert how often the module asked the program
        // to end while the test process keeps running.
        data_->setTerminateRequest([this] { ++terminateRequests_; });
    }

    // Ends this client's server session from another connection, as an administrator would.
    void killSession() {
        // Read before the kill, because after a reconnect the module reports a new pid.
        const int pid = data_->UniConnection1().backendPid();
        // Runs on the admin connection, not the data module's own. The module learns of the loss
        // only when it sends its next statement.
        db().admin().scalar("SELECT pg_terminate_backend($1::int)", {std::to_string(pid)});
        // wait until the server has let the session go
        for (int i = 0; i < 200; ++i) {
            // Polls up to 200 times at 10 ms, about two seconds, and returns once pg_stat_activity
            // no longer lists the pid. If the pid never goes away, the loop just ends and the test
            // carries on.
            if (db().scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int",
                            {std::to_string(pid)}) == "0")
                return;
            QThread::msleep(10);
        }
    }

    // The clerk of `office` is logged in on this data module (its own session), with this
    // session recorded as a login records it. Returns the account's number.
    std::string logIn(int office) {
        // The account session is opened under the clerk's own account role, apart from the
        // module's connection. The login record is written there, and the session is then handed
        // to the module.
        const std::string login = pgtest::clerkLogin(office);
        std::unique_ptr<PgSession> account =
            data_->openAccountSession(QString::fromStdString(pgtest::accountRole(login)),
                                      QString::fromStdString(pgtest::server().accountPassword));
        // Any verdict other than "free" marks the test failed but does not stop it.
        EXPECT_EQ(account
                      ->exec(QStringLiteral("SELECT verdict FROM vestrel_record_login('test', "
                                            "60)"))
                      .text(0, 0),
                  QStringLiteral("free"));
        data_->adoptAccountSession(*account);
        const std::string id =
            db().scalar("SELECT end_userid::text FROM end_user WHERE usernames = $1", {login});
        data_->setLoggedInUser(QString::fromStdString(id));
        return id;
    }

    QTemporaryDir dir_;
    QString ini_;
    std::unique_ptr<TDataCon> data_;
    // Counted by the callback installed in SetUp. Tests compare it to 0 or 1 to tell a survived
    // loss from one that ended the program.
    int terminateRequests_ = 0;
};

TEST_F(DataConTest, ConnectsAsTheConfiguredRoleWithTheApplicationNameAndSessionSettings) {
    data_->connectStep(ini_);
    EXPECT_EQ(currentversion, QStringLiteral("1.0.0"));
    EXPECT_EQ(apps, QStringLiteral("updater"));
    // database_com must hold the index of the last entry in components(), so it is one less than
    // their count.
    EXPECT_EQ(database_com, data_->components().size() - 1);
    const std::string pid = std::to_string(data_->UniConnection1().backendPid());
    const auto row = db().rows(
        "SELECT usename, application_name FROM pg_stat_activity WHERE pid = $1::int", {pid});
    // Exactly one pg_stat_activity row for the module's pid proves the module is connected and
    // shows its user and application name.
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], pgtest::server().user);
    EXPECT_EQ(row[0][1], "VestrelDesk");
    // The two settings are read back together in one row. "off off" means both were set on the
    // session when it connected.
    data_->TempQuery->exec(QStringLiteral(
        "SELECT concat(current_setting('enable_sort'), ' ', current_setting('jit')) AS s"));
    EXPECT_EQ(data_->TempQuery->fieldAsString(QStringLiteral("s")), "off off")
        << "sorting and JIT compilation off";
}

TEST_F(DataConTest, ConfigurationFaultsFailTheConnectStep) {
    // Each case damages a freshly written ini in a folder of its own, so only one fault is present
    // per run.
    struct Case {
        const char* name;
        std::function<void(const QString&)> spoil;
    } cases[] = {
        {"wrong password",
         [](const QString& ini) { writeEnciphered(ini, "1", "Password", "wrong", 7); }},
        {"missing key",
         [](const QString& ini) {
             IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("2"), {});
         }},
        {"non-numeric key",
         [](const QString& ini) {
             IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("3"),
                                  QStringLiteral("x1"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString ini = writeConfig(dir, db().name(), pgtest::server().password);
        c.spoil(ini);
        TDataCon data;
        // Each fault must surface as a runtime_error from connectStep and leave the connection
        // closed, not half open.
        EXPECT_THROW(data.connectStep(ini), std::runtime_error);
        EXPECT_FALSE(data.UniConnection1().isOpen());
    }
}

TEST_F(DataConTest, ASuperuserLogInIsRefusedUnlessTheConfigurationAllowsIt) {
    const auto& server = pgtest::server();
    QTemporaryDir dir;
    // The ini names the server's administrator role and password in place of the ordinary test
    // user.
    const QString ini =
        pgtest::writeConnectionIni(dir, db().name(), server.adminPassword, server.adminUser);
    try {
        data_->connectStep(ini);
        ADD_FAILURE() << "a superuser log-in was accepted";
    } catch (const std::runtime_error& e) {
        // The thrown text must match the module's own refusal text for that role name exactly.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  TDataCon::superuserRefusedText(QString::fromStdString(server.adminUser)));
    }
    EXPECT_TRUE(data_->superuserRefused());
    EXPECT_FALSE(data_->UniConnection1().isOpen());
    // The refused session is closed without asking the program to end.
    EXPECT_EQ(terminateRequests_, 0) << "ending the refused session asked to end the program";

    // Only the exact value "1" allows a superuser. These other values that might be read as true
    // are still refused.
    for (const char* other : {"0", "yes", "true"}) {
        IniFile::writeString(ini, QStringLiteral("Control"), QStringLiteral("AllowSuperuser"),
                             QString::fromLatin1(other));
        EXPECT_THROW(data_->connectStep(ini), std::runtime_error) << other;
    }

    IniFile::writeString(ini, QStringLiteral("Control"), QStringLiteral("AllowSuperuser"),
                         QStringLiteral("1"));
    // With "1" the same ini connects, and current_user confirms the session runs as the
    // administrator.
    data_->connectStep(ini);
    EXPECT_FALSE(data_->superuserRefused());
    data_->TempQuery->exec(QStringLiteral("SELECT current_user AS name"));
    EXPECT_EQ(data_->TempQuery->fieldAsString(QStringLiteral("name")).toStdString(),
              server.adminUser);
}

TEST_F(DataConTest, StartupReportsFailureOnceOnTheMainThread) {
    // A wrong password makes the background connect fail.
    writeEnciphered(ini_, "1", "Password", "wrong", 7);
    int failures = 0, connects = 0;
    QString message;
    // The first callback counts successful connects. The second receives the failure message and
    // checks that it runs on the application's main thread.
    data_->DataModuleCreate(ini_, {[&] { ++connects; },
                                   [&](const QString& m) {
                                       EXPECT_EQ(QThread::currentThread(),
                                                 QCoreApplication::instance()->thread());
                                       ++failures;
                                       message = m;
                                   }});
    QElapsedTimer t;
    t.start();
    // Pumps the event loop in slices of up to 50 ms so that posted callbacks can run. It stops at
    // the first callback or after 20 seconds.
    while (failures + connects == 0 && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Exactly one failure report and no connect.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(connects, 0);
    EXPECT_TRUE(message.contains(QStringLiteral("password"), Qt::CaseInsensitive));
}

TEST_F(DataConTest, OneLostConnectionIsInvisibleAndTheWriteLandsOnce) {
    // The row is inserted through the fixture, not the module, so it exists before the module
    // connects.
    db().exec("INSERT INTO op_category (descriptions, officeid) VALUES ('marker', 1)");
    data_->connectStep(ini_);
    logIn(1);
    killSession();
    // a write after the loss: reconnects and runs once
    data_->TempQuery5->exec(QStringLiteral("UPDATE op_category SET descriptions = descriptions "
                                           "|| '+' WHERE descriptions LIKE 'marker%'"));
    EXPECT_EQ(db().scalar("SELECT descriptions FROM op_category WHERE officeid = 1"), "marker+");
    // One reconnect was spent on this loss, and it did not ask the program to end.
    EXPECT_EQ(data_->RetryCount(), 1);
    EXPECT_EQ(terminateRequests_, 0);
    // the new session carries the session settings again
    data_->TempQuery->exec(QStringLiteral(
        "SELECT concat(current_setting('enable_sort'), ' ', current_setting('jit')) AS s"));
    EXPECT_EQ(data_->TempQuery->fieldAsString(QStringLiteral("s")), "off off")
        << "sorting and JIT compilation off";

    // the second loss ends the program and the error goes on
    killSession();
    // A second loss is not reconnected. The DbError reaches the caller, and the program is asked
    // to end once.
    EXPECT_THROW(data_->TempQuery->exec(QStringLiteral("SELECT 1 AS one")), DbError);
    EXPECT_EQ(terminateRequests_, 1);
    // The stored text is still "marker+", so nothing was written again during the failed attempt.
    EXPECT_EQ(db().scalar("SELECT descriptions FROM op_category WHERE officeid = 1"), "marker+");
}

TEST_F(DataConTest, ATransactionCutBeforeCommitRunsAgainWhole) {
    data_->connectStep(ini_);
    logIn(2);
    int runs = 0;
    // The transaction body is a lambda the connection may call again; runs counts the calls.
    data_->UniConnection1().transaction([&] {
        ++runs;
        data_->TempQuery5->exec(QStringLiteral("INSERT INTO op_category (descriptions, officeid) "
                                               "VALUES ('first half', 2)"));
        // The kill comes after the first insert but before the second, so the first attempt is cut
        // before COMMIT.
        if (runs == 1)
            killSession();
        data_->TempQuery5->exec(QStringLiteral("INSERT INTO op_category (descriptions, officeid) "
                                               "VALUES ('second half', 2)"));
    });
    // The cut body was run again from its start.
    EXPECT_EQ(runs, 2);
    // Had the first attempt's insert survived, "first half" would appear twice. One of each row
    // shows the cut attempt left nothing behind.
    EXPECT_EQ(db().scalar("SELECT string_agg(descriptions, ',' ORDER BY descriptions) FROM "
                          "op_category WHERE officeid = 2"),
              "first half,second half");
}

TEST_F(DataConTest, ALossDuringCommitIsReportedAndNotReplayed) {
    // A deferred trigger holds the COMMIT on the server long enough to end the session then.
    db().admin().exec(R"(
        CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS
        $$ BEGIN PERFORM pg_sleep(3); RETURN NULL; END $$;
        CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON op_category
        DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION slow_commit();)");
    data_->connectStep(ini_);
    logIn(6);
    const int pid = data_->UniConnection1().backendPid();
    // The thread opens its own admin connection through libpq directly, apart from the test
    // thread's fixture. It polls up to 300 times at 10 ms for the module's backend to be waiting
    // in PgSleep. Only then does it terminate that backend.
    std::thread killer([pid] {
        auto c = pgtest::connectAdmin("postgres");
        for (int i = 0; i < 300; ++i) {
            PGresult* r = PQexec(c.get(), ("SELECT 1 FROM pg_stat_activity WHERE pid = " +
                                           std::to_string(pid) + " AND wait_event = 'PgSleep'")
                                              .c_str());
            const bool sleeping = PQntuples(r) == 1;
            PQclear(r);
            if (sleeping) {
                PQclear(PQexec(
                    c.get(), ("SELECT pg_terminate_backend(" + std::to_string(pid) + ")").c_str()));
                return;
            }
            QThread::msleep(10);
        }
    });
    try {
        // A lone insert commits on its own, so the loss falls inside its COMMIT.
        data_->TempQuery5->exec(QStringLiteral(
            "INSERT INTO op_category (descriptions, officeid) VALUES ('Commit Test', 6)"));
        ADD_FAILURE() << "the lost COMMIT was not reported";
    } catch (const DbError& e) {
        // A loss during COMMIT is reported as CommitUnknown instead of being retried, because the
        // outcome on the server cannot be known.
        EXPECT_EQ(e.kind(), DbError::Kind::CommitUnknown);
    }
    killer.join();
    // The trigger is dropped only after the killer has finished, so no other insert in the test is
    // slowed.
    db().admin().exec("DROP TRIGGER slow_commit ON op_category");
    // whatever the server did with it, the insert was not sent a second time
    EXPECT_LE(std::stoi(db().scalar(
                  "SELECT count(*) FROM op_category WHERE descriptions = 'Commit Test'")),
              1);
}

TEST_F(DataConTest, AReconnectRecordsTheLoggedInUsersNewSession) {
    data_->connectStep(ini_);
    const std::string id = logIn(1);
    int reportedPid = 0;
    // The callback records the pid the module reports after reconnecting.
    data_->setSessionChanged([&](int p) { reportedPid = p; });
    killSession();
    // A read after the loss makes the module reconnect. The new session is then recorded for the
    // logged-in user.
    data_->TempQuery->exec(QStringLiteral("SELECT 1 AS one"));
    const int newPid = data_->UniConnection1().backendPid();
    // The reported pid, the module's current pid and the pid stored in end_user must all be the
    // same.
    EXPECT_EQ(reportedPid, newPid);
    EXPECT_EQ(db().scalar("SELECT pid FROM end_user WHERE end_userid = $1::int", {id}),
              std::to_string(newPid));
    // status_up reads "1" again after the new session is recorded.
    EXPECT_EQ(db().scalar("SELECT status_up FROM end_user WHERE end_userid = $1::int", {id}), "1");
}

TEST_F(DataConTest, AReconnectAfterAnotherWorkstationTookTheAccountEndsTheProgram) {
    data_->connectStep(ini_);
    const std::string id = logIn(1);
    // another workstation ends this idle session and logs in: its session is recorded now
    killSession();
    // The user's row now records a pid and port other than this session's, as if another
    // workstation had logged in with the account.
    db().exec("UPDATE end_user SET pid = 424242, client_port = 5 WHERE end_userid = " + id);
    try {
        // The reconnect finds the account recorded for another session. The statement is not run;
        // a DbError carrying AccountTakenOverText is thrown instead.
        data_->TempQuery5->exec(
            QStringLiteral("UPDATE op_category SET descriptions = 'changed' WHERE officeid = 1"));
        ADD_FAILURE() << "the workstation went on with an account that is used elsewhere";
    } catch (const DbError& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), AccountTakenOverText);
    }
    // One request to end the program, and the other workstation's record is left unchanged.
    EXPECT_EQ(terminateRequests_, 1);
    EXPECT_EQ(db().scalar("SELECT pid::text FROM end_user WHERE end_userid = $1::int", {id}),
              "424242");
    // The update never reached the table.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_category WHERE descriptions = 'changed'"), "0");
}

// A server that crashed or restarted while the program sat idle is a lost connection like any
// other: the next statement reconnects once and runs.
TEST(ServerRestart, AnIdleSessionSurvivesOneRestartOfTheServer) {
    // This test does not use the fixture. It starts a cluster of its own through a script, because
    // the shared test server cannot be restarted.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // the server may run as another system user, which must reach its folder
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup);
    const QString cluster = dir.filePath(QStringLiteral("cluster"));
    const QString script = QString::fromStdString(pgtest::sourcePath("scripts/pg-cluster"));
    // Runs the script with a command and the cluster path and waits up to two minutes for a zero
    // exit code. The failure message's readAll is evaluated only when the check fails, so on
    // success the merged output is still unread and is returned trimmed. That is how the
    // "password" command's output becomes the password.
    auto run = [&](const QString& command) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(script, {command, cluster});
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().constData();
        return QString::fromUtf8(p.readAll()).trimmed();
    };
    run(QStringLiteral("start"));
    const QString password = run(QStringLiteral("password"));

    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    // Key 1 holds the password, key 2 the server and key 3 the database. The server is the
    // cluster's folder path, which libpq takes as a socket directory.
    pgtest::writeEncipheredValue(ini, "1", "Password", password);
    pgtest::writeEncipheredValue(ini, "2", "Server", cluster);
    pgtest::writeEncipheredValue(ini, "3", "Database", QStringLiteral("postgres"));
    // this throwaway server has only its superuser
    IniFile::writeString(ini, QStringLiteral("Control"), QStringLiteral("AllowSuperuser"),
                         QStringLiteral("1"));
    {
        // the program starts only on a database of its own schema version
        const QByteArray conninfo = QStringLiteral("host='%1' dbname=postgres user=postgres "
                                                   "password='%2'")
                                        .arg(cluster, password)
                                        .toUtf8();
        // The admin session is scoped to this block, so it is closed before the module connects.
        pgtest::Session admin(pgtest::ConnPtr(PQconnectdb(conninfo.constData())));
        // Writes the schema version the program expects, since connecting checks it.
        admin.exec("CREATE TABLE schema_version (version integer); INSERT INTO schema_version "
                   "VALUES (" +
                   std::to_string(VESTREL_SCHEMA_VERSION) + ")");
    }
    TDataCon data;
    int terminateRequests = 0;
    data.setTerminateRequest([&] { ++terminateRequests; });
    data.connectStep(ini);
    const int before = data.UniConnection1().backendPid();

    // Stopping and restarting ends the module's session while it is idle.
    run(QStringLiteral("stop")); // a fast shutdown, as a restart does
    run(QStringLiteral("start"));
    // The next read reconnects once and succeeds. The new pid differs from the one before, and the
    // program is not asked to end.
    data.TempQuery->exec(QStringLiteral("SELECT 1 AS one"));
    EXPECT_EQ(data.TempQuery->fieldAsString(QStringLiteral("one")), "1");
    EXPECT_EQ(data.RetryCount(), 1);
    EXPECT_NE(data.UniConnection1().backendPid(), before);
    EXPECT_EQ(terminateRequests, 0);
    // Stops the throwaway server; the temporary folder removes the cluster files when it goes out
    // of scope.
    run(QStringLiteral("stop"));
}

TEST_F(DataConTest, DatasetsRunTheirStatementsWithBoundParameters) {
    // Office 3 has two categories. Both collections fall in the same month, but on different days.
    db().exec("INSERT INTO op_category (descriptions, officeid) VALUES ('Fees', 3), ('Rent', 3);"
              "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
              "('Fees', 2234.5, 3, '2024-05-17'), "
              "('Rent', 10, 3, '2024-05-18')");
    data_->connectStep(ini_);
    logIn(3);
    SqlQuery* q = data_->Add_opList;
    // Parameters are set by name. The date is passed as a QDate, not text.
    q->setParam(QStringLiteral("office"), QStringLiteral("3"));
    q->setParam(QStringLiteral("dates"), QDate(2024, 5, 17));
    // Column 0 is the category and column 1 the amount shown for the chosen day. Fees is shown
    // formatted with grouping. Rent, which has no collection that day, shows empty text.
    q->open();
    ASSERT_EQ(q->rowCount(), 2);
    std::map<QString, QString> shown;
    for (int r = 0; r < q->rowCount(); ++r)
        shown[q->data(q->index(r, 0)).toString()] = q->data(q->index(r, 1)).toString();
    EXPECT_EQ(shown[QStringLiteral("Fees")], QStringLiteral("2,234.50"));
    EXPECT_EQ(shown[QStringLiteral("Rent")], QString());

    // a hostile value stays a value
    q->setParam(QStringLiteral("office"), QStringLiteral("3 or 1=1"));
    EXPECT_THROW(q->open(), DbError);
    // The failed open leaves the two earlier rows in place.
    EXPECT_EQ(q->rowCount(), 2) << "a failed run keeps the previous result";

    // The yearly view yields one row per year with a column per month. MAY sums both collections,
    // 2234.5 plus 10, to 2244.50. fieldAsString returns it unformatted.
    data_->Collections_office->setParam(QStringLiteral("value"), QStringLiteral("3"));
    data_->Collections_office->open();
    ASSERT_EQ(data_->Collections_office->recordCount(), 1);
    EXPECT_EQ(data_->Collections_office->fieldAsString(QStringLiteral("YEAR")), "2024");
    EXPECT_EQ(data_->Collections_office->fieldAsString(QStringLiteral("MAY")), "2244.50");
}

TEST_F(DataConTest, DatasetsOpenedTogetherMakeOneRoundTripAndFailAsAWhole) {
    db().exec("INSERT INTO op_category (descriptions, officeid) VALUES ('Fees', 6), ('Rent', 6);"
              "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
              "('Fees', 12.5, 6, '2024-05-17'), ('Rent', 10, 6, '2024-06-18')");
    data_->connectStep(ini_);
    logIn(6);
    int roundTrips = 0;
    int statements = 0;
    // The observer is called once per statement sent. `same` is true when a statement rides in the
    // same round trip as the one before, so round trips are counted only when it is false.
    data_->UniConnection1().setStatementObserver(
        [&](const QByteArray&, const std::vector<std::optional<QByteArray>>&, bool same) {
            ++statements;
            roundTrips += same ? 0 : 1;
        });
    SqlQuery* year = data_->Collections_office;
    SqlQuery* day = data_->Add_opList;
    year->setParam(QStringLiteral("value"), QStringLiteral("6"));
    day->setParam(QStringLiteral("office"), QStringLiteral("6"));
    day->setParam(QStringLiteral("dates"), QDate(2024, 5, 17));
    // The two datasets go out in one round trip: two statements, one trip.
    SqlQuery::openTogether({year, day});
    EXPECT_EQ(statements, 2);
    EXPECT_EQ(roundTrips, 1);
    ASSERT_EQ(year->recordCount(), 1);
    EXPECT_EQ(year->fieldAsString(QStringLiteral("MAY")), "12.50");
    EXPECT_EQ(year->fieldAsString(QStringLiteral("JUN")), "10.00");
    ASSERT_EQ(day->recordCount(), 2);
    // On the May day Fees shows 12.50 and Rent shows empty. Concatenating both rows gives "12.50"
    // whatever the row order.
    EXPECT_EQ(day->textAt(0, QStringLiteral("amounts")) + day->textAt(1, QStringLiteral("amounts")),
              "12.50");

    // a failing statement in the middle: its error goes on, no dataset changes, and the
    // session is ready for the next statement
    data_->Exp_tranlist->setParam(QStringLiteral("office"), QStringLiteral("not a number"));
    day->setParam(QStringLiteral("dates"), QDate(2024, 6, 18));
    try {
        // The day dataset has been moved to the June date but must keep its May rows after the
        // failure.
        SqlQuery::openTogether({year, data_->Exp_tranlist, day});
        ADD_FAILURE() << "the bad office number was taken";
    } catch (const DbError& e) {
        // The server's SQLSTATE for text that could not be read as the wanted type, marked as not
        // a lost connection.
        EXPECT_EQ(e.sqlState(), "22P02");
        EXPECT_FALSE(e.connectionLost());
    }
    EXPECT_EQ(day->textAt(0, QStringLiteral("amounts")) + day->textAt(1, QStringLiteral("amounts")),
              "12.50")
        << "a failed run keeps every previous result";
    // The session takes the next statement normally, so the failed batch left no half-read results
    // behind.
    data_->TempQuery->exec(QStringLiteral("SELECT 7 AS seven"));
    EXPECT_EQ(data_->TempQuery->fieldAsString(QStringLiteral("seven")), "7");

    // after a lost connection all of them run again on the new session
    killSession();
    // After the kill the batch reconnects and runs whole. The day dataset now shows the June date:
    // Rent 10.00 and Fees empty.
    SqlQuery::openTogether({year, day});
    EXPECT_EQ(data_->RetryCount(), 1);
    EXPECT_EQ(day->textAt(0, QStringLiteral("amounts")) + day->textAt(1, QStringLiteral("amounts")),
              "10.00");
    EXPECT_EQ(terminateRequests_, 0);
}

// A transaction's BEGIN travels with its first statement; a failing first statement still
// leaves nothing behind and the session ready; a transaction that sends nothing ends without a
// word to the server.
TEST_F(DataConTest, ATransactionBeginsInTheRoundTripOfItsFirstStatement) {
    data_->connectStep(ini_);
    logIn(6);
    PgSession& s = data_->UniConnection1();
    std::vector<std::pair<QByteArray, bool>> sent;
    s.setStatementObserver(
        [&](const QByteArray& text, const std::vector<std::optional<QByteArray>>&, bool same) {
            sent.emplace_back(text, same);
        });
    s.transaction([&] {
        s.exec(QStringLiteral("INSERT INTO op_category (descriptions, officeid) VALUES "
                              "('Pier A', 6)"));
        s.exec(QStringLiteral("INSERT INTO op_category (descriptions, officeid) VALUES "
                              "('Pier B', 6)"));
    });
    // Four sends: BEGIN, two inserts and COMMIT. BEGIN opens a round trip, the first insert joins
    // it, and the second insert goes in a trip of its own.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], std::make_pair(QByteArray("BEGIN"), false));
    EXPECT_TRUE(sent[1].second) << "the first statement rides with BEGIN";
    EXPECT_FALSE(sent[2].second);
    EXPECT_EQ(sent[3].first, "COMMIT");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM op_category WHERE descriptions LIKE 'Pier%'"),
              "2");

    sent.clear();
    EXPECT_THROW(s.transaction([&] {
        // The text 'six' cannot become an office number, so the first statement of the transaction
        // fails.
        s.exec(QStringLiteral("INSERT INTO op_category (descriptions, officeid) VALUES "
                              "('Pier C', 'six')")); // refused: no office number
        s.exec(QStringLiteral("INSERT INTO op_category (descriptions, officeid) VALUES "
                              "('Pier D', 6)"));
    }),
                 DbError);
    // BEGIN and the refused insert were sent. Pier D was not sent, and no COMMIT followed.
    EXPECT_EQ(sent.size(), 2u) << "nothing is sent after the refusal";
    // The session is usable at once. Only Pier A, Pier B and Pier E are stored, with neither Pier
    // C nor Pier D.
    s.exec(QStringLiteral("INSERT INTO op_category (descriptions, officeid) VALUES ('Pier E', 6)"));
    EXPECT_EQ(db().scalar("SELECT string_agg(descriptions, ',' ORDER BY descriptions) FROM "
                          "op_category WHERE descriptions LIKE 'Pier%'"),
              "Pier A,Pier B,Pier E");

    sent.clear();
    // A body that sends nothing causes no BEGIN or COMMIT, and the session still answers the next
    // read.
    s.transaction([] {});
    EXPECT_TRUE(sent.empty());
    data_->TempQuery->exec(QStringLiteral("SELECT 7 AS seven"));
    EXPECT_EQ(data_->TempQuery->fieldAsString(QStringLiteral("seven")), "7");
}

} // namespace

namespace {

// Statements of the data module's session that the server keeps prepared, by a piece of their
// text.
int preparedOnServer(TDataCon& data, const QString& piece) {
    // The piece is bound as a named parameter. strpos matches it anywhere in the stored statement
    // text. Only the module's own session's prepared statements are visible in this view.
    data.TempQuery->exec(QStringLiteral("SELECT count(*) AS n FROM pg_prepared_statements "
                                        "WHERE strpos(statement, :piece) > 0"),
                         {{QStringLiteral("piece"), piece}});
    return data.TempQuery->fieldAsString(QStringLiteral("n")).toInt();
}

} // namespace

// A statement sent again is prepared once and then run by name, alone or with others; a new
// server session after a lost connection knows none of them, and they are prepared there anew.
TEST_F(DataConTest, AStatementSentAgainRunsPreparedOnEverySession) {
    // Office 6 has a single "Dues" collection in August. The yearly view's AUG column shows it.
    db().exec("INSERT INTO op_category (descriptions, officeid) VALUES ('Dues', 6);"
              "INSERT INTO op_collection (coll_descrip, amounts, officeid, dates) VALUES "
              "('Dues', 12.5, 6, '2024-08-09')");
    data_->connectStep(ini_);
    logIn(6);
    SqlQuery* year = data_->Collections_office;
    SqlQuery* day = data_->Add_opList;
    year->setParam(QStringLiteral("value"), QStringLiteral("6"));
    day->setParam(QStringLiteral("office"), QStringLiteral("6"));
    day->setParam(QStringLiteral("dates"), QDate(2024, 8, 9));
    const QString yearText = QStringLiteral("opview_office");
    // After the first run nothing is prepared. The runs that follow prepare it once.
    year->open();
    EXPECT_EQ(preparedOnServer(*data_, yearText), 0) << "prepared on its first run";
    for (int i = 0; i < 3; ++i) {
        // Each pass adds 1 before reopening, so AUG reads 13.50, 14.50 and 15.50. The reopened
        // dataset returns fresh data each time.
        db().exec("UPDATE op_collection SET amounts = amounts + 1 WHERE officeid = 6 AND "
                  "coll_descrip = 'Dues'");
        year->open();
        EXPECT_EQ(year->fieldAsString(QStringLiteral("AUG")), QString::number(13.5 + i, 'f', 2))
            << "run " << i;
    }
    // Four runs, yet the server holds one prepared copy.
    EXPECT_EQ(preparedOnServer(*data_, yearText), 1);

    // The new session knows none of the earlier prepared statements.
    killSession();
    // run together, then alone, and together again on the new session
    for (int i = 0; i < 3; ++i) {
        // Run together and then alone, each dataset ends prepared once on the new session. The
        // amount stays 15.50 because nothing more is added.
        SqlQuery::openTogether({year, day});
        ASSERT_EQ(year->recordCount(), 1);
        EXPECT_EQ(year->fieldAsString(QStringLiteral("AUG")), "15.50");
        QString dues;
        for (int r = 0; r < day->recordCount(); ++r)
            if (day->textAt(r, QStringLiteral("descriptions")) == QLatin1String("Dues"))
                dues = day->textAt(r, QStringLiteral("amounts"));
        EXPECT_EQ(dues, "15.50");
        year->open();
    }
    EXPECT_EQ(preparedOnServer(*data_, yearText), 1);
    EXPECT_EQ(preparedOnServer(*data_, QStringLiteral("op_category.descriptions and dates")), 1);
    // and in a transaction
    data_->UniConnection1().transaction([&] {
        for (int i = 0; i < 3; ++i)
            data_->TempQuery5->exec(
                QStringLiteral("UPDATE op_collection SET amounts = amounts "
                               "+ 1 WHERE officeid = :office::integer AND coll_descrip = 'Dues'"),
                {{QStringLiteral("office"), QStringLiteral("6")}});
    });
    EXPECT_EQ(db().scalar(
                  "SELECT amounts FROM op_collection WHERE officeid = 6 AND coll_descrip = 'Dues'"),
              "18.50");
    // a statement asked to be prepared at once is prepared at its first send, the others not
    const std::vector<PgResult> once = data_->UniConnection1().execTogether(
        {{QStringLiteral("SELECT 1 AS sent_once"), {}},
         {QStringLiteral("SELECT officeid FROM offices WHERE officeid = :o::integer /* at once */"),
          {{QStringLiteral("o"), QStringLiteral("6")}},
          true}});
    // The last result belongs to the second statement and returns the bound office.
    EXPECT_EQ(once.back().text(0, 0), "6");
    EXPECT_EQ(preparedOnServer(*data_, QStringLiteral("/* at once */")), 1);
    EXPECT_EQ(preparedOnServer(*data_, QStringLiteral("sent_once")), 0);
    // The one kill in this test used exactly one reconnect.
    EXPECT_EQ(data_->RetryCount(), 1);
    EXPECT_EQ(terminateRequests_, 0);
}

// The update check reads on a worker while the main thread opens datasets together: the two
// take turns on the one connection, so neither sees a broken pipeline as a lost connection (which
// would use up the run's one reconnect before any real loss).
TEST_F(DataConTest, AWorkerAndTheMainThreadTakeTurnsOnTheConnection) {
    data_->connectStep(ini_);
    logIn(5);
    // The stop flag and read counter are atomics because both threads touch them. workerError is
    // read only after join, which orders the two threads.
    std::atomic<bool> stop{false};
    std::atomic<int> workerReads{0};
    std::string workerError;
    // Reads on the module's connection in a loop until stopped. The first exception ends the loop
    // and is kept in workerError.
    std::thread worker([&] {
        try {
            while (!stop) {
                data_->UniConnection1().exec(QStringLiteral("SELECT 1 AS one"));
                ++workerReads;
            }
        } catch (const std::exception& e) {
            workerError = e.what();
        }
    });
    // Meanwhile the main thread opens three datasets together, 300 times over.
    for (int i = 0; i < 300; ++i)
        SqlQuery::openTogether({data_->Main_doc, data_->Main1_doc, data_->Main2_doc});
    stop = true;
    worker.join();
    EXPECT_EQ(workerError, "");
    EXPECT_GT(workerReads.load(), 0);
    // Neither thread hit a broken pipeline that was taken for a lost connection, since no
    // reconnect was used.
    EXPECT_EQ(data_->RetryCount(), 0) << "a reconnect was used up without a lost connection";
    EXPECT_EQ(terminateRequests_, 0);
}
