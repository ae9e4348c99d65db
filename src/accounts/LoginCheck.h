#pragma once

#include <QString>

class TDataCon;

// A log-in attempt. The account's own database role is the log-in: the server checks the
// password (SCRAM-SHA-256) and says which account is in; the one-session rule is the server's
// vestrel_record_login, under a lock on the account's row. The window decides what to show.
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
    bool mustChangePassword = false;
};

enum class Outcome {
    Accepted,        // the program now works on the account's own session
    WrongPassword,   // no account with this name and password
    Pending,         // signed up, not yet approved
    Refused,         // its sign-up was refused
    Disabled,        // an approver disabled it
    TooManySessions, // the account's role has all its connections in use
    Taken,           // another client holds it and was active within the idle limit
    Ended,           // another client held it but sat idle past the limit; it has been ended
};

struct Result {
    Outcome outcome = Outcome::WrongPassword;
    // known once the server let the account in (Accepted, Taken, Ended)
    Account account;
    // Taken: the holder's workstation and its login time ("HH:MM"); empty when not recorded.
    QString workstation;
    QString since;
};

// Logs in with the name and password as typed (letter case counts). On Accepted the account's
// session has replaced the sign-in session as `data`'s connection; otherwise the
// sign-in session stays and the account's session is gone. Database errors other than a refused
// log-in are thrown.
Result attempt(TDataCon& data, const QString& username, const QString& password, int idleMinutes);

// The message of a refused attempt (empty for Accepted).
QString message(const Result& r);

} // namespace LoginCheck
