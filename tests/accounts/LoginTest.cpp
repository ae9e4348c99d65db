#include "AccountsFixture.h"

#include "accounts/LoginCheck.h"
#include "accounts/Login_form.h"
#include "accounts/PasswordHash.h"
#include "accounts/Signup_form.h"
#include "data/ChangeAccount.h"
#include "data/IniFile.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <libpq-fe.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

const NotifierMessage WrongLogin{"Wrong email/number or password!", "", MessageIcon::Warning};
const NotifierMessage AlreadyIn{"This account is already log-in to other unit!", "",
                                MessageIcon::Warning};
const NotifierMessage LogInAgain{"Please log-in again, thank you!", "", MessageIcon::Information};

class Login : public AccountsTest {
protected:
    void TearDown() override {
        delete window.data();
        AccountsTest::TearDown();
    }

    TLogin_forms& open() {
        window = new TLogin_forms;
        Login_forms = window;
        window->show();
        return *window;
    }

    void attempt(const QString& name, const QString& password) {
        window->sEdit1->clear();
        window->sEdit2->clear();
        QTest::keyClicks(window->sEdit1, name);
        QTest::keyClicks(window->sEdit2, password);
        QTest::mouseClick(window->sButton1, Qt::LeftButton);
    }

    bool loginClosed() const { return !window || !window->isVisible(); }

    // Another workstation logged in to the account: its own connection, recorded in end_user as
    // a login records it.
    struct OtherClient {
        pgtest::ConnPtr conn;
        std::string pid;
    };
    OtherClient otherClientHolds(const std::string& id) {
        OtherClient c{pgtest::connect(db().name(), "VestrelDesk"), {}};
        c.pid = std::to_string(PQbackendPID(c.conn.get()));
        db().rows("UPDATE end_user SET status_up = 1, pid = a.pid, client_port = a.client_port "
                  "FROM pg_stat_activity a WHERE a.pid = $1::int AND end_userid = $2::int",
                  {c.pid, id});
        return c;
    }

    bool serverHasSession(const std::string& serverPid) {
        return db().scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int",
                           {serverPid}) != "0";
    }

    // A client that disconnects is removed from the activity view by its server process as that
    // process ends, a moment after the disconnect.
    bool waitUntilGone(const std::string& serverPid) {
        for (int i = 0; i < 1000; ++i) {
            if (!serverHasSession(serverPid))
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    std::string ownPid() const { return std::to_string(DataCon->UniConnection1().backendPid()); }

    QPointer<TLogin_forms> window;
};

TEST_F(Login, FirstLoginOfNewAccountIsAcceptedAndRecordsThisClient) {
    const std::string id = addAccount("ana@office.ph", PasswordHash::hash("s3cret").toStdString(),
                                      3, "", "Ana", "dela Cruz");
    open();
    EXPECT_EQ(pid.toStdString(), ownPid());

    attempt("ana@office.ph", "s3cret");

    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(loginClosed());
    EXPECT_EQ(Login_forms, nullptr);
    EXPECT_TRUE(ribbonShown());
    EXPECT_TRUE(MainForm->sPageControl1->isEnabled());
    EXPECT_EQ(MainForm->statusText(1), "WELCOME : ANA DELA CRUZ");
    EXPECT_EQ(userid.toStdString(), id);
    EXPECT_EQ(officeid, "3");
    EXPECT_EQ(column("status_up", id), "1");
    EXPECT_EQ(column("pid", id), ownPid());
    EXPECT_EQ(column("workstation", id), ChangeAccount::workstationName().toStdString());
    EXPECT_EQ(db().scalar("SELECT (now() - login_at < interval '1 minute')::text FROM end_user "
                          "WHERE end_userid = $1::int",
                          {id}),
              "true");
    EXPECT_EQ(column("client_port", id),
              db().scalar("SELECT client_port::text FROM pg_stat_activity WHERE pid = $1::int",
                          {ownPid()}));
}

TEST_F(Login, OneLiveSessionPerAccount) {
    const std::string id =
        addAccount("central@office.ph", PasswordHash::hash("pw").toStdString(), 5, "1");
    OtherClient first = otherClientHolds(id);
    open();

    // The first client is alive and was active within the hour.
    attempt("central@office.ph", "pw");
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{AlreadyIn});
    EXPECT_FALSE(loginClosed());
    EXPECT_FALSE(ribbonShown());
    EXPECT_EQ(column("pid", id), first.pid);
    EXPECT_TRUE(serverHasSession(first.pid));
    // The matched account's roles are applied even though the attempt is refused.
    EXPECT_TRUE(buttonShown("sSpeedButton6"));
    EXPECT_TRUE(buttonShown("sSpeedButton4"));
    EXPECT_FALSE(buttonShown("sSpeedButton2"));
    EXPECT_FALSE(buttonShown("sSpeedButton5"));

    // A holder that recorded its workstation is named on a second line, with its login time.
    db().admin().exec("UPDATE end_user SET workstation = 'TREASURY-PC2', "
                      "login_at = '2026-03-02 08:05:00' WHERE end_userid = " +
                      id);
    messages.clear();
    attempt("central@office.ph", "pw");
    const NotifierMessage named{"This account is already log-in to other unit!\n"
                                "Workstation TREASURY-PC2, since 08:05",
                                "", MessageIcon::Warning};
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{named});
    EXPECT_FALSE(loginClosed());

    // With an idle limit of 0 minutes the first client counts as idle past it: its session is
    // ended and the user asked to try again.
    IniFile::writeInteger(iniName(), "Control", "SessionIdleMinutes", 0);
    messages.clear();
    attempt("central@office.ph", "pw");
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{LogInAgain});
    EXPECT_FALSE(loginClosed());
    EXPECT_FALSE(ribbonShown());
    EXPECT_FALSE(serverHasSession(first.pid));
    PGresult* r = PQexec(first.conn.get(), "SELECT 1");
    EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK) << "the first client's session still works";
    PQclear(r);

    // The next attempt finds no live session and takes the account over.
    messages.clear();
    attempt("central@office.ph", "pw");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(loginClosed());
    EXPECT_TRUE(ribbonShown());
    EXPECT_EQ(column("pid", id), ownPid());
}

TEST_F(Login, AccountWhoseClientHasExitedIsAcceptedAtOnce) {
    const std::string id = addAccount("ana@office.ph", PasswordHash::hash("pw").toStdString());
    {
        OtherClient first = otherClientHolds(id);
        const std::string firstPid = first.pid;
        first.conn.reset();
        ASSERT_TRUE(waitUntilGone(firstPid));
    }
    open();
    attempt("ana@office.ph", "pw");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ribbonShown());
    EXPECT_EQ(column("pid", id), ownPid());
}

TEST_F(Login, SessionRecordedByThisClientIsNotAnotherUnit) {
    // The same account logging in again over this very connection (after a reconnect recorded
    // it, say) must neither be refused nor end the program's own session, whatever the limit.
    const std::string id = addAccount("ana@office.ph", PasswordHash::hash("pw").toStdString());
    db().rows("UPDATE end_user SET status_up = 1, pid = a.pid, client_port = a.client_port "
              "FROM pg_stat_activity a WHERE a.pid = $1::int AND end_userid = $2::int",
              {ownPid(), id});
    IniFile::writeInteger(iniName(), "Control", "SessionIdleMinutes", 0);
    open();
    attempt("ana@office.ph", "pw");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ribbonShown());
    EXPECT_TRUE(DataCon->UniConnection1().isOpen());
    EXPECT_EQ(DataCon->RetryCount(), 0);
}

TEST_F(Login, NameAndPasswordMustMatchExactly) {
    addAccount("Ana@Office.ph", PasswordHash::hash("Secret").toStdString());
    addAccount("plain@office.ph", "Secret");
    addAccount("blank@office.ph", "");
    addAccount("hashed-blank@office.ph", PasswordHash::hash("").toStdString());
    struct Case {
        const char* what;
        const char* name;
        const char* password;
    };
    const Case cases[] = {
        {"name in other letter case", "ana@office.ph", "Secret"},
        {"password in other letter case", "Ana@Office.ph", "secret"},
        {"plain-text password in other letter case", "plain@office.ph", "SECRET"},
        {"wrong password", "Ana@Office.ph", "Secret1"},
        {"unknown name", "nobody@office.ph", "Secret"},
        {"name with a blank", "Ana@Office.ph ", "Secret"},
        {"a pattern for the name", "%", "Secret"},
        {"empty", "", ""},
        {"empty password of an account that stores an empty one", "blank@office.ph", ""},
        {"empty password of an account that stores its hash", "hashed-blank@office.ph", ""},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        attempt(c.name, c.password);
        EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{WrongLogin});
        EXPECT_FALSE(loginClosed());
        EXPECT_FALSE(ribbonShown());
        EXPECT_TRUE(userid.isEmpty());
    }
    // A name holding a NUL character is refused whole, never cut short to a name that exists.
    messages.clear();
    window->login(QStringLiteral("Ana@Office.ph") + QChar(u'\0') + QStringLiteral("junk"),
                  QStringLiteral("Secret"));
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{WrongLogin});
    EXPECT_TRUE(userid.isEmpty());
    EXPECT_EQ(db().scalar("SELECT passwords FROM end_user WHERE usernames = 'plain@office.ph'"),
              "Secret");
}

TEST_F(Login, PlainTextPasswordIsReplacedByItsHashAtFirstLogin) {
    const std::string id = addAccount("old@office.ph", "it's-Plain");
    open();
    attempt("old@office.ph", "it's-Plain");
    ASSERT_TRUE(ribbonShown());

    const QString stored = QString::fromStdString(column("passwords", id));
    EXPECT_TRUE(stored.startsWith("$argon2id$")) << stored.toStdString();
    EXPECT_EQ(PasswordHash::verify(stored, "it's-Plain"), PasswordHash::Check::Match);

    // From now on only the password opens the account, not the stored text itself.
    db().exec("UPDATE end_user SET status_up = NULL");
    delete window.data();
    open();
    attempt("old@office.ph", stored);
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{WrongLogin});
    messages.clear();
    attempt("old@office.ph", "it's-Plain");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(loginClosed());
}

// CPU time this thread spends in `f`: the password work runs here, while waiting for the server
// does not count.
double threadCpuMs(const std::function<void()>& f) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
}

TEST_F(Login, EveryRefusedAttemptCostsTheSamePasswordWork) {
    addAccount("hashed@office.ph", PasswordHash::hash("right").toStdString());
    addAccount("plain@office.ph", "right");
    addAccount("blank@office.ph", "");
    // the cheapest of a few tries, so a busy machine does not make a case look dearer
    auto cost = [](const char* name, const char* password) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            best = std::min(best, threadCpuMs([&] {
                                EXPECT_FALSE(LoginCheck::findAccount(QString::fromUtf8(name),
                                                                     QString::fromUtf8(password)));
                            }));
        }
        return best;
    };
    const double hashed = cost("hashed@office.ph", "wrong");
    struct Case {
        const char *what, *name, *password;
    };
    const Case cases[] = {
        {"plain-text password, wrong", "plain@office.ph", "wrong"},
        {"no such account", "nobody@office.ph", "wrong"},
        {"empty stored password, empty typed", "blank@office.ph", ""},
        {"empty password typed", "hashed@office.ph", ""},
    };
    for (const Case& c : cases) {
        const double ms = cost(c.name, c.password);
        EXPECT_GT(ms, hashed / 2) << c.what << ": " << ms << " ms against " << hashed
                                  << " ms for a wrong password of a hashed account";
    }
}

TEST_F(Login, RibbonButtonsFollowAccountTypeAndOffice) {
    struct Case {
        const char* what;
        int office;
        const char* endType;
        bool office_, particular, expenses, transaction;
    };
    const Case cases[] = {
        {"central office, account type 1", 5, "1", true, false, true, false},
        {"central office, no account type", 5, "", false, false, true, false},
        {"other office, account type 1", 2, "1", true, true, false, true},
        {"other office, account type 2", 4, "2", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().admin().exec("DELETE FROM end_user");
        addAccount("user@office.ph", PasswordHash::hash("pw").toStdString(), c.office, c.endType);
        newMainForm();
        delete window.data();
        open();
        attempt("user@office.ph", "pw");
        ASSERT_TRUE(ribbonShown());
        EXPECT_EQ(buttonShown("sSpeedButton6"), c.office_);
        EXPECT_EQ(buttonShown("sSpeedButton2"), c.particular);
        EXPECT_EQ(buttonShown("sSpeedButton4"), c.expenses);
        EXPECT_EQ(buttonShown("sSpeedButton5"), c.transaction);
        // "Status" goes with office 5, as "Expenses" does
        EXPECT_EQ(buttonShown("sSpeedButton8"), c.expenses);
        EXPECT_EQ(officeid.toInt(), c.office);
    }
}

TEST_F(Login, EnterInEitherEditLogsInAndIsSwallowed) {
    for (QLineEdit* TLogin_forms::*edit : {&TLogin_forms::sEdit1, &TLogin_forms::sEdit2}) {
        db().admin().exec("DELETE FROM end_user");
        addAccount("ana@office.ph", PasswordHash::hash("pw").toStdString());
        newMainForm();
        delete window.data();
        open();
        QTest::keyClicks(window->sEdit1, "ana@office.ph");
        QTest::keyClicks(window->sEdit2, "pw");
        QLineEdit* target = window.data()->*edit;
        SCOPED_TRACE(target->objectName().toStdString());
        QSignalSpy passedOn(target, &QLineEdit::returnPressed);
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(passedOn.count(), 0);
        EXPECT_TRUE(ribbonShown());
        EXPECT_TRUE(loginClosed());
    }
}

TEST_F(Login, CreateNewAccountOpensOneSignupWindowOwnedByTheLogin) {
    open();
    QTest::mouseClick(window->sButton2, Qt::LeftButton);
    ASSERT_NE(Signup_forms, nullptr);
    TSignup_forms* first = Signup_forms;
    EXPECT_EQ(first->parent(), window.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isModal());
    QTest::mouseClick(window->sButton2, Qt::LeftButton);
    EXPECT_EQ(Signup_forms, first);
}

TEST_F(Login, CrossEndsTheProgramWithoutLoggingIn) {
    const std::string id = addAccount("ana@office.ph", PasswordHash::hash("pw").toStdString());
    open();
    QTest::keyClicks(window->sEdit1, "ana@office.ph");
    QTest::keyClicks(window->sEdit2, "pw");
    QTest::mouseClick(window->sSpeedButton1, Qt::LeftButton);
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(ribbonShown());
    EXPECT_EQ(column("status_up", id), "");
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(Login, EscapeDoesNotDismissItAndClosingItEndsTheProgram) {
    open();
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(terminations, 0);
    // Closed without a login, the window does not leave the main window locked: the program
    // ends, as with "X".
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Login_forms, nullptr);
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(ribbonShown());
}

// Every statement of the program's connection goes to the server's log with its values, as
// where an administrator logs statements.
class LoggedLogin : public Login {
public:
    static void SetUpTestSuite() {
        Login::SetUpTestSuite();
        db().admin().exec("ALTER DATABASE " + db().name() + " SET log_statement = 'all';" +
                          "ALTER DATABASE " + db().name() + " SET log_parameter_max_length = -1;");
    }
};

TEST_F(LoggedLogin, PlainTextPasswordIsUpgradedWithoutReachingTheServerLog) {
    const std::string secret = "Legacy-Pass-4417";
    const std::string id = addAccount("legacy@office.ph", secret);
    const QString log = QString::fromStdString(pgtest::server().host + "/server.log");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    const qint64 from = file.size();

    open();
    attempt("legacy@office.ph", QString::fromStdString(secret));
    ASSERT_TRUE(ribbonShown());
    EXPECT_TRUE(QString::fromStdString(column("passwords", id)).startsWith("$argon2id$"));

    ASSERT_TRUE(file.seek(from));
    const QByteArray written = file.readAll();
    // the log does hold this login's statements and their values...
    EXPECT_TRUE(written.contains("Update end_user set passwords")) << written.constData();
    EXPECT_TRUE(written.contains("'legacy@office.ph'")) << written.constData();
    // ...but never the password
    EXPECT_FALSE(written.contains(secret.c_str())) << written.constData();
}

} // namespace
