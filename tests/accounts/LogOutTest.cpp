/*
 * Checks that the main window's log-out action ends the account's session and brings back the
 * state before any login, without ending the program. LogOutTest adds a teardown that finishes
 * pending work first. It waits for global thread-pool tasks, handles queued events, deletes any
 * login or welcome window left over and runs deferred deletions before the base teardown.
 * sessionRole() reads session_user on DataCon's connection to tell which role the program works
 * as.
 */
#include "AccountsFixture.h"

#include "accounts/LogOut.h"
#include "accounts/Login_form.h"
#include "accounts/Welcome_form.h"
#include "data/DataConn.h"

#include <QAction>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QThreadPool>

namespace {

class LogOutTest : public AccountsTest {
protected:
    // Thread-pool tasks and queued events are finished before the login and welcome windows are
    // deleted, and all of it runs before the base teardown destroys the main window.
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        delete Login_forms;
        delete Welcome_forms;
        flushDeletes();
        AccountsTest::TearDown();
    }

    std::string sessionRole() {
        return DataCon->UniConnection1()
            .exec(QStringLiteral("SELECT session_user::text"))
            .text(0, 0)
            .toStdString();
    }

    bool loginShown() const { return Login_forms && Login_forms->isVisible(); }
};

TEST_F(LogOutTest, EndsTheAccountsSessionAndOffersTheLoginAgainWithoutEndingTheProgram) {
    addAccount("ana@office.ph", "ana-pass-1", 4);
    form->setLogOutAction([this] { LogOut(*DataCon, *form); });
    form->show();
    // The sign-in role, before any login, so the test can check later that the program has gone
    // back to it.
    const std::string signIn = sessionRole();
    EXPECT_FALSE(form->L1->isEnabled()) << "nobody to log out yet";

    Login_forms = new TLogin_forms(*DataCon, form.get());
    Login_forms->show();
    Login_forms->login("ana@office.ph", "ana-pass-1");
    flushDeletes();
    ASSERT_TRUE(ribbonShown());
    ASSERT_TRUE(form->L1->isEnabled());
    DataCon->Category_list->open();
    // The account's server process id, noted before log-out, so its end can be checked in
    // pg_stat_activity.
    const int accountPid = DataCon->UniConnection1().backendPid();
    EXPECT_NE(sessionRole(), signIn);

    form->L1->trigger();
    EXPECT_FALSE(ribbonShown());
    EXPECT_EQ(form->currentFrame(), nullptr);
    for (const QAction* item : {form->L1, form->H1, form->P1})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_TRUE(form->statusText(1).isEmpty());
    EXPECT_TRUE(userid.isEmpty());
    EXPECT_TRUE(officeid.isEmpty());
    // the account's server session is gone, and no list keeps its rows
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The view is polled for up to 5 s, because the server process leaves it a moment
            // after the disconnect.
            return db().scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int",
                               {std::to_string(accountPid)}) == "0";
        },
        5000));
    EXPECT_EQ(sessionRole(), signIn);
    EXPECT_FALSE(DataCon->Category_list->isActive());

    // the start-up offers the login; the program goes on, and the account logs in again at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return loginShown(); }, 5000));
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(form->isVisible());
    Login_forms->login("ana@office.ph", "ana-pass-1");
    flushDeletes();
    EXPECT_TRUE(ribbonShown());
    EXPECT_TRUE(form->L1->isEnabled());
    EXPECT_NE(sessionRole(), signIn);
    EXPECT_TRUE(messages.messages().empty());
}

} // namespace
