#include "accounts/LoginCheck.h"

#include "accounts/PasswordHash.h"
#include "data/ChangeAccount.h"
#include "data/DataConn.h"
#include "data/IniFile.h"

namespace LoginCheck {

namespace {

// A value read back from a result: empty text (SQL NULL) is bound as NULL, so an account that
// never recorded a session simply finds no row instead of failing the integer conversion.
QVariant orNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

int idleMinutes(const QString& iniName) {
    const int minutes =
        IniFile::readInteger(iniName, QStringLiteral("Control"),
                             QStringLiteral("SessionIdleMinutes"), DefaultIdleMinutes);
    return minutes < 0 ? DefaultIdleMinutes : minutes;
}

std::optional<Account> findAccount(const QString& username, const QString& password) {
    // No stored name holds a NUL character; such a name is refused like any unknown one, with
    // the same work.
    if (username.contains(QChar(u'\0'))) {
        PasswordHash::verifyDummy(password);
        return std::nullopt;
    }
    SqlQuery* q = DataCon->TempQuery;
    q->exec(QStringLiteral("Select end_userid, end_type, officeid, "
                           "upper(concat(end_fname,' ',end_lname)) as fullname, passwords "
                           "from end_user where usernames = :username"),
            {{QStringLiteral("username"), username}});
    if (q->recordCount() == 0) {
        PasswordHash::verifyDummy(password);
        return std::nullopt;
    }

    const QString stored = q->fieldAsString(QStringLiteral("passwords"));
    const PasswordHash::Check check = PasswordHash::verify(stored, password);
    if (check == PasswordHash::Check::NoMatch)
        return std::nullopt;

    Account a;
    a.userid = q->fieldAsString(QStringLiteral("end_userid"));
    a.officeid = q->fieldAsString(QStringLiteral("officeid"));
    a.endType = q->fieldAsInteger(QStringLiteral("end_type"));
    a.office = q->fieldAsInteger(QStringLiteral("officeid"));
    a.fullname = q->fieldAsString(QStringLiteral("fullname"));

    if (check == PasswordHash::Check::MatchRehash) {
        if (PasswordHash::isHashString(stored)) {
            // A hash made with weaker limits: only the value just checked is replaced, so a
            // password changed meanwhile is kept.
            DataCon->TempQuery3->exec(
                QStringLiteral("Update end_user set passwords = :hash "
                               "WHERE end_userid = :userid and passwords = :old"),
                {{QStringLiteral("hash"), PasswordHash::hash(password)},
                 {QStringLiteral("userid"), a.userid},
                 {QStringLiteral("old"), stored}});
        } else {
            // A plain-text value is never sent back to the server, where a statement's values
            // may be logged: the row is found by its id and by still holding no hash.
            DataCon->TempQuery3->exec(QStringLiteral("Update end_user set passwords = :hash "
                                                     "WHERE end_userid = :userid "
                                                     "and passwords not like '$argon2id$%' "
                                                     "and passwords not like '$argon2i$%'"),
                                      {{QStringLiteral("hash"), PasswordHash::hash(password)},
                                       {QStringLiteral("userid"), a.userid}});
        }
    }
    return a;
}

Session checkSession(const QString& userid, int idleMinutes) {
    SqlQuery* recorded = DataCon->TempQuery1;
    recorded->exec(QStringLiteral("SELECT status_up,pid,client_port,workstation,"
                                  "to_char(login_at, 'HH24:MI') as login_time "
                                  "from end_user WHERE end_userid = :userid"),
                   {{QStringLiteral("userid"), userid}});
    if (recorded->fieldAsInteger(QStringLiteral("status_up")) == 0)
        return {Verdict::Free, DataCon->TempQuery4};

    const QVariant recordedPid = orNull(recorded->fieldAsString(QStringLiteral("pid")));
    const QVariant recordedPort = orNull(recorded->fieldAsString(QStringLiteral("client_port")));

    // A session recorded by this very client (a reconnect, a second log-in in one run) is not
    // another unit's, and must never be ended by its own owner.
    SqlQuery* alive = DataCon->TempQuery4;
    alive->exec(
        QStringLiteral("SELECT pid,client_port FROM pg_stat_activity "
                       "WHERE application_name ILIKE 'VestrelDesk' and pid = :pid "
                       "and client_port = :client_port and pid <> pg_backend_pid()"),
        {{QStringLiteral("pid"), recordedPid}, {QStringLiteral("client_port"), recordedPort}});
    if (alive->recordCount() == 0)
        return {Verdict::Free, DataCon->TempQuery5};

    SqlQuery* idle = DataCon->TempQuery6;
    idle->exec(QStringLiteral("SELECT case when state_change + make_interval(mins => :minutes) "
                              "<= now() then 't' else 'f' end as results "
                              "FROM pg_stat_activity WHERE pid = :pid"),
               {{QStringLiteral("minutes"), idleMinutes}, {QStringLiteral("pid"), recordedPid}});
    // The other client may have gone between the two looks; then nothing holds the account.
    if (idle->recordCount() == 0)
        return {Verdict::Free, DataCon->TempQuery5};
    if (idle->fieldAsString(QStringLiteral("results")) == QLatin1String("f"))
        return {Verdict::Taken, nullptr, recorded->fieldAsString(QStringLiteral("workstation")),
                recorded->fieldAsString(QStringLiteral("login_time"))};

    // Wait (up to 5 s) until the session is really gone, so the user's next attempt does not
    // still find it alive.
    DataCon->TempQuery5->exec(QStringLiteral("SELECT pg_terminate_backend(:pid, 5000)"),
                              {{QStringLiteral("pid"), recordedPid}});
    return {Verdict::Ended, nullptr};
}

QString takenMessage(const Session& s) {
    QString text = QStringLiteral("This account is already log-in to other unit!");
    if (!s.workstation.isEmpty()) {
        text += QStringLiteral("\nWorkstation %1").arg(s.workstation);
        if (!s.since.isEmpty())
            text += QStringLiteral(", since %1").arg(s.since);
    }
    return text;
}

void recordSession(SqlQuery* x, const QString& userid, const QString& ownPid) {
    x->exec(QStringLiteral("SELECT pid,client_port from pg_stat_activity "
                           "WHERE pid = :pid and application_name ILIKE 'VestrelDesk'"),
            {{QStringLiteral("pid"), orNull(ownPid)}});
    DataCon->TempQuery3->exec(
        QStringLiteral("Update end_user set status_up = 1,pid = :pid,client_port = :client_port, "
                       "workstation = :workstation, login_at = now() WHERE end_userid = :userid"),
        {{QStringLiteral("pid"), orNull(x->fieldAsString(QStringLiteral("pid")))},
         {QStringLiteral("workstation"), ChangeAccount::workstationName()},
         {QStringLiteral("client_port"), orNull(x->fieldAsString(QStringLiteral("client_port")))},
         {QStringLiteral("userid"), userid}});
    // After a reconnect the data module records the new server session for this account.
    DataCon->setLoggedInUser(userid);
    ChangeAccount::set(userid);
}

} // namespace LoginCheck
