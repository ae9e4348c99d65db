#pragma once

#include <QString>

#include <optional>

class TDataCon;

// How a data module logs in as an account: the account's role from its log-in name (on the
// sign-in session), the account's own session (the server checks the password), the account's
// row, the one-session rule where asked for, and then the account's session becomes the data
// module's one connection. The program, vestrel-report, the tests and the benchmarks all log in
// this way.
namespace AccountLogin {

enum class Verdict {
    In,        // the data module works on the account's session now
    NoAccount, // the server let the role in, but no active account row names it
    Taken,     // another client holds the account and was active within the idle limit
    Ended,     // another client held it but sat idle past the limit; it has been ended
};

struct Result {
    Verdict verdict = Verdict::NoAccount;
    QString userid;
    QString officeid;
    int endType = 0;
    QString fullname; // first and last name, upper case, one blank between
    bool mustChangePassword = false;
    // Taken: the holder's workstation and its login time ("HH:MM"); empty when not recorded.
    QString holderWorkstation;
    QString holderSince;
};

// Logs `data` in as the account `login` with `password`. With `idleMinutes`, the one-session rule
// records this workstation as the account's (vestrel_record_login) before the session is taken,
// and a reconnect later follows the recorded session; without it (a report run, a test that is
// nobody's workstation) the account's session is taken as it is. Anything but In leaves the
// sign-in session in place. A refused log-in throws the server's DbError.
Result logIn(TDataCon& data, const QString& login, const QString& password,
             std::optional<int> idleMinutes);

} // namespace AccountLogin
