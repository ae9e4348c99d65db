/*
 * Drives the office-accounts window against a test database. Each test seeds accounts through the
 * fixture's approved and request helpers, opens the window on the shared connection, and reads
 * back three things: its grid, its enabled decision buttons and the messages the fixture records.
 * rowOf and offered turn that state into plain string lists, so each expectation compares a whole
 * row or button set at once. The static officePrompt hook is replaced by one test and restored in
 * TearDown. Questions are answered through the fixture's message recorder, except in the last
 * test, which lets a real message box open and answers it from a timer.
 */
#include "AccountAdminFixture.h"

#include "accounts/Office_form.h"
#include "data/DataConn.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Holds the window under test and the office prompt it found, so each test may swap the prompt and
// still leave the next test the same one.
class OfficeAccountsWindow : public AccountAdminTest {
protected:
    void TearDown() override {
        // The hook is static, so a replacement would outlive this test without this restore.
        TOffice_forms::officePrompt = savedPrompt_;
        // window_ is a QPointer: if the window already freed itself this deletes null, and if
        // open() was never called it does the same.
        delete window_;
        AccountAdminTest::TearDown();
    }

    TOffice_forms& open() {
        // Built on the fixture's connection, so the grid shows what the test seeded through the
        // same database.
        window_ = new TOffice_forms(*DataCon);
        window_->show();
        return *window_;
    }

    // The grid's row of an account, cell by cell, or empty when the filter hides it.
    static QStringList rowOf(const TOffice_forms& w, const QString& login) {
        // Walks the grid's rows as displayed, so the result does not depend on the sort order;
        // every cell is read with item(), which expects each cell to have one.
        for (int r = 0; r < w.sDBGrid1->rowCount(); ++r) {
            // Column 2 holds the log-in name, the one key compared here.
            if (w.sDBGrid1->item(r, 2)->text() != login)
                continue;
            QStringList cells;
            for (int c = 0; c < w.sDBGrid1->columnCount(); ++c)
                cells << w.sDBGrid1->item(r, c)->text();
            return cells;
        }
        return {};
    }

    // Which decisions the window offers for the chosen account.
    static QStringList offered(const TOffice_forms& w) {
        // The buttons are read in a fixed order, so a case's expected list must name its decisions
        // in that same order.
        QStringList out;
        for (QPushButton* b : {w.sButtonApprove, w.sButtonRefuse, w.sButtonDisable, w.sButtonEnable,
                               w.sButtonReset, w.sButtonMove})
            if (b->isEnabled())
                out << b->text().remove(u'&');
        return out;
    }

    // A QPointer, so it reads null once the window is gone rather than dangling.
    QPointer<TOffice_forms> window_;
    // Taken when the fixture is built, before any test body replaces the hook.
    TOffice_forms::OfficePrompt savedPrompt_ = TOffice_forms::officePrompt;
};

// A session is live while the server runs it for the account's role: the approver's own, and
// another account's that the approver's role may not look into; a recorded session that ended is
// not. Where and since when only for a live session.
TEST_F(OfficeAccountsWindow, ListsEveryOfficesAccountsWithTheirStateAndSession) {
    // The second argument picks the office: 2 shows as Market Office and 1 as Treasury Office in
    // the rows checked below.
    approved("live@admin.test", 2);
    approved("gone@admin.test", 1);
    request("asks@admin.test", 6);
    // A second server session logged in as this account, so its recorded log-in from MARKET-PC
    // belongs to a session that is really running.
    pgtest::Session other(pgtest::connectAccount(db().name(), "live@admin.test"));
    other.exec("SELECT vestrel_record_login('MARKET-PC', 60)");
    // The approver's own session records its log-in on the program's connection, giving the
    // approver's row a live session on CENTRAL-PC1.
    DataCon->UniConnection1().exec(
        QStringLiteral("SELECT vestrel_record_login('CENTRAL-PC1', 60)"));
    // The gone account gets a recorded session (status 1, pid 1, OLD-PC) that the server is not
    // running for it, so the grid must answer No with the place and both dates blank.
    db().exec("UPDATE end_user SET designation = 'Accountant' WHERE usernames = 'live@admin.test';"
              "UPDATE end_user SET status_up = 1, pid = 1, workstation = 'OLD-PC', "
              "login_at = now() WHERE usernames = 'gone@admin.test'");

    TOffice_forms& w = open();
    // The window opens on the pending-requests filter, and its label carries a count in
    // parentheses.
    EXPECT_TRUE(w.sComboBox1->currentText().startsWith("Pending requests (")); // one open at least
    w.setFilter(TOffice_forms::AllAccounts);
    // Dates are compared by prefix in MM/dd/yyyy form, because the time that follows in the cell
    // is not fixed.
    const QString today = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));

    const QStringList live = rowOf(w, "live@admin.test");
    // Nine columns: office, name, log-in, designation, state, live, workstation, then two dates.
    ASSERT_EQ(live.size(), 9);
    EXPECT_EQ(live.mid(0, 7), (QStringList{"Market Office", "Ben Cruz", "live@admin.test",
                                           "Accountant", "Active", "Yes", "MARKET-PC"}));
    EXPECT_TRUE(live[7].startsWith(today)) << live[7].toStdString();

    // Compared whole, the row shows that nothing of the ended session, not even OLD-PC, reaches
    // the grid.
    EXPECT_EQ(rowOf(w, "gone@admin.test"),
              (QStringList{"Treasury Office", "Ben Cruz", "gone@admin.test", "", "Active", "No", "",
                           "", ""}));
    const QStringList asks = rowOf(w, "asks@admin.test");
    ASSERT_EQ(asks.size(), 9);
    EXPECT_EQ(asks.mid(1, 5),
              (QStringList{"Nora Diaz", "asks@admin.test", "Cashier", "Pending request", "No"}));
    // The request was made in this test, so its date column begins with today.
    EXPECT_TRUE(asks[8].startsWith(today));

    const QStringList me = rowOf(w, pgtest::ApproverLogin);
    ASSERT_EQ(me.size(), 9);
    // The approver's own row shows the session opened on the program's connection as live.
    EXPECT_EQ(me.mid(4, 3), (QStringList{"Active", "Yes", "CENTRAL-PC1"}));

    // the filter's choices
    w.setFilter(TOffice_forms::PendingRequests);
    // Only the request remains under the pending filter, and only the active account under the
    // active one.
    EXPECT_FALSE(rowOf(w, "asks@admin.test").isEmpty());
    EXPECT_TRUE(rowOf(w, "live@admin.test").isEmpty());
    w.setFilter(TOffice_forms::ActiveAccounts);
    EXPECT_TRUE(rowOf(w, "asks@admin.test").isEmpty());
    EXPECT_FALSE(rowOf(w, "live@admin.test").isEmpty());
}

// A sorted list still acts on the account whose row is chosen.
TEST_F(OfficeAccountsWindow, ATitleSortsTheListAndTheChosenRowIsItsAccount) {
    approved("amy@admin.test", 2);
    approved("zed@admin.test", 1);
    TOffice_forms& w = open();
    w.setFilter(TOffice_forms::AllAccounts);
    // A descending sort on the log-in column puts zed first, ahead of amy.
    w.sDBGrid1->sortByColumn(2, Qt::DescendingOrder); // log-in name, Z first
    ASSERT_GT(w.sDBGrid1->rowCount(), 1);
    EXPECT_EQ(w.sDBGrid1->item(0, 2)->text(), "zed@admin.test");
    for (const char* login : {"zed@admin.test", "amy@admin.test"}) {
        SCOPED_TRACE(login);
        // The account id is looked up by log-in so that selectAccount is given the key the window
        // uses, not a row number.
        const int id = std::stoi(
            db().scalar("SELECT end_userid::text FROM end_user WHERE usernames = $1", {login}));
        ASSERT_TRUE(w.selectAccount(id));
        const int row = w.sDBGrid1->currentRow();
        EXPECT_EQ(w.sDBGrid1->item(row, 2)->text(), login);
        // The selected account must match the chosen row, so a mix-up between the view's row and
        // the model's index would show here.
        EXPECT_EQ(w.selectedAccount()->login, login);
    }
    // a reload keeps the sort
    w.setFilter(TOffice_forms::ActiveAccounts);
    // Changing the filter reloads the grid, and zed is still first.
    EXPECT_EQ(w.sDBGrid1->item(0, 2)->text(), "zed@admin.test");
}

// Every decision is offered only where the database would take it: requests are approved or
// refused, active accounts disabled, disabled ones enabled; the approver's own account is not
// theirs to lock out, move or reset here.
TEST_F(OfficeAccountsWindow, OffersOnlyTheDecisionsThatApply) {
    request("wants@admin.test", 2);
    approved("works@admin.test", 2);
    // off is approved and then disabled, and denied is refused, through the store itself rather
    // than the window.
    const int off = approved("off@admin.test", 2);
    const int no = request("denied@admin.test", 2);
    AccountStore::setEnabled(*DataCon, off, false);
    AccountStore::decideRequest(*DataCon, no, false);

    TOffice_forms& w = open();
    w.setFilter(TOffice_forms::AllAccounts);
    // An empty list means no decision button is enabled: a refused request has none, and neither
    // has the approver's own account.
    const struct {
        const char* login;
        QStringList offered;
    } cases[] = {
        {"wants@admin.test", {"Approve", "Refuse", "Move to office..."}},
        {"works@admin.test", {"Disable", "Reset password...", "Move to office..."}},
        {"off@admin.test", {"Enable", "Reset password...", "Move to office..."}},
        {"denied@admin.test", {}},
        {pgtest::ApproverLogin, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        const int id = std::stoi(
            db().scalar("SELECT end_userid::text FROM end_user WHERE usernames = $1", {c.login}));
        ASSERT_TRUE(w.selectAccount(id));
        // Compared in the button order used by offered().
        EXPECT_EQ(offered(w), c.offered);
    }
}

// The question names the account; No changes nothing. After Yes the grid shows the new state
// and the account stays chosen.
TEST_F(OfficeAccountsWindow, EachDecisionIsAskedNamingTheAccount) {
    // Office 3 is named Slaughterhouse Office in the question, and the names Lia Tan replace the
    // fixture's defaults.
    const int asking = request("asking@admin.test", 3, "Lia", "Tan");
    TOffice_forms& w = open();
    ASSERT_TRUE(w.selectAccount(asking));

    // The recorder answers No to the next question.
    messages.setAnswer(false);
    w.sButtonApprove->click();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Question);
    EXPECT_TRUE(messages.messages()[0].text.startsWith(
        "Approve the sign-up request of Lia Tan (asking@admin.test) for Slaughterhouse Office?"))
        << messages.messages()[0].text.toStdString();
    // After No the request is still pending and its password does not log in.
    EXPECT_EQ(AccountAdminTest::listed(asking)->state, AccountStore::State::Pending);
    EXPECT_FALSE(canLogIn("asking@admin.test", Pw));

    messages.clear();
    messages.setAnswer(true);
    w.sButtonApprove->click();
    // Yes brings no further message: only the question is recorded.
    EXPECT_EQ(messages.messages().size(), 1u); // the question alone
    EXPECT_TRUE(canLogIn("asking@admin.test", Pw));
    // The account is no longer pending, so it would drop out of the filter the window opened on;
    // showing all accounts brings it back before it is chosen again.
    w.setFilter(TOffice_forms::AllAccounts);
    ASSERT_TRUE(w.selectAccount(asking));
    EXPECT_EQ(rowOf(w, "asking@admin.test")[4], "Active");
    // Active now, so Disable is offered.
    EXPECT_TRUE(w.sButtonDisable->isEnabled());
}

// The one-time password is shown once, after the question, and is the account's password now.
TEST_F(OfficeAccountsWindow, AResetShowsTheOneTimePasswordOnce) {
    const int id = approved("handed@admin.test", 4);
    TOffice_forms& w = open();
    w.setFilter(TOffice_forms::AllAccounts);
    ASSERT_TRUE(w.selectAccount(id));
    w.sButtonReset->click();

    // Two messages: the question first, then the information box that carries the new password.
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Question);
    EXPECT_TRUE(messages.messages()[0].text.contains("Ben Cruz (handed@admin.test)"));
    const QString shown = messages.messages()[1].text;
    EXPECT_EQ(messages.messages()[1].icon, MessageIcon::Information);
    // The password stands on a line of its own, between blank lines: twelve letters or digits.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\n\n([A-Za-z0-9]{12})\n\n")).match(shown);
    ASSERT_TRUE(m.hasMatch()) << shown.toStdString();
    // The captured text logs in, so the message showed the password the server now holds.
    EXPECT_TRUE(canLogIn("handed@admin.test", m.captured(1).toStdString()));
    // The grid refreshes itself after the reset.
    EXPECT_EQ(rowOf(w, "handed@admin.test")[4], "Active, password reset");
}

TEST_F(OfficeAccountsWindow, AMoveGoesToTheChosenOfficeAndACancelAsksNothing) {
    const int id = approved("mover@admin.test", 2);
    TOffice_forms& w = open();
    w.setFilter(TOffice_forms::AllAccounts);
    ASSERT_TRUE(w.selectAccount(id));

    QList<int> offeredOffices;
    // This prompt records every office offered and checks that it was given the chosen account;
    // returning no value cancels the move.
    TOffice_forms::officePrompt = [&](QWidget*, const QList<AccountStore::Office>& offices,
                                      const AccountStore::Account& a) -> std::optional<int> {
        for (const AccountStore::Office& o : offices)
            offeredOffices << o.id;
        EXPECT_EQ(a.id, id);
        return std::nullopt;
    };
    w.sButtonMove->click();
    // All six offices are offered, including office 2, where the account already is.
    EXPECT_EQ(offeredOffices, (QList<int>{1, 2, 3, 4, 5, 6}));
    // Cancelling the prompt asks no question.
    EXPECT_TRUE(messages.messages().empty());

    // This prompt chooses office 4 at once.
    TOffice_forms::officePrompt = [](QWidget*, const QList<AccountStore::Office>&,
                                     const AccountStore::Account&) { return std::optional(4); };
    w.sButtonMove->click();
    ASSERT_EQ(messages.messages().size(), 1u);
    // The question names the account and both offices, old and new.
    EXPECT_EQ(messages.messages()[0].text,
              "Move Ben Cruz (mover@admin.test) from Market Office to Public Market?");
    EXPECT_EQ(AccountAdminTest::listed(id)->officeId, 4);
    EXPECT_EQ(rowOf(w, "mover@admin.test")[0], "Public Market");
}

// A real question box: Enter answers its default, No, and the window is back with the request
// still chosen and pending; Yes approves it.
TEST_F(OfficeAccountsWindow, ARealQuestionBoxDefaultsToNo) {
    const int id = request("boxed@admin.test", 1);
    TOffice_forms& w = open();
    // A real message box needs the window to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.selectAccount(id));

    // Builds a question handler that starts a 20 ms timer and then runs the real box through
    // Notifier::execMessageBox; the timer fires inside the box's modal loop, finds the visible
    // QMessageBox among the top-level widgets and answers it.
    auto answerWith = [](std::function<void(QMessageBox&)> answer) {
        return [answer](const NotifierMessage& m) {
            auto* closer = new QTimer;
            closer->setInterval(20);
            QObject::connect(closer, &QTimer::timeout, closer, [closer, answer] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<QMessageBox*>(top);
                    if (box && box->isVisible()) {
                        // Deleted once the box is found, so it stops polling after its one answer.
                        closer->deleteLater();
                        answer(*box);
                        return;
                    }
                }
            });
            closer->start();
            return Notifier::execMessageBox(m);
        };
    };

    // The handler in place before is kept and put back once this test is done.
    Notifier::QuestionHandler previous = Notifier::setQuestionHandler(
        answerWith([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }));
    w.sButtonApprove->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.selectedAccount()->id, id);
    EXPECT_EQ(AccountAdminTest::listed(id)->state, AccountStore::State::Pending);

    Notifier::setQuestionHandler(
        answerWith([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }));
    w.sButtonApprove->click();
    // Restored before the checks, so a failing expectation does not leave later tests with this
    // handler.
    Notifier::setQuestionHandler(std::move(previous));
    EXPECT_EQ(AccountAdminTest::listed(id)->state, AccountStore::State::Active);
    EXPECT_TRUE(w.isVisible());
}

} // namespace
