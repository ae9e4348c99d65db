/*
 * Walks accounts through their life on a test PostgreSQL server: a sign-up that waits for an
 * approver, the inputs a sign-up refuses, an approver's decisions on another account, and one
 * recorded session per account. The fixture helpers read the server's view of a login: its role,
 * its group memberships and its account history. The checks run on separate connections as the
 * sign-in role, the approver or the account itself. Failures are compared as SQLSTATE codes from
 * failureOf, where an empty string means the statement succeeded.
 */
#include "Outcome.h"
#include "support/PgTestEnv.h"

#include <gmock/gmock.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

// An account from its sign-up to its approval, the approvers' decisions on it, its password, and
// the one-session rule, each through the functions the program calls.
namespace vdtest {
namespace {

using pgtest::Rows;
using ::testing::HasSubstr;

class AccountLife : public pgtest::DbTest {
protected:
    // Maps a login name to the server role that logs in for it; tests connect as that role.
    static std::string roleOf(const std::string& login) {
        return db().scalar("SELECT vestrel_login_role($1)", {login});
    }
    static std::string idOf(const std::string& login) {
        return db().scalar("SELECT end_userid FROM end_user WHERE usernames = $1", {login});
    }
    // Why the server refuses a log-in, or "" when it lets it in.
    static std::string loginRefusal(const std::string& login, const std::string& password) {
        // Returns the connection error text, so callers can tell a refused permission from a wrong
        // password.
        try {
            pgtest::connectAs(roleOf(login), password, db().name());
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }
    static std::string groupsOf(const std::string& login) {
        // Joins the account's group roles, sorted by role name, with the leading prefix cut off so
        // results read like "central,clerk"; coalesce gives "" when the role is in no group.
        return db().scalar("SELECT coalesce(string_agg(substr(g.rolname, 13), ',' ORDER BY "
                           "g.rolname), '') FROM pg_auth_members a JOIN pg_roles g ON g.oid = "
                           "a.roleid JOIN pg_roles m ON m.oid = a.member WHERE m.rolname = $1",
                           {roleOf(login)});
    }
    // The account history of a log-in name: deciding account, action and office.
    static Rows historyOf(const std::string& login) {
        // A NULL deciding account shows as "-", as for a creation by the superuser; rows come in
        // recording order.
        return db().rows("SELECT coalesce(end_userid::text, '-'), action, officeid::text "
                         "FROM change_history WHERE kind = 'account' AND row_key = $1 "
                         "ORDER BY change_historyid",
                         {login});
    }
};

const std::string NotPermitted = "is not permitted to log in";
const std::string WrongPassword = "password authentication failed";

TEST_F(AccountLife, ASignUpWaitsForAnApproverAndThenLogsIn) {
    pgtest::Session signin(pgtest::connect(db().name()));
    const std::string login = "Nina.Cruz@test.local";
    // The password is sent as a verifier computed on the sign-in connection, not as its text; the
    // requested office is 3.
    signin.rows("SELECT vestrel_sign_up('Nina', 'Cruz', $1, 'Cashier', 3, $2)",
                {login, verifierOf(signin.conn(), "nina's first")});

    // The taken check ignores letter case: the same login in other capitals is taken, a different
    // login is not.
    EXPECT_EQ(signin.scalar("SELECT vestrel_login_taken('nina.cruz@TEST.local')"), "t");
    EXPECT_EQ(signin.scalar("SELECT vestrel_login_taken('nina@test.local')"), "f");
    // While the account is pending, the right password is refused for lack of login permission,
    // and a wrong one fails authentication.
    EXPECT_THAT(loginRefusal(login, "nina's first"), HasSubstr(NotPermitted));
    EXPECT_THAT(loginRefusal(login, "nina's second"), HasSubstr(WrongPassword));
    EXPECT_EQ(signin.scalar("SELECT coalesce(vestrel_account_state($1), 'NULL')", {login}),
              "pending");
    // The clerk account of office 1, which did not come from a sign-up, and an unknown login both
    // have no state and read NULL.
    EXPECT_EQ(signin.scalar("SELECT coalesce(vestrel_account_state($1), 'NULL')",
                            {pgtest::clerkLogin(1)}),
              "NULL");
    EXPECT_EQ(signin.scalar("SELECT coalesce(vestrel_account_state('nobody'), 'NULL')"), "NULL");

    pgtest::Session approver(pgtest::connectAccount(db().name(), pgtest::ApproverLogin));
    const std::string id = idOf(login);
    // The pending list shows the new account with its office, its state and a request time.
    EXPECT_EQ(approver.rows("SELECT end_userid::text, full_name, usernames, designation, "
                            "officeid::text, account_state, requested_at IS NOT NULL "
                            "FROM vestrel_pending_accounts()"),
              (Rows{{id, "Nina Cruz", login, "Cashier", "3", "pending", "t"}}));
    approver.rows("SELECT vestrel_decide_request($1::int, true)", {id});

    // After approval the same password logs in, and the session sees office 3.
    EXPECT_EQ(loginRefusal(login, "nina's first"), "");
    pgtest::Session nina(pgtest::connectAs(roleOf(login), "nina's first", db().name()));
    EXPECT_EQ(nina.scalar("SELECT vestrel_office()"), "3");
    EXPECT_EQ(groupsOf(login), "clerk");
    EXPECT_EQ(historyOf(login),
              (Rows{{id, "request", "3"}, {idOf(pgtest::ApproverLogin), "approve", "3"}}));
    // A request already decided refuses a second decision with 55000, object not in prerequisite
    // state.
    EXPECT_EQ(failureOf(approver.conn(), "SELECT vestrel_decide_request($1::int, false)", {id}),
              "55000")
        << "decided twice";
}

TEST_F(AccountLife, ASignUpIsRefusedWhatTheProgramNeverSends) {
    pgtest::Session signin(pgtest::connect(db().name()));
    // This sign-up must succeed so that the first case below collides with its login.
    signin.rows("SELECT vestrel_sign_up('Omar', 'Diaz', 'omar@test.local', '', 2, $1)",
                {verifierOf(signin.conn(), "omar's password")});
    const std::string verifier = verifierOf(signin.conn(), "another password");
    // One sign-up's arguments and the SQLSTATE it must fail with.
    struct Case {
        const char* what;
        std::vector<std::string> args; // first, last, login, office, password
        const char* state;
    };
    const Case cases[] = {
        {"a name taken in other letters", {"O", "D", "OMAR@test.local", "2", verifier}, "23505"},
        {"a password's text", {"O", "D", "o2@test.local", "2", "omar's password"}, "22023"},
        {"an MD5 hash", {"O", "D", "o3@test.local", "2", "md5" + std::string(32, 'a')}, "22023"},
        {"a broken verifier", {"O", "D", "o4@test.local", "2", "SCRAM-SHA-256$4096:x"}, "22023"},
        {"no first name", {" ", "D", "o5@test.local", "2", verifier}, "22023"},
        {"no last name", {"O", "", "o6@test.local", "2", verifier}, "22023"},
        {"no log-in name", {"O", "D", "  ", "2", verifier}, "22023"},
        {"a log-in name of 101 characters", {"O", "D", std::string(101, 'o'), "2", verifier},
         "22023"},
        {"no such office", {"O", "D", "o7@test.local", "99", verifier}, "23503"},
    };
    const char* const signUp = "SELECT vestrel_sign_up($1, $2, $3, '', $4::int, $5)";
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(signin.conn(), signUp, c.args), c.state) << c.what;
    // The loop's last case was the unknown office, so the connection still holds that case's
    // message.
    EXPECT_THAT(PQerrorMessage(signin.conn()), HasSubstr("no office"));
    // Repeats the duplicate-name case only to read its message.
    failureOf(signin.conn(), signUp, cases[0].args);
    EXPECT_THAT(PQerrorMessage(signin.conn()), HasSubstr("This log-in name is taken."));
    // Only the first sign-up exists; none of the refused cases left a row, including the
    // 101-character name.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM end_user WHERE usernames LIKE 'o%'"), "1");
    // a hundred characters are a name
    EXPECT_EQ(failureOf(signin.conn(), signUp, {"O", "D", std::string(100, 'o'), "2", verifier}),
              "");

    // a refused request stays refused and never logs in
    pgtest::Session approver(pgtest::connectAccount(db().name(), pgtest::ApproverLogin));
    // The refused account keeps no login and no groups, and its state reads refused.
    approver.rows("SELECT vestrel_decide_request($1::int, false)", {idOf("omar@test.local")});
    EXPECT_THAT(loginRefusal("omar@test.local", "omar's password"), HasSubstr(NotPermitted));
    EXPECT_EQ(signin.scalar("SELECT vestrel_account_state('omar@test.local')"), "refused");
    EXPECT_EQ(groupsOf("omar@test.local"), "");
}

// An approver disables, enables, resets and moves another account; the account changes its
// password; each decision is in the history under the deciding account.
TEST_F(AccountLife, ApproversDecideOnOtherAccountsAndNotOnTheirOwn) {
    const std::string login = "ruth@test.local";
    // Returns the new account's id; its history shows the creation in office 2 with no deciding
    // account.
    const std::string id = db().addAccount(login, 2);
    const std::string approverId = idOf(pgtest::ApproverLogin);
    const std::string password = pgtest::server().accountPassword;
    pgtest::Session approver(pgtest::connectAccount(db().name(), pgtest::ApproverLogin));
    pgtest::Session signin(pgtest::connect(db().name()));

    // disabled: its sessions end and it logs in no more
    pgtest::ConnPtr ruth = pgtest::connectAs(roleOf(login), password, db().name());
    // Disabling ends the session opened just above, refuses new logins and removes the groups;
    // enabling restores the login and the clerk group.
    approver.rows("SELECT vestrel_set_account_enabled($1::int, false)", {id});
    EXPECT_NE(failureOf(ruth.get(), "SELECT 1"), "") << "the disabled account's session goes on";
    EXPECT_THAT(loginRefusal(login, password), HasSubstr(NotPermitted));
    EXPECT_EQ(signin.scalar("SELECT vestrel_account_state($1)", {login}), "disabled");
    EXPECT_EQ(groupsOf(login), "");
    approver.rows("SELECT vestrel_set_account_enabled($1::int, true)", {id});
    EXPECT_EQ(loginRefusal(login, password), "");
    EXPECT_EQ(groupsOf(login), "clerk");

    // a new password from the approver, which the account must change
    approver.rows("SELECT vestrel_reset_password($1::int, $2)",
                  {id, verifierOf(approver.conn(), "from the approver")});
    // The reset replaces the password, so the old one now fails authentication.
    EXPECT_THAT(loginRefusal(login, password), HasSubstr(WrongPassword));
    {
        pgtest::Session own(pgtest::connectAs(roleOf(login), "from the approver", db().name()));
        // A reset marks the account to change its password at its next login.
        EXPECT_EQ(own.scalar("SELECT must_change_password FROM end_user WHERE end_userid = "
                             "vestrel_account()"),
                  "t");
        // The account's own change also takes only a verifier; plain text fails with 22023.
        EXPECT_EQ(failureOf(own.conn(), "SELECT vestrel_change_password('plain text')"), "22023");
        own.rows("SELECT vestrel_change_password($1)",
                 {verifierOf(own.conn(), "ruth's own")});
        EXPECT_EQ(own.scalar("SELECT must_change_password FROM end_user WHERE end_userid = "
                             "vestrel_account()"),
                  "f");
    }
    EXPECT_EQ(loginRefusal(login, "ruth's own"), "");

    // moved to office 5 it joins the central group, and leaves it when moved back
    approver.rows("SELECT vestrel_move_account($1::int, 5)", {id});
    // Office 5 adds the central group on top of clerk.
    EXPECT_EQ(groupsOf(login), "central,clerk");
    EXPECT_EQ(pgtest::Session(pgtest::connectAs(roleOf(login), "ruth's own", db().name()))
                  .scalar("SELECT vestrel_office()"),
              "5");
    approver.rows("SELECT vestrel_move_account($1::int, 2)", {id});
    EXPECT_EQ(groupsOf(login), "clerk");

    // The password change is recorded under the account itself, and each move records the office
    // moved to.
    EXPECT_EQ(historyOf(login), (Rows{{"-", "create", "2"},
                                      {approverId, "disable", "2"},
                                      {approverId, "enable", "2"},
                                      {approverId, "reset", "2"},
                                      {id, "password", "2"},
                                      {approverId, "move", "5"},
                                      {approverId, "move", "2"}}));

    // nobody decides on their own account, and only an approver decides
    for (const char* sql : {"SELECT vestrel_set_account_enabled($1::int, false)",
                            "SELECT vestrel_move_account($1::int, 1)",
                            "SELECT vestrel_reset_password($1::int, 'SCRAM-SHA-256$4096:YQ==$"
                            "YQ==:YQ==')"}) {
        // Each statement must fail as insufficient privilege twice: as the approver on its own id,
        // and as office 5's clerk, who is not an approver, on the other account.
        EXPECT_EQ(failureOf(approver.conn(), sql, {approverId}), InsufficientPrivilege) << sql;
        EXPECT_THAT(PQerrorMessage(approver.conn()), HasSubstr("their own account"));
        pgtest::ConnPtr central = pgtest::connectAccount(db().name(), pgtest::clerkLogin(5));
        EXPECT_EQ(failureOf(central.get(), sql, {id}), InsufficientPrivilege) << sql;
    }
    // The approver account belongs to the approver, central and clerk groups.
    EXPECT_EQ(groupsOf(pgtest::ApproverLogin), "approver,central,clerk");
}

// Two workstations log in to one account at the same moment: the account's row lets one of them
// through at a time, so exactly one records its session and the other finds it taken.
TEST_F(AccountLife, OfTwoLoginsAtOnceExactlyOneIsFree) {
    const std::string login = "twice@test.local";
    const std::string id = db().addAccount(login, 6);
    const std::string password = pgtest::server().accountPassword;
    // Two connections as the same account before any session is recorded for it.
    pgtest::ConnPtr first = pgtest::connectAs(roleOf(login), password, db().name(), "VestrelDesk");
    pgtest::ConnPtr second = pgtest::connectAs(roleOf(login), password, db().name(), "VestrelDesk");

    // both calls start while the row is held, and are let go together
    db().exec("BEGIN");
    // The superuser locks the account's row inside an open transaction, so both login calls sent
    // next must wait on it.
    db().rows("SELECT 1 FROM end_user WHERE end_userid = $1::int FOR UPDATE", {id});
    // Sent without waiting, so both calls are in flight at once.
    ASSERT_EQ(PQsendQuery(first.get(), "SELECT * FROM vestrel_record_login('WS-A', 60)"), 1);
    ASSERT_EQ(PQsendQuery(second.get(), "SELECT * FROM vestrel_record_login('WS-B', 60)"), 1);
    // Polls every 20 ms, at most 100 times (about two seconds), until both backends show an
    // ungranted lock, that is, both wait on the row; the COMMIT then releases them together.
    for (int i = 0; i < 100 && db().scalar("SELECT count(*) FROM pg_locks WHERE NOT granted "
                                           "AND pid IN ($1::int, $2::int)",
                                           {std::to_string(PQbackendPID(first.get())),
                                            std::to_string(PQbackendPID(second.get()))}) != "2";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    db().exec("COMMIT");

    // Drains every result of an asynchronous call: each row becomes its first two columns plus
    // "since" when the third is not null, an error becomes a one-element row holding its message,
    // and each result is freed.
    auto verdictOf = [](PGconn* c) {
        Rows out;
        while (PGresult* r = PQgetResult(c)) {
            if (PQresultStatus(r) == PGRES_TUPLES_OK)
                for (int i = 0; i < PQntuples(r); ++i)
                    out.push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 1),
                                   PQgetisnull(r, i, 2) ? "" : "since"});
            else
                out.push_back({PQresultErrorMessage(r)});
            PQclear(r);
        }
        return out;
    };
    const Rows a = verdictOf(first.get());
    const Rows b = verdictOf(second.get());
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // The server decides which call wins, so the checks below hold for either order.
    const bool firstWon = a[0][0] == "free";
    EXPECT_EQ(std::multiset<std::string>({a[0][0], b[0][0]}),
              (std::multiset<std::string>{"free", "taken"}));
    const Rows& loser = firstWon ? b : a;
    // The loser learns the winner's workstation and a non-null start time.
    EXPECT_EQ(loser[0], (std::vector<std::string>{"taken", firstWon ? "WS-A" : "WS-B", "since"}));
    PGconn* holder = firstWon ? first.get() : second.get();
    // The account row records the winner: status 1, its backend process id and its workstation.
    EXPECT_EQ(db().rows("SELECT status_up::text, pid::text, workstation FROM end_user "
                        "WHERE end_userid = $1::int",
                        {id}),
              (Rows{{"1", std::to_string(PQbackendPID(holder)), firstWon ? "WS-A" : "WS-B"}}));

    // a holder idle longer than the limit (0 minutes: any holder) is ended, and the next login
    // is free
    pgtest::ConnPtr third = pgtest::connectAs(roleOf(login), password, db().name());
    EXPECT_EQ(outcomeOf(third.get(), "SELECT verdict FROM vestrel_record_login('WS-C', 0)"),
              "ok ended");
    // The idle holder's connection has been ended, so even a trivial query fails.
    EXPECT_NE(failureOf(holder, "SELECT 1"), "") << "the idle holder's session goes on";
    // With the holder gone, a normal limit finds the account free.
    EXPECT_EQ(outcomeOf(third.get(), "SELECT verdict FROM vestrel_record_login('WS-C', 60)"),
              "ok free");
}

// After a lost connection the program's new session takes over the account's record, but only
// from the session the account still records; the lost one is ended if the server still has it.
TEST_F(AccountLife, ANewSessionFollowsTheLostOneOnly) {
    const std::string login = "again@test.local";
    const std::string id = db().addAccount(login, 4);
    const std::string password = pgtest::server().accountPassword;
    pgtest::ConnPtr lost = pgtest::connectAs(roleOf(login), password, db().name());
    ASSERT_EQ(outcomeOf(lost.get(), "SELECT verdict FROM vestrel_record_login('WS-A', 60)"),
              "ok free");
    const std::string lostPid = std::to_string(PQbackendPID(lost.get()));

    pgtest::ConnPtr next = pgtest::connectAs(roleOf(login), password, db().name());
    // A process id one off the recorded one must not take the record over.
    EXPECT_EQ(outcomeOf(next.get(), "SELECT vestrel_follow_session(" + lostPid + " + 1)"),
              "ok f");
    // The recorded process id does, and the row then names the new session's process id.
    EXPECT_EQ(outcomeOf(next.get(), "SELECT vestrel_follow_session(" + lostPid + ")"), "ok t");
    EXPECT_EQ(db().scalar("SELECT pid FROM end_user WHERE end_userid = $1::int", {id}),
              std::to_string(PQbackendPID(next.get())));
    EXPECT_NE(failureOf(lost.get(), "SELECT 1"), "") << "the lost session goes on";
    // the record is the new session's now: the old number no longer takes it over
    EXPECT_EQ(outcomeOf(next.get(), "SELECT vestrel_follow_session(" + lostPid + ")"), "ok f");
}

} // namespace
} // namespace vdtest
