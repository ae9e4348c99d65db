#pragma once

#include <QString>

#include <optional>

class SqlQuery;

// The statements of a log-in attempt, on the data module's scratch queries. The window decides
// what to show; these only read and write the database.
namespace LoginCheck {

// Idle limit of the one-session rule: [Control] "SessionIdleMinutes" of System_Control.ini.
inline constexpr int DefaultIdleMinutes = 60;
int idleMinutes(const QString& iniName);

struct Account {
    QString userid;
    QString officeid;
    int endType = 0;
    int office = 0;
    QString fullname; // first and last name, upper case, one blank between
};

// Finds the account by its exact log-in name and checks the password against its stored hash;
// both compare with letter case. A plain-text stored password that matches is replaced by its
// hash at once. No account for a wrong name, a wrong password and an empty password alike; each
// costs the same password-hashing work.
std::optional<Account> findAccount(const QString& username, const QString& password);

enum class Verdict {
    Free,  // no other live session holds the account
    Taken, // another client holds it and was active within the idle limit
    Ended, // another client held it but sat idle past the limit; its session has been ended
};

struct Session {
    Verdict verdict = Verdict::Free;
    SqlQuery* recordWith = nullptr; // the scratch query that records this client on accept
    // Taken: the holder's workstation and its login time ("HH:MM"); empty when not recorded.
    QString workstation;
    QString since;
};

// The refused login's message: the fixed first line, and the holder's workstation and login
// time on a second line when the session recorded them.
QString takenMessage(const Session& s);

// The one-live-session rule, from the account's recorded session and the server's activity view.
Session checkSession(const QString& userid, int idleMinutes);

// Records this client's server session (process id ownPid) as the account's live session, with
// this workstation's host name and the login time, and makes the account the one on whose behalf
// the following changes are recorded.
void recordSession(SqlQuery* x, const QString& userid, const QString& ownPid);

} // namespace LoginCheck
