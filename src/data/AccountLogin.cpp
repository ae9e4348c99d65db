/*
 * Logs a data module in as an account in steps. The role is looked up on the sign-in session, and
 * a separate session is opened as that role, so the server checks the password. That session's own
 * end_user row is read. Where an idle limit is given, the one-session verdict is asked for. Only
 * then does the account's session replace the sign-in one.
 */
#include "data/AccountLogin.h"

#include "data/ChangeAccount.h"
#include "data/DataConn.h"

#include <memory>

namespace AccountLogin {

Result logIn(TDataCon& data, const QString& login, const QString& password,
             std::optional<int> idleMinutes) {
    Result r;
    // The account's role name follows from the log-in name alone; it tells nobody whether such
    // an account exists.
    const QString role = data.UniConnection1()
                             .exec(QStringLiteral("SELECT vestrel_login_role(:login) AS role"),
                                   {{QStringLiteral("login"), login}})
                             .text(0, 0);
    std::unique_ptr<PgSession> account = data.openAccountSession(role, password);

    const PgResult me =
        account->exec(QStringLiteral("SELECT end_userid, end_type, officeid, "
                                     "upper(concat(end_fname,' ',end_lname)) AS fullname, "
                                     "must_change_password::text AS must_change "
                                     "FROM end_user WHERE rolname = session_user"));
    // No row names the session's role, so the result keeps its default NoAccount, and the
    // unadopted account session is destroyed with `account`.
    if (me.rowCount() == 0)
        return r;
    r.userid = me.text(0, 0);
    r.endType = me.text(0, 1).toInt();
    r.officeid = me.text(0, 2);
    r.fullname = me.text(0, 3);
    r.mustChangePassword = me.text(0, 4) == QLatin1String("true");

    if (idleMinutes) {
        const PgResult verdict = account->exec(
            QStringLiteral("SELECT verdict, holder_workstation, to_char(holder_since, 'HH24:MI') "
                           "FROM vestrel_record_login(:workstation, :minutes)"),
            {{QStringLiteral("workstation"), ChangeAccount::workstationName()},
             {QStringLiteral("minutes"), *idleMinutes}});
        // Any verdict text other than "taken" or "ended" falls through, and the log-in goes on to
        // In.
        const QString v = verdict.text(0, 0);
        if (v == QLatin1String("taken")) {
            r.verdict = Verdict::Taken;
            r.holderWorkstation = verdict.text(0, 1);
            r.holderSince = verdict.text(0, 2);
            return r;
        }
        if (v == QLatin1String("ended")) {
            r.verdict = Verdict::Ended;
            return r;
        }
    }
    // Only here does the sign-in session end; every earlier return leaves it in place.
    data.adoptAccountSession(*account);
    // The user is recorded only under the one-session rule, so a run without it is never followed
    // as a workstation's session on reconnect.
    if (idleMinutes) {
        data.setLoggedInUser(r.userid);
        ChangeAccount::set(r.userid);
    }
    r.verdict = Verdict::In;
    return r;
}

} // namespace AccountLogin
