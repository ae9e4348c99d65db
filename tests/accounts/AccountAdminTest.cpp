/*
 * Exercises the approver's account administration against a live database, as the fixture's
 * approver, on accounts each test makes itself with request() or approved(). A test calls one
 * AccountStore step, then checks the result in two ways: through the approver's list with
 * listed(), and with a real server connection through canLogIn(). The password tests first check
 * passwordRefusal and oneTimePassword on their own, then drive TPassword_forms with QTest
 * keystrokes. When that window runs modally, its driving code is queued on a zero-delay timer
 * before the blocking call. Messages land in the fixture's capture, and ends of the program are
 * counted in terminations.
 */
#include "AccountAdminFixture.h"

#include "accounts/Office_form.h"
#include "accounts/Password_form.h"
#include "data/DbError.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using AccountStore::State;

namespace {

// Runs f and returns the SQLSTATE of a DbError it throws, or "no error" when it returns normally,
// so one EXPECT_EQ can check a refusal. Any other exception is not caught here and fails the test.
std::string sqlStateOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.sqlState();
    }
    return "no error";
}

// ---- the approver's decisions, on the store --------------------------------------------------

TEST_F(AccountAdminTest, AnApprovedRequestLogsInARefusedOneNever) {
    // Both requests are in the same office, so the decision is the only thing that differs between
    // them.
    const int yes = request("yes@admin.test", 3);
    const int no = request("no@admin.test", 3);
    ASSERT_EQ(listed(yes)->state, State::Pending);
    EXPECT_EQ(listed(no)->state, State::Pending);
    EXPECT_FALSE(listed(yes)->requested.isEmpty());
    // The role already has the verifier stored by request(), yet it must not connect while the
    // request is pending.
    EXPECT_FALSE(canLogIn("yes@admin.test", Pw)); // waiting for a decision

    AccountStore::decideRequest(*DataCon, yes, true);
    AccountStore::decideRequest(*DataCon, no, false);
    EXPECT_EQ(listed(yes)->state, State::Active);
    EXPECT_EQ(listed(no)->state, State::Refused);
    EXPECT_TRUE(canLogIn("yes@admin.test", Pw));
    EXPECT_FALSE(canLogIn("no@admin.test", Pw));

    // decided once: a second decision (another approver's, meanwhile) is refused
    EXPECT_EQ(sqlStateOf([&] { AccountStore::decideRequest(*DataCon, no, true); }), "55000");
    // The refused second decision leaves the account unable to log in, so nothing of it took
    // effect.
    EXPECT_FALSE(canLogIn("no@admin.test", Pw));
}

TEST_F(AccountAdminTest, ADisabledAccountCannotLogInUntilEnabled) {
    // approved() gives the role the server's shared account password, which the next line reads
    // back for the login checks.
    const int id = approved("ben@admin.test", 2);
    const std::string pw = pgtest::server().accountPassword;
    ASSERT_TRUE(canLogIn("ben@admin.test", pw));

    // Each change of state is checked through a real connection, so the role's right to log in
    // must follow setEnabled both ways.
    AccountStore::setEnabled(*DataCon, id, false);
    EXPECT_EQ(listed(id)->state, State::Disabled);
    EXPECT_FALSE(canLogIn("ben@admin.test", pw));

    AccountStore::setEnabled(*DataCon, id, true);
    EXPECT_EQ(listed(id)->state, State::Active);
    EXPECT_TRUE(canLogIn("ben@admin.test", pw));
}

TEST_F(AccountAdminTest, AMovedAccountBelongsToItsNewOffice) {
    const int id = approved("moved@admin.test", 2);
    // The move is checked in the store's list and also in the raw end_user column read through the
    // test's own connection.
    AccountStore::moveToOffice(*DataCon, id, 4);
    EXPECT_EQ(listed(id)->officeId, 4);
    EXPECT_EQ(db().scalar("SELECT officeid::text FROM end_user WHERE end_userid = $1::int",
                          {std::to_string(id)}),
              "4");
}

// The one-time password logs in, the old one no longer does, and the account must change it;
// changing it (as the account) clears that duty.
TEST_F(AccountAdminTest, AResetPasswordLogsInAndMustBeChanged) {
    const std::string login = "reset@admin.test";
    const int id = approved(login, 3);
    // The Account comes from the approver's list, and the dereference relies on listed() having
    // found it.
    const QString once = AccountStore::resetPassword(*DataCon, *listed(id));

    EXPECT_EQ(once.size(), AccountStore::OneTimePasswordLength);
    EXPECT_TRUE(canLogIn(login, once.toStdString()));
    EXPECT_FALSE(canLogIn(login, pgtest::server().accountPassword));
    EXPECT_TRUE(listed(id)->mustChangePassword);

    // From here DataCon works as the account's own session, so changeOwnPassword runs as that role
    // and not as the approver.
    logInWith(login, once);
    EXPECT_EQ(AccountStore::ownLoginName(*DataCon), QString::fromStdString(login));
    AccountStore::changeOwnPassword(*DataCon, QStringLiteral("My own pass 7"),
                                    QString::fromStdString(login));
    EXPECT_TRUE(canLogIn(login, "My own pass 7"));
    EXPECT_FALSE(canLogIn(login, once.toStdString()));
    // The duty is cleared in the table itself too, read as text through the test's connection,
    // where false reads "false".
    EXPECT_EQ(db().scalar("SELECT must_change_password::text FROM end_user WHERE end_userid = "
                          "$1::int",
                          {std::to_string(id)}),
              "false");
}

// A clerk (even of office 5) is not an approver: the database refuses every one of the approver's
// statements, and the accounts window does not open but says so plainly.
TEST_F(AccountAdminTest, AClerkIsRefusedEveryApproversStep) {
    const int id = approved("target@admin.test", 2);
    const int pending = request("asking@admin.test", 2);
    // Only id and login are filled in, which is what resetPassword is given here. The clerk cannot
    // call list(), so the Account is built by hand.
    AccountStore::Account target;
    target.id = id;
    target.login = QStringLiteral("target@admin.test");
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"list", [] { AccountStore::list(*DataCon); }},
        {"approve", [&] { AccountStore::decideRequest(*DataCon, pending, true); }},
        {"disable", [&] { AccountStore::setEnabled(*DataCon, id, false); }},
        {"reset", [&] { AccountStore::resetPassword(*DataCon, target); }},
        {"move", [&] { AccountStore::moveToOffice(*DataCon, id, 5); }},
    };
    // The fixture's approver is in office 5, so a clerk of office 5 shows that the refusal depends
    // on more than the office.
    for (int office : {3, 5}) {
        pgtest::logIn(pgtest::clerkLogin(office));
        for (const auto& s : steps)
            EXPECT_EQ(sqlStateOf(s.step), "42501") << s.what << " by office " << office;

        // The capture is cleared for each office, so the one-message check counts only this
        // clerk's attempt to open the window.
        messages.clear();
        ShowOffice_forms(*DataCon, nullptr);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].text, TOffice_forms::NotApproverText);
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
    }
    // After both clerks' attempts the two rows are unchanged: ordered by id, the approved account
    // made first reads "active" and the pending request "pending".
    EXPECT_EQ(db().scalar("SELECT string_agg(account_state, ',' ORDER BY end_userid) FROM end_user "
                          "WHERE end_userid IN ($1::int, $2::int)",
                          {std::to_string(id), std::to_string(pending)}),
              "active,pending");
    // The clerk's reset also left no trace, because the old shared password still logs in.
    EXPECT_TRUE(canLogIn("target@admin.test", pgtest::server().accountPassword));
}

// ---- passwords ---------------------------------------------------------------------------------

TEST(PasswordRule, LengthCountsCharactersAndTheLogInNameIsRefusedInAnyCase) {
    using AccountStore::PasswordRefusal;
    // The log-in name is in mixed case, so the upper-case variant below checks a comparison that
    // ignores case.
    const QString login = QStringLiteral("Ana.Reyes@office.ph");
    const struct {
        QString password;
        PasswordRefusal expected;
    } cases[] = {
        {QStringLiteral("seven77"), PasswordRefusal::TooShort},
        {QStringLiteral("eight888"), PasswordRefusal::None},
        {QStringLiteral("ana.reyes@OFFICE.PH"), PasswordRefusal::IsLoginName},
        {QStringLiteral("Ana.Reyes@office.ph!"), PasswordRefusal::None},
        // four characters outside the BMP: eight UTF-16 units, but four characters
        {QString::fromUtf8("\U0001F511\U0001F511\U0001F511\U0001F511"), PasswordRefusal::TooShort},
        {QStringLiteral("abcd") + QChar(u'\0') + QStringLiteral("efgh"),
         PasswordRefusal::NulCharacter},
    };
    // "seven77" (7 characters) is refused and "eight888" (8) passes. The four emoji are 8 UTF-16
    // units but 4 characters, so counting units instead of characters would let them through.
    for (const auto& c : cases)
        EXPECT_EQ(AccountStore::passwordRefusal(c.password, login), c.expected)
            << c.password.toStdString();
}

// Characters that look alike ('0', 'O', 'o', '1', 'l', 'I', 'i', 'L') must be absent from the
// alphabet.
TEST(PasswordRule, OneTimePasswordsAreUnambiguousAndDifferEachTime) {
    for (const QChar look : QStringLiteral("0Oo1lIiL"))
        EXPECT_FALSE(AccountStore::OneTimeAlphabet.contains(look)) << look.toLatin1();
    const QString a = AccountStore::oneTimePassword();
    const QString b = AccountStore::oneTimePassword();
    EXPECT_NE(a, b);
    for (const QString& p : {a, b}) {
        ASSERT_EQ(p.size(), AccountStore::OneTimePasswordLength);
        for (const QChar c : p)
            EXPECT_TRUE(AccountStore::OneTimeAlphabet.contains(c)) << p.toStdString();
        // A generated one-time password must also pass the ordinary rule, checked against an
        // unrelated log-in name.
        EXPECT_EQ(AccountStore::passwordRefusal(p, QStringLiteral("x")),
                  AccountStore::PasswordRefusal::None);
    }
}

// Runs `drive` on the password window once it is shown (it is modal).
void whenPasswordWindowShows(std::function<void(TPassword_forms&)> drive) {
    // A zero-delay timer fires once the caller's modal loop is running. The first visible
    // TPassword_forms among the top-level widgets is then driven. If none is found, a failure is
    // recorded and the window is left open.
    QTimer::singleShot(0, [drive = std::move(drive)] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TPassword_forms*>(w); f && f->isVisible())
                return drive(*f);
        ADD_FAILURE() << "no password window";
    });
}

// Both edits are cleared first, so a second call replaces the text instead of adding to it.
// keyClicks types the text the way a user would.
void typeBoth(TPassword_forms& f, const QString& first, const QString& second) {
    f.sEdit1->clear();
    f.sEdit2->clear();
    QTest::keyClicks(f.sEdit1, first);
    QTest::keyClicks(f.sEdit2, second);
}

TEST_F(AccountAdminTest, TheChangeOfPasswordChecksTheRuleAndTheRepeatBeforeSettingIt) {
    const std::string login = "own@admin.test";
    approved(login, 4);
    pgtest::logIn(login);
    // Voluntary mode, shown with show() rather than run modally, so the test can drive the window
    // directly.
    TPassword_forms w(*DataCon, TPassword_forms::Mode::Voluntary, QString::fromStdString(login));
    w.show();
    EXPECT_FALSE(w.sButton1->isEnabled()); // nothing typed yet

    const struct {
        QString first, second, refusal;
    } refused[] = {
        {"short", "short", "The password must be at least 8 characters long."},
        {"OWN@admin.test", "OWN@admin.test", "The password must not be your log-in name."},
        {"long enough 1", "long enough 2", "The two passwords are not the same."},
    };
    for (const auto& r : refused) {
        messages.clear();
        typeBoth(w, r.first, r.second);
        QTest::keyClick(w.sEdit2, Qt::Key_Return);
        ASSERT_EQ(messages.messages().size(), 1u) << r.first.toStdString();
        EXPECT_EQ(messages.messages()[0].text, r.refusal);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(canLogIn(login, pgtest::server().accountPassword));
    }

    messages.clear();
    typeBoth(w, "long enough 1", "long enough 1");
    // The accepted change goes through the button, the other way to submit besides Return.
    w.sButton1->click();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Your password has been changed."));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(canLogIn(login, "long enough 1"));
    EXPECT_FALSE(canLogIn(login, pgtest::server().accountPassword));
}

// After a reset the login makes the account change its password: done, it goes on; cancelled
// (or Escape), the program ends and the one-time password stays the only one.
TEST_F(AccountAdminTest, AForcedChangeLetsTheAccountOnOnlyOnceChanged) {
    const std::string login = "forced@admin.test";
    const QString qlogin = QString::fromStdString(login);
    const int id = approved(login, 3);
    const QString once = AccountStore::resetPassword(*DataCon, *listed(id));
    logInWith(login, once);

    // Cancel and Escape are tried in turn. Each must end the program once and keep the one-time
    // password as the only one, so the same session can still make the final change.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        const int before = terminations;
        // The driving code is queued before ForcePasswordChange, which blocks while its modal
        // window is open.
        whenPasswordWindowShows([escape](TPassword_forms& f) {
            EXPECT_TRUE(f.sLabel1->text().contains("reset by an approver"));
            // Text is typed before leaving, so what is typed is discarded and not saved.
            QTest::keyClicks(f.sEdit1, "typed but not kept");
            if (escape)
                QTest::keyClick(f.sEdit1, Qt::Key_Escape);
            else
                f.sButton2->click();
        });
        EXPECT_FALSE(ForcePasswordChange(*DataCon, nullptr, qlogin));
        EXPECT_EQ(terminations, before + 1);
        EXPECT_TRUE(canLogIn(login, once.toStdString()));
    }

    messages.clear();
    // The last round accepts a valid pair. ForcePasswordChange must then return true without
    // ending the program.
    whenPasswordWindowShows([](TPassword_forms& f) {
        typeBoth(f, "Chosen by me 9", "Chosen by me 9");
        f.sButton1->click();
    });
    const int before = terminations;
    EXPECT_TRUE(ForcePasswordChange(*DataCon, nullptr, qlogin));
    EXPECT_EQ(terminations, before);
    EXPECT_TRUE(canLogIn(login, "Chosen by me 9"));
    EXPECT_FALSE(canLogIn(login, once.toStdString()));
    EXPECT_EQ(db().scalar("SELECT must_change_password::text FROM end_user WHERE end_userid = "
                          "$1::int",
                          {std::to_string(id)}),
              "false");
}

} // namespace
