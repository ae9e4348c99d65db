/*
 * Tests the login window against a live database. Each test makes accounts with addAccount, opens
 * a TLogin_forms with open() and logs in through attempt(). It then checks the captured messages,
 * whether the window closed, the ribbon and the columns the login records in end_user. OtherClient
 * stands for a second workstation: a direct libpq connection as the account's role that records
 * its own login, so the one-session-per-account rule can be tested. A closed connection's server
 * process leaves pg_stat_activity only a little later, so waitUntilGone polls for it. The window
 * is held in a QPointer, which becomes null if the window deletes itself.
 */
#include "AccountsFixture.h"

#include "accounts/LoginCheck.h"
#include "accounts/Login_form.h"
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

// Expected messages are compared whole: text, caption and icon.
const NotifierMessage WrongLogin{"Wrong email/number or password!", "", MessageIcon::Warning};
const NotifierMessage AlreadyIn{"This account is already log-in to other unit!", "",
                                MessageIcon::Warning};
const NotifierMessage LogInAgain{"Please log-in again, thank you!", "", MessageIcon::Information};
const std::string Pw = "pass-word-1";

class Login : public AccountsTest {
protected:
    // data() is null once the window has deleted itself, and deleting null does nothing.
    void TearDown() override {
        delete window.data();
        AccountsTest::TearDown();
    }

    TLogin_forms& open() {
        window = new TLogin_forms(*DataCon);
        // The global is set as the program sets it, so tests can check that a login clears it.
        Login_forms = window;
        window->show();
        return *window;
    }

    // Both edits are cleared and retyped before each click, so earlier attempts leave nothing
    // behind.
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
    // The connection stays open inside the returned struct, which keeps the other workstation's
    // session alive. It records its login with an idle limit of 60, and with no live holder the
    // expected verdict is "free".
    OtherClient otherClientHolds(const std::string& login, const std::string& password) {
        OtherClient c{
            pgtest::connectAs(pgtest::accountRole(login), password, db().name(), "VestrelDesk"),
            {}};
        // The server process id as text, to compare with end_user's pid column and
        // pg_stat_activity.
        c.pid = std::to_string(PQbackendPID(c.conn.get()));
        PGresult* r = PQexec(c.conn.get(), "SELECT verdict FROM vestrel_record_login('OTHER', 60)");
        EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), "free");
        PQclear(r);
        return c;
    }

    bool serverHasSession(const std::string& serverPid) {
        return db().scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int",
                           {serverPid}) != "0";
    }

    // A client that disconnects is removed from the activity view by its server process as that
    // process ends, a moment after the disconnect.
    bool waitUntilGone(const std::string& serverPid) {
        // 1000 tries of 10 ms give the process about 10 s to leave the view.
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
    const std::string id = addAccount("ana@office.ph", "s3cret-pass", 3, "", "Ana", "dela Cruz");
    open();
    // Before any login, the global pid already holds the sign-in connection's process id.
    EXPECT_EQ(pid.toStdString(), ownPid());

    attempt("ana@office.ph", "s3cret-pass");

    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(loginClosed());
    EXPECT_EQ(Login_forms, nullptr);
    EXPECT_TRUE(ribbonShown());
    EXPECT_TRUE(MainWindow()->sPageControl1->isEnabled());
    // The status bar shows the full name in capitals, first and last joined by a space.
    EXPECT_EQ(MainWindow()->statusText(1), "WELCOME : ANA DELA CRUZ");
    EXPECT_EQ(userid.toStdString(), id);
    EXPECT_EQ(officeid, "3");
    EXPECT_EQ(column("status_up", id), "1");
    EXPECT_EQ(column("pid", id), ownPid());
    EXPECT_EQ(column("workstation", id), ChangeAccount::workstationName().toStdString());
    EXPECT_EQ(db().scalar("SELECT (now() - login_at < interval '1 minute')::text FROM end_user "
                          "WHERE end_userid = $1::int",
                          {id}),
              "true");
    // the program now works as the account's own role, and the sign-in session is gone
    EXPECT_EQ(DataCon->UniConnection1()
                  .exec(QStringLiteral("SELECT session_user::text"))
                  .text(0, 0)
                  .toStdString(),
              pgtest::accountRole("ana@office.ph"));
    // After the switch to the account's role, pid follows the new connection's server process.
    EXPECT_EQ(pid.toStdString(), ownPid());
}

TEST_F(Login, OneLiveSessionPerAccount) {
    // An office 5, account type 1 account, whose buttons are checked below even though it is
    // refused.
    const std::string id = addAccount("central@office.ph", Pw, 5, "1");
    OtherClient first = otherClientHolds("central@office.ph", Pw);
    open();

    // The first client is alive and was active within the hour.
    db().admin().exec("UPDATE end_user SET workstation = NULL WHERE end_userid = " + id);
    // The attempt is refused while the first client is live, and end_user keeps the first client's
    // pid.
    attempt("central@office.ph", QString::fromStdString(Pw));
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
    attempt("central@office.ph", QString::fromStdString(Pw));
    const NotifierMessage named{"This account is already log-in to other unit!\n"
                                "Workstation TREASURY-PC2, since 08:05",
                                "", MessageIcon::Warning};
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{named});
    EXPECT_FALSE(loginClosed());

    // With an idle limit of 0 minutes the first client counts as idle past it: its session is
    // ended and the user asked to try again.
    db().admin().exec("UPDATE end_user SET workstation = NULL WHERE end_userid = " + id);
    // An idle limit of 0 minutes in the ini file makes any live holder count as idle.
    IniFile::writeInteger(iniName(), "Control", "SessionIdleMinutes", 0);
    messages.clear();
    attempt("central@office.ph", QString::fromStdString(Pw));
    EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{LogInAgain});
    EXPECT_FALSE(loginClosed());
    EXPECT_FALSE(ribbonShown());
    EXPECT_FALSE(serverHasSession(first.pid));
    // The first client's connection was ended by the server, not just marked, so a query on it
    // fails.
    PGresult* r = PQexec(first.conn.get(), "SELECT 1");
    EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK) << "the first client's session still works";
    PQclear(r);

    // The next attempt finds no live session and takes the account over.
    ASSERT_TRUE(waitUntilGone(first.pid));
    messages.clear();
    attempt("central@office.ph", QString::fromStdString(Pw));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(loginClosed());
    EXPECT_TRUE(ribbonShown());
    EXPECT_EQ(column("pid", id), ownPid());
}

TEST_F(Login, AccountWhoseClientHasExitedIsAcceptedAtOnce) {
    const std::string id = addAccount("ana@office.ph", Pw);
    {
        OtherClient first = otherClientHolds("ana@office.ph", Pw);
        const std::string firstPid = first.pid;
        // Closing the connection ends the other session, while end_user still records its pid. The
        // login must still be accepted.
        first.conn.reset();
        ASSERT_TRUE(waitUntilGone(firstPid));
    }
    open();
    attempt("ana@office.ph", QString::fromStdString(Pw));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ribbonShown());
    EXPECT_EQ(column("pid", id), ownPid());
}

TEST_F(Login, NameAndPasswordMustMatchExactly) {
    addAccount("Ana@Office.ph", "Secret-Pass");
    open();
    struct Case {
        const char* what;
        const char* name;
        const char* password;
    } cases[] = {
        {"name in other letter case", "ana@office.ph", "Secret-Pass"},
        {"password in other letter case", "Ana@Office.ph", "secret-pass"},
        {"unknown name", "nobody@office.ph", "Secret-Pass"},
        {"empty password", "Ana@Office.ph", ""},
        {"name with a quote", "Ana@Office.ph' OR '1'='1", "Secret-Pass"},
    };
    // The name is matched in exact case too. The quoted name is taken as plain data and matches no
    // account.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        attempt(QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{WrongLogin});
        EXPECT_FALSE(loginClosed());
        EXPECT_FALSE(ribbonShown());
        // the window keeps what was typed
        EXPECT_EQ(window->sEdit1->text(), QString::fromUtf8(c.name));
    }
    messages.clear();
    attempt("Ana@Office.ph", "Secret-Pass");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ribbonShown());
}

// An account that the server does not let in says why, once its password is right; with a
// wrong password it is refused like any other.
TEST_F(Login, AnAccountNotYetOrNoLongerApprovedSaysWhy) {
    // Each state is written directly, and the role is set NOLOGIN to match, so the server itself
    // refuses the connection.
    struct Case {
        const char* state;
        const char* says;
    } cases[] = {
        {"pending", "waits for approval"},
        {"refused", "was refused"},
        {"disabled", "is disabled"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        db().admin().exec("DELETE FROM end_user");
        const std::string id = addAccount("ana@office.ph", Pw);
        db().admin().exec("UPDATE end_user SET account_state = '" + std::string(c.state) +
                          "' WHERE end_userid = " + id + "; ALTER ROLE " +
                          pgtest::accountRole("ana@office.ph") + " NOLOGIN");
        messages.clear();
        // A wrong password gets the ordinary refusal, so the account's state is told only to
        // someone who knows the password.
        attempt("ana@office.ph", "wrong-password");
        EXPECT_EQ(messages.messages(), std::vector<NotifierMessage>{WrongLogin});
        messages.clear();
        attempt("ana@office.ph", QString::fromStdString(Pw));
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.messages()[0].text.contains(QLatin1String(c.says)))
            << messages.messages()[0].text.toStdString();
        EXPECT_FALSE(loginClosed());
        EXPECT_FALSE(ribbonShown());
        // The refused login records nothing: status_up reads empty.
        EXPECT_EQ(column("status_up", id), "");
    }
}

TEST_F(Login, RibbonButtonsFollowAccountTypeAndOffice) {
    struct Case {
        const char* what;
        int office;
        const char* endType;
        bool office_, particular, expenses, transaction;
    };
    // From these cases: button 6 follows account type 1, button 4 follows office 5, and buttons 2
    // and 5 follow any office other than 5.
    const Case cases[] = {
        {"central office, account type 1", 5, "1", true, false, true, false},
        {"central office, no account type", 5, "", false, false, true, false},
        {"other office, account type 1", 2, "1", true, true, false, true},
        {"other office, account type 2", 4, "2", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().admin().exec("DELETE FROM end_user");
        addAccount("user@office.ph", Pw, c.office, c.endType);
        // A fresh main window and login window for each case, so every button starts in its
        // initial state.
        newMainForm();
        delete window.data();
        open();
        attempt("user@office.ph", QString::fromStdString(Pw));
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

TEST_F(Login, OpensReadyToTypeTheName) {
    TLogin_forms& w = open();
    EXPECT_EQ(w.focusWidget(), w.sEdit1);
}

TEST_F(Login, EnterInEitherEditLogsInAndIsSwallowed) {
    // Pointers to members let one loop press Return in each of the two edits.
    for (QLineEdit* TLogin_forms::*edit : {&TLogin_forms::sEdit1, &TLogin_forms::sEdit2}) {
        db().admin().exec("DELETE FROM end_user");
        addAccount("ana@office.ph", Pw);
        newMainForm();
        delete window.data();
        open();
        QTest::keyClicks(window->sEdit1, "ana@office.ph");
        QTest::keyClicks(window->sEdit2, QString::fromStdString(Pw));
        QLineEdit* target = window.data()->*edit;
        SCOPED_TRACE(target->objectName().toStdString());
        // A count of 0 shows the window handles Enter itself instead of passing returnPressed on.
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
    // A second click reuses the open sign-up window instead of making another one.
    QTest::mouseClick(window->sButton2, Qt::LeftButton);
    EXPECT_EQ(Signup_forms, first);
}

TEST_F(Login, CrossEndsTheProgramWithoutLoggingIn) {
    const std::string id = addAccount("ana@office.ph", Pw);
    open();
    QTest::keyClicks(window->sEdit1, "ana@office.ph");
    QTest::keyClicks(window->sEdit2, QString::fromStdString(Pw));
    QTest::mouseClick(window->sSpeedButton1, Qt::LeftButton);
    // The cross ends the program once, with no message and no login recorded.
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(ribbonShown());
    EXPECT_EQ(column("status_up", id), "");
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(Login, EscapeDoesNotDismissItAndClosingItEndsTheProgram) {
    open();
    // Escape is ignored, so the login cannot be dismissed while the main window stays locked.
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(terminations, 0);
    // Closed without a login, the window does not leave the main window locked: the program
    // ends, as with "X".
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Closing the window clears the global and ends the program once.
    EXPECT_EQ(Login_forms, nullptr);
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(ribbonShown());
}

} // namespace
