#include "AccountsFixture.h"

#include "accounts/Login_form.h"
#include "accounts/PasswordHash.h"
#include "accounts/Signup_form.h"
#include "data/IniFile.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <libpq-fe.h>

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

TEST_F(Login, EscapeAndWindowCloseDoNotDismissIt) {
    open();
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Login_forms, window.data());
}

} // namespace
