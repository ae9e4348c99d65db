/*
 * Turns one log-in try into an Outcome and the text shown for it. attempt() rejects empty or
 * NUL-holding input before any connection and hands the rest to AccountLogin::logIn. A refused
 * connection is sorted by the words of the server's message, and a not-permitted refusal is
 * followed by a query for the account's state. A verdict that let the account in fills the Account
 * fields and becomes Accepted, Taken or Ended, and message() maps each Outcome to its text.
 */
#include "accounts/LoginCheck.h"

#include "data/AccountLogin.h"
#include "data/DataConn.h"
#include "data/IniFile.h"

namespace LoginCheck {

namespace {

// The server refuses a log-in before any statement, so libpq gives its message without a
// SQLSTATE; the server's texts (in its own, English, messages) say which refusal it was.
enum class Refusal { WrongPassword, NotPermitted, TooManyConnections, Other };

// These are substring matches on the message text, and the first match wins. Any other text is
// Other, and attempt() rethrows it.
Refusal refusalOf(const DbError& e) {
    const QString text = QString::fromUtf8(e.what());
    if (text.contains(QLatin1String("password authentication failed")) ||
        text.contains(QLatin1String("no password supplied")))
        return Refusal::WrongPassword;
    if (text.contains(QLatin1String("is not permitted to log in")))
        return Refusal::NotPermitted;
    if (text.contains(QLatin1String("too many connections for role")))
        return Refusal::TooManyConnections;
    return Refusal::Other;
}

} // namespace

int idleMinutes(const QString& iniName) {
    const int minutes = IniFile::readInteger(
        iniName, IniFile::ControlSection, QStringLiteral("SessionIdleMinutes"), DefaultIdleMinutes);
    // Only a negative value falls back to the default: -5 gives 60, while 0 is kept as read.
    return minutes < 0 ? DefaultIdleMinutes : minutes;
}

Result attempt(TDataCon& data, const QString& username, const QString& password, int idleMinutes) {
    // A default Result is WrongPassword, so every early return of r reports a wrong password
    // unless an outcome was set first.
    Result r;
    // No role holds a NUL character or an empty password; libpq could not even send them.
    if (username.isEmpty() || password.isEmpty() || username.contains(QChar(u'\0')) ||
        password.contains(QChar(u'\0')))
        return r;

    AccountLogin::Result in;
    try {
        in = AccountLogin::logIn(data, username, password, idleMinutes);
    } catch (const DbError& e) {
        switch (refusalOf(e)) {
        case Refusal::WrongPassword:
            return r;
        case Refusal::TooManyConnections:
            r.outcome = Outcome::TooManySessions;
            return r;
        case Refusal::NotPermitted: {
            // said only after the password was right: which state keeps it out
            const QString state =
                data.UniConnection1()
                    .exec(QStringLiteral("SELECT vestrel_account_state(:login) AS state"),
                          {{QStringLiteral("login"), username}})
                    .text(0, 0);
            // A state other than these three names leaves the outcome at WrongPassword.
            if (state == QLatin1String("pending"))
                r.outcome = Outcome::Pending;
            else if (state == QLatin1String("refused"))
                r.outcome = Outcome::Refused;
            else if (state == QLatin1String("disabled"))
                r.outcome = Outcome::Disabled;
            return r;
        }
        case Refusal::Other:
            break;
        }
        // Rethrows the original DbError unchanged for the caller.
        throw;
    }
    if (in.verdict == AccountLogin::Verdict::NoAccount)
        return r;
    r.account.userid = in.userid;
    r.account.endType = in.endType;
    r.account.officeid = in.officeid;
    // A non-numeric officeid gives 0 from toInt().
    r.account.office = in.officeid.toInt();
    r.account.fullname = in.fullname;
    r.account.mustChangePassword = in.mustChangePassword;
    switch (in.verdict) {
    case AccountLogin::Verdict::Taken:
        r.outcome = Outcome::Taken;
        r.workstation = in.holderWorkstation;
        r.since = in.holderSince;
        break;
    case AccountLogin::Verdict::Ended:
        r.outcome = Outcome::Ended;
        break;
    // Any verdict other than NoAccount, Taken and Ended counts as Accepted.
    default:
        r.outcome = Outcome::Accepted;
        break;
    }
    return r;
}

QString message(const Result& r) {
    switch (r.outcome) {
    case Outcome::Accepted:
        return {};
    case Outcome::WrongPassword:
        return QStringLiteral("Wrong email/number or password!");
    case Outcome::Pending:
        return QStringLiteral("This account waits for approval. The Central Accounting Office "
                              "approves new accounts; please try again once it has.");
    case Outcome::Refused:
        return QStringLiteral("The sign-up of this account was refused. Please ask the Central "
                              "Accounting Office.");
    case Outcome::Disabled:
        return QStringLiteral("This account is disabled. Please ask the Central Accounting "
                              "Office.");
    case Outcome::TooManySessions:
        return QStringLiteral("This account has too many open sessions. Please close the program "
                              "on the other workstations, or try again in a minute.");
    case Outcome::Taken: {
        QString text = QStringLiteral("This account is already log-in to other unit!");
        // The since time is added only after a workstation. For example, workstation "WS-12" with
        // since "08:30" ends with "Workstation WS-12, since 08:30", while a since with no
        // workstation is not shown.
        if (!r.workstation.isEmpty()) {
            text += QStringLiteral("\nWorkstation %1").arg(r.workstation);
            if (!r.since.isEmpty())
                text += QStringLiteral(", since %1").arg(r.since);
        }
        return text;
    }
    case Outcome::Ended:
        return QStringLiteral("Please log-in again, thank you!");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

} // namespace LoginCheck
