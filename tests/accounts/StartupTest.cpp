/*
 * Tests the start-up window and ShowStartup from checking for a newer version up to handing over
 * to the log-in window and, after the log-in, opening each query of the connection. The fixture
 * sets the installed version and the updater's program name, and gives the running-updater check a
 * name unique to this process. runStartup replaces the updater's folder, running name and start
 * function, so nothing is launched and every start is recorded in started; loadingShown texts
 * collect in labels. Runs settle in three steps: events, then the thread pool's worker, then
 * events again. Other tests use ShowStartup and a table lock to hold the check and watch the
 * progress window.
 */
#include "AccountsFixture.h"

#include "accounts/Login_form.h"
#include "accounts/Startup.h"
#include "accounts/Welcome_form.h"
#include "data/DataConn.h"
#include "data/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Records what the start-up window tries to start, what it shows while loading, and the
// configuration file's content before the run.
class Startup : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // The installed version that published versions are compared against.
        currentversion = "1.2.0";
        apps = "ZandrelUpdater";
        // A name of this test's own, so a real updater (or another test run) does not answer.
        updaterName =
            QStringLiteral("TZandrel_Updater-test-%1").arg(QCoreApplication::applicationPid());
        // A snapshot, so any write to the configuration file shows as a change.
        iniBefore = readIni();
    }

    void TearDown() override {
        delete window.data();
        // Cleared so a later test does not find this test's log-in window through the global.
        Login_forms = nullptr;
        AccountsTest::TearDown();
    }

    // Shows the start-up window and lets it run to the hand-over: the posted start message,
    // the loading step on its worker, then the queued label texts and the hand-over itself.
    void runStartup() {
        window = new TWelcome_forms(*DataCon);
        Welcome_forms = window;
        // With apps as set above, a started updater's path is /opt/vestrel/ZandrelUpdater.
        window->updater.programFolder = "/opt/vestrel";
        window->updater.runningName = updaterName;
        // Records the program instead of starting it, and reports success.
        window->updater.start = [this](const QString& program) {
            started << program;
            return true;
        };
        QObject::connect(window.data(), &TWelcome_forms::loadingShown,
                         [this](const QString& text) { labels << text; });
        window->show();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    QByteArray readIni() {
        QFile f(iniName());
        // An unreadable or missing file reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The version written under upControl for the updater to install.
    QString versionup() { return IniFile::readString(iniName(), "upControl", "versionup"); }

    bool loginShown() const { return Login_forms && Login_forms->isVisible(); }

    QString updaterName;
    QByteArray iniBefore;
    QStringList started;
    QStringList labels;
    QPointer<TWelcome_forms> window;
};

TEST_F(Startup, HandsOverToTheLoginThenLoadsEveryQueryOnTheAccountsSession) {
    addAccount("ana@office.ph", "ana-pass-1", 4);
    runStartup();

    // Before the login nothing of an office is read: the sign-in role may not.
    EXPECT_TRUE(labels.isEmpty());
    // Before the log-in the progress bar has no range, so it runs as a marquee.
    EXPECT_EQ(window->sProgressBar1->maximum(), 0) << "a marquee";
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(loginShown());
    // The log-in window is a child of the start-up window.
    EXPECT_EQ(Login_forms->parent(), window.data());
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(readIni(), iniBefore);
    EXPECT_TRUE(started.isEmpty());

    // Logged in directly through the window's method, which starts the loading on the account's
    // own session.
    Login_forms->login("ana@office.ph", "ana-pass-1");
    ASSERT_TRUE(messages.messages().empty());
    flushDeletes();
    // the start-up window comes back and names each query as it opens them
    EXPECT_TRUE(window);
    // The loading runs on the worker, and its label texts arrive as queued events.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    flushDeletes();

    QStringList expected;
    // One label per SqlQuery among the connection's components, in component order, written as the
    // window writes them.
    for (QObject* c : DataCon->components())
        if (qobject_cast<SqlQuery*>(c))
            expected << "Loding " + c->objectName() + "...";
    // The first seven labels fix the order of the temporary queries.
    EXPECT_EQ(labels.mid(0, 7),
              (QStringList{"Loding TempQuery...", "Loding TempQuery1...", "Loding TempQuery3...",
                           "Loding TempQuery2...", "Loding TempQuery4...", "Loding TempQuery5...",
                           "Loding TempQuery6..."}));
    EXPECT_EQ(labels, expected);
    // A sample of the queries is open once loading is done.
    for (SqlQuery* q : {DataCon->Expenses_list, DataCon->Main1_doc, DataCon->Category_list})
        EXPECT_TRUE(q->isActive()) << q->objectName().toStdString();
    // then it closes and frees itself
    EXPECT_FALSE(window);
    EXPECT_EQ(Welcome_forms, nullptr);
}

TEST_F(Startup, ALoginClosedWithoutAnAccountClosesTheStartupWindow) {
    runStartup();
    ASSERT_TRUE(loginShown());
    // Freeing the log-in window without an account also frees the start-up window, and no query is
    // loaded.
    delete Login_forms;
    flushDeletes();
    EXPECT_FALSE(window);
    EXPECT_EQ(Welcome_forms, nullptr);
    EXPECT_TRUE(labels.isEmpty());
}

TEST_F(Startup, UpdateCheck) {
    // Each case sets the published versions and whether an updater is already running, then gives
    // the expected versionup and whether a start follows.
    struct Case {
        const char* what;
        const char* published;
        bool updaterRunning;
        const char* versionup; // nullptr: the configuration file stays as it was
        bool starts;
    };
    const Case cases[] = {
        {"nothing published", "", false, nullptr, false},
        {"nothing above the installed version", "('0.9.5'), ('1.2.0'), ('1.1.10')", false, nullptr,
         false},
        {"two newer: the lower one, in version order", "('1.12.0'), ('1.2.0'), ('1.10.0')", false,
         "1.10.0", true},
        {"an updater already running", "('1.3.0')", true, "1.3.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().admin().exec("DELETE FROM ops_update");
        // An empty list publishes nothing, and no insert is run.
        if (*c.published)
            db().admin().exec(std::string("INSERT INTO ops_update VALUES ") + c.published);
        started.clear();
        // Cleared first, so the version written by the run can be told apart.
        IniFile::writeString(iniName(), "upControl", "versionup", "");
        iniBefore = readIni();
        // A local server listening under updaterName is what the window finds as an updater
        // already running.
        QLocalServer running;
        if (c.updaterRunning) {
            ASSERT_TRUE(running.listen(updaterName)) << running.errorString().toStdString();
        }

        // Each case starts a new window; the one from the case before is freed.
        delete window.data();
        runStartup();

        if (c.versionup)
            EXPECT_EQ(versionup(), c.versionup);
        else
            EXPECT_EQ(readIni(), iniBefore);
        EXPECT_EQ(started, c.starts ? QStringList{"/opt/vestrel/ZandrelUpdater"} : QStringList{});
        EXPECT_TRUE(loginShown());
        EXPECT_TRUE(messages.messages().empty());
    }
}

TEST_F(Startup, FailingUpdateCheckIsReportedAndStartUpGoesOnToTheLogin) {
    db().admin().exec("INSERT INTO ops_update VALUES ('2.0')");
    QTemporaryDir dir;
    // A file in a folder that does not exist, so writing the newer version fails.
    const QString unwritable = dir.filePath("missing-folder/System_Control.ini");
    IniName = unwritable;
    runStartup();

    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.contains("newer version"));
    // The warning names the folder, and start-up still reaches the log-in without starting
    // anything.
    EXPECT_TRUE(messages.messages()[0].text.contains("missing-folder"));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(loginShown());
}

TEST_F(Startup, WaitsForTheConnection) {
    // Without the connection's ok status the window stays up: no log-in window and no loading.
    con_stat.clear();
    runStartup();
    EXPECT_TRUE(labels.isEmpty());
    EXPECT_EQ(Login_forms, nullptr);
    EXPECT_TRUE(window->isVisible());
}

// Counts the times a widget comes on screen.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    // Counts each Show event and passes every event on unchanged.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show)
            ++shown;
        return QObject::eventFilter(watched, e);
    }
};

TEST_F(Startup, ShowStartupShowsTheLoginAsTheFirstWindowOnce) {
    int loginPainted = 0;
    // The callback counts how many times the log-in window gets painted.
    ShowStartup(*DataCon, MainWindow(), [&] { ++loginPainted; });
    window = Welcome_forms;
    ASSERT_TRUE(window);
    ShowCounter progress;
    // Installed after ShowStartup, so it counts only shows that come later.
    window->installEventFilter(&progress);
    // ShowStartup connects first and leaves the status at ok.
    EXPECT_EQ(con_stat, "ok");
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->parent(), MainWindow());
    // A second call keeps the same start-up window.
    ShowStartup(*DataCon, MainWindow());
    EXPECT_EQ(Welcome_forms, window.data());
    // Set before events run, because the check itself runs only once they are processed.
    window->updater.runningName = updaterName;
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_TRUE(loginShown());
    EXPECT_EQ(Login_forms->windowModality(), Qt::ApplicationModal);
    // the quick check never brought the progress window on screen
    EXPECT_EQ(progress.shown, 0);
    // Not yet painted before it is exposed.
    EXPECT_EQ(loginPainted, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Login_forms));
    // The first paint reports within five seconds, and a repaint does not report again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return loginPainted == 1; }, 5000));
    Login_forms->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(loginPainted, 1) << "once";
}

TEST_F(Startup, ASlowUpdateCheckShowsTheProgressWindowUntilTheLogin) {
    // another session holds the published versions, so the check waits for it
    pgtest::Session holder(pgtest::connectAdmin(db().name()));
    // The open transaction's lock keeps the check waiting on ops_update.
    holder.exec("BEGIN; LOCK TABLE ops_update IN ACCESS EXCLUSIVE MODE");
    ShowStartup(*DataCon, MainWindow());
    window = Welcome_forms;
    ASSERT_TRUE(window);
    window->updater.runningName = updaterName;
    EXPECT_FALSE(window->isVisible());
    // The window appears only after ShowAfterMs; five seconds of slack are added to the wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->isVisible(); }, TWelcome_forms::ShowAfterMs + 5000));
    EXPECT_EQ(Login_forms, nullptr);
    EXPECT_EQ(window->sProgressBar1->maximum(), 0) << "a marquee";

    // Releasing the lock lets the check finish and the log-in window replace the progress window.
    holder.exec("COMMIT");
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginShown(); }, 10000));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(Startup, ACheckMadeWhileConnectingHandsOverAtOnceAndItsFailureIsTold) {
    // a second check would wait for this lock and bring the progress window up
    pgtest::Session holder(pgtest::connectAdmin(db().name()));
    holder.exec("BEGIN; LOCK TABLE ops_update IN ACCESS EXCLUSIVE MODE");
    // The fourth argument is a failure from the connecting step; the window reports it and hands
    // over without checking again.
    ShowStartup(*DataCon, MainWindow(), {}, QStringLiteral("the server went away"));
    window = Welcome_forms;
    ASSERT_TRUE(window);
    window->updater.runningName = updaterName;
    // Shown within ShowAfterMs, so the progress window never had to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginShown(); }, TWelcome_forms::ShowAfterMs));
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.messages()[0].text,
              QStringLiteral("Could not check for a newer version of the program:\n"
                             "the server went away"));
    // Ends the transaction that held the lock.
    holder.exec("COMMIT");
}

} // namespace
