#include "accounts/LoginCheck.h"

#include "data/ChangeAccount.h"
#include "data/DataConn.h"
#include "data/IniFile.h"

#include <memory>

namespace LoginCheck {

namespace {

// The server refuses a log-in before any statement, so libpq gives its message without a
// SQLSTATE; the server's texts (in its own, English, messages) say which refusal it was.
enum class Refusal { WrongPassword, NotPermitted, TooManyConnections, Other };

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
    const int minutes =
        IniFile::readInteger(iniName, QStringLiteral("Control"),
                             QStringLiteral("SessionIdleMinutes"), DefaultIdleMinutes);
    return minutes < 0 ? DefaultIdleMinutes : minutes;
}

Result attempt(const QString& username, const QString& password, int idleMinutes) {
    Result r;
    // No role holds a NUL character or an empty password; libpq could not even send them.
    if (username.isEmpty() || password.isEmpty() || username.contains(QChar(u'\0')) ||
        password.contains(QChar(u'\0')))
        return r;

    // The account's role name follows from the log-in name alone; it tells nobody whether
    // such an account exists.
    PgSession& signin = DataCon->UniConnection1();
    const QString role = signin
                             .exec(QStringLiteral("SELECT vestrel_login_role(:login) AS role"),
                                   {{QStringLiteral("login"), username}})
                             .text(0, 0);

    std::unique_ptr<PgSession> account;
    try {
        account = DataCon->openAccountSession(role, password);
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
                signin
                    .exec(QStringLiteral("SELECT vestrel_account_state(:login) AS state"),
                          {{QStringLiteral("login"), username}})
                    .text(0, 0);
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
        throw;
    }

    const PgResult me =
        account->exec(QStringLiteral("SELECT end_userid, end_type, officeid, "
                                     "upper(concat(end_fname,' ',end_lname)) AS fullname, "
                                     "must_change_password::text AS must_change "
                                     "FROM end_user WHERE rolname = session_user"));
    if (me.rowCount() == 0)
        return r;
    r.account.userid = me.text(0, 0);
    r.account.endType = me.text(0, 1).toInt();
    r.account.officeid = me.text(0, 2);
    r.account.office = me.text(0, 2).toInt();
    r.account.fullname = me.text(0, 3);
    r.account.mustChangePassword = me.text(0, 4) == QLatin1String("true");

    const PgResult verdict = account->exec(
        QStringLiteral("SELECT verdict, holder_workstation, to_char(holder_since, 'HH24:MI') "
                       "FROM vestrel_record_login(:workstation, :minutes)"),
        {{QStringLiteral("workstation"), ChangeAccount::workstationName()},
         {QStringLiteral("minutes"), idleMinutes}});
    const QString v = verdict.text(0, 0);
    if (v == QLatin1String("taken")) {
        r.outcome = Outcome::Taken;
        r.workstation = verdict.text(0, 1);
        r.since = verdict.text(0, 2);
        return r;
    }
    if (v == QLatin1String("ended")) {
        r.outcome = Outcome::Ended;
        return r;
    }
    DataCon->adoptAccountSession(*account);
    DataCon->setLoggedInUser(r.account.userid);
    ChangeAccount::set(r.account.userid);
    r.outcome = Outcome::Accepted;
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
    return {};
}

} // namespace LoginCheck
