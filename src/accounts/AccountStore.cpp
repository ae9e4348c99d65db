/*
 * Reads the accounts and offices for the accounts window and sends an approver's decisions and
 * password changes as calls to server functions, each through call() in its own transaction.
 * list() turns one joined query into Account values: stateOf() maps the state text, and each
 * boolean column arrives as text that is compared with "true". Password work runs in a fixed
 * order: the text is checked by passwordRefusal() or drawn by oneTimePassword(), the connection
 * turns it into a verifier, and only that verifier is sent. Every function uses the data module's
 * single connection, so each one runs on whichever session that connection holds at the time.
 */
#include "accounts/AccountStore.h"

#include "data/DataConn.h"

#include <QRandomGenerator>

#include <stdexcept>

namespace AccountStore {

namespace {

// The match is case-sensitive. Any other text, including an empty state or "Pending" with a
// capital letter, reads as Active.
State stateOf(const QString& name) {
    if (name == QLatin1String("pending"))
        return State::Pending;
    if (name == QLatin1String("refused"))
        return State::Refused;
    if (name == QLatin1String("disabled"))
        return State::Disabled;
    return State::Active;
}

// The value travels as text and the statement casts it with ::boolean, so true is sent as "true"
// and false as "false".
QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// One approver's function call. It writes, so it runs as a transaction: a connection lost before
// COMMIT runs it again on the new session, one lost during COMMIT is reported, never repeated.
void call(TDataCon& data, const QString& sql, const SqlParams& params) {
    data.UniConnection1().transaction([&] { data.UniConnection1().exec(sql, params); });
}

// The role the program's session logged in as, as the server reported it.
QString ownRole(TDataCon& data) {
    return data.UniConnection1().parameterStatus("session_authorization");
}

} // namespace

// Active and any value outside the four enumerators both fall through to "active".
QString stateName(State state) {
    switch (state) {
    case State::Pending:
        return QStringLiteral("pending");
    case State::Refused:
        return QStringLiteral("refused");
    case State::Disabled:
        return QStringLiteral("disabled");
    case State::Active:
        break;
    }
    return QStringLiteral("active");
}

// list() falls back to the log-in name when the full name is blank, so in that case name equals
// login and the label is the log-in name alone.
QString Account::label() const {
    if (name == login)
        return login;
    return QStringLiteral("%1 (%2)").arg(name, login);
}

QList<Account> list(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("AccountStore"));
    // vestrel_accounts() is the approvers' list and refuses anyone else; the account's row adds
    // its session. A session is live when the server still runs it for the account's role under
    // the program's name (the port is not compared: the server shows it to the role alone).
    q.exec(QStringLiteral(
        "SELECT a.end_userid, a.officeid, a.off_name, "
        "coalesce(nullif(trim(a.full_name), ''), a.usernames) as name, a.usernames, "
        "a.designation, a.account_state, "
        "coalesce(to_char(a.requested_at, 'MM/DD/YYYY HH24:MI'), '') as requested, "
        "(coalesce(u.end_type, 0) = 1)::text as approver, "
        "coalesce(u.must_change_password, false)::text as must_change, "
        "(u.rolname IS NOT DISTINCT FROM session_user::text)::text as self, "
        "(u.status_up = 1 AND EXISTS (SELECT 1 FROM pg_stat_activity s WHERE s.pid = u.pid "
        "AND s.usename = u.rolname AND s.application_name ILIKE 'VestrelDesk'))::text as live, "
        "coalesce(u.workstation, '') as workstation, "
        "coalesce(to_char(u.login_at, 'MM/DD/YYYY HH24:MI'), '') as since, "
        "coalesce(u.rolname, '') as rolname "
        "FROM vestrel_accounts() a LEFT JOIN end_user u ON u.end_userid = a.end_userid "
        "ORDER BY a.officeid, name, a.end_userid"));
    const QString yes = QStringLiteral("true");
    QList<Account> out;
    // Because of the LEFT JOIN, an account without an end_user row reads as not an approver, not
    // bound to change its password and not self (a NULL rolname is distinct from session_user),
    // with an empty workstation, since and role. The end_userid sort key keeps accounts with the
    // same office and name in a fixed order.
    for (q.first(); !q.eof(); q.next()) {
        Account a;
        a.id = q.fieldAsInteger(QStringLiteral("end_userid"));
        a.officeId = q.fieldAsInteger(QStringLiteral("officeid"));
        a.office = q.fieldAsString(QStringLiteral("off_name"));
        // nullif(trim()) turns a full name made only of blanks into NULL, so a full name of "  "
        // yields a.usernames.
        a.name = q.fieldAsString(QStringLiteral("name"));
        a.login = q.fieldAsString(QStringLiteral("usernames"));
        a.designation = q.fieldAsString(QStringLiteral("designation"));
        a.state = stateOf(q.fieldAsString(QStringLiteral("account_state")));
        // Any text other than "true" counts as false.
        a.approver = q.fieldAsString(QStringLiteral("approver")) == yes;
        a.mustChangePassword = q.fieldAsString(QStringLiteral("must_change")) == yes;
        a.self = q.fieldAsString(QStringLiteral("self")) == yes;
        a.loggedIn = q.fieldAsString(QStringLiteral("live")) == yes;
        a.workstation = q.fieldAsString(QStringLiteral("workstation"));
        a.since = q.fieldAsString(QStringLiteral("since"));
        a.requested = q.fieldAsString(QStringLiteral("requested"));
        a.role = q.fieldAsString(QStringLiteral("rolname"));
        out.append(a);
    }
    q.close();
    return out;
}

QList<Office> offices(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("AccountStore"));
    q.exec(QStringLiteral("SELECT officeid, off_name FROM offices ORDER BY officeid"));
    QList<Office> out;
    for (q.first(); !q.eof(); q.next())
        out.append({q.fieldAsInteger(QStringLiteral("officeid")),
                    q.fieldAsString(QStringLiteral("off_name"))});
    q.close();
    return out;
}

// Each of the three decisions is a single server function call with its bool sent as text. Whether
// the caller may decide is checked by the function, not here.
void decideRequest(TDataCon& data, int account, bool approve) {
    call(data,
         QStringLiteral("SELECT vestrel_decide_request(:account::integer, :approve::boolean)"),
         {{QStringLiteral("account"), account}, {QStringLiteral("approve"), boolText(approve)}});
}

void setEnabled(TDataCon& data, int account, bool enabled) {
    call(data,
         QStringLiteral("SELECT vestrel_set_account_enabled(:account::integer, :enabled::boolean)"),
         {{QStringLiteral("account"), account}, {QStringLiteral("enabled"), boolText(enabled)}});
}

void moveToOffice(TDataCon& data, int account, int office) {
    call(data, QStringLiteral("SELECT vestrel_move_account(:account::integer, :office::integer)"),
         {{QStringLiteral("account"), account}, {QStringLiteral("office"), office}});
}

QString resetPassword(TDataCon& data, const Account& account) {
    // Drawn once, before the transaction, which may run twice after a lost connection: the
    // password shown must be the one the server keeps.
    const QString password = oneTimePassword();
    // The verifier is computed for the account's role name, or for its log-in name while the
    // account has no role yet.
    const QByteArray verifier = data.UniConnection1().encryptPassword(
        password, account.role.isEmpty() ? account.login : account.role);
    call(data, QStringLiteral("SELECT vestrel_reset_password(:account::integer, :verifier)"),
         {{QStringLiteral("account"), account.id},
          {QStringLiteral("verifier"), QString::fromLatin1(verifier)}});
    // This is reached only when call() did not throw, so a failed reset returns no password.
    return password;
}

// ---- passwords ------------------------------------------------------------------------------

const QString OneTimeAlphabet =
    QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");

// The checks run in this order, so a NUL is reported before length, and length before the
// login-name match.
PasswordRefusal passwordRefusal(const QString& password, const QString& loginName) {
    if (password.contains(QChar(u'\0')))
        return PasswordRefusal::NulCharacter;
    // characters as a person counts them, not UTF-16 units
    if (password.toUcs4().size() < MinimumPasswordLength)
        return PasswordRefusal::TooShort;
    // The whole string is compared with case ignored: "Ana.Reyes" against the login "ana.reyes" is
    // refused, while "ana.reyes1" passes this check.
    if (password.compare(loginName, Qt::CaseInsensitive) == 0)
        return PasswordRefusal::IsLoginName;
    return PasswordRefusal::None;
}

// None falls through to the empty string after the switch.
QString refusalText(PasswordRefusal refusal) {
    switch (refusal) {
    case PasswordRefusal::None:
        break;
    case PasswordRefusal::TooShort:
        return QStringLiteral("The password must be at least %1 characters long.")
            .arg(MinimumPasswordLength);
    case PasswordRefusal::IsLoginName:
        return QStringLiteral("The password must not be your log-in name.");
    case PasswordRefusal::NulCharacter:
        return QStringLiteral("The password holds a character that cannot be used.");
    }
    return {};
}

QString oneTimePassword() {
    QRandomGenerator* random = QRandomGenerator::system();
    QString out;
    out.reserve(OneTimePasswordLength);
    for (int i = 0; i < OneTimePasswordLength; ++i)
        out += OneTimeAlphabet.at(int(random->bounded(quint32(OneTimeAlphabet.size()))));
    return out;
}

QString ownLoginName(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("AccountStore"));
    // The row is matched on the current session's role, so the answer follows whichever session
    // the data module holds.
    q.exec(QStringLiteral("SELECT usernames FROM end_user WHERE rolname = session_user"));
    const QString login = q.fieldAsString(QStringLiteral("usernames"));
    q.close();
    return login;
}

void changeOwnPassword(TDataCon& data, const QString& password, const QString& loginName) {
    const PasswordRefusal refusal = passwordRefusal(password, loginName);
    // The rule is checked before the server is asked anything, and the exception carries the same
    // text refusalText() gives the user.
    if (refusal != PasswordRefusal::None)
        throw std::invalid_argument(refusalText(refusal).toStdString());
    // The verifier is computed for the role the session actually runs as, as the server reports
    // it, not for the log-in name passed in.
    const QByteArray verifier = data.UniConnection1().encryptPassword(password, ownRole(data));
    call(data, QStringLiteral("SELECT vestrel_change_password(:verifier)"),
         {{QStringLiteral("verifier"), QString::fromLatin1(verifier)}});
}

} // namespace AccountStore
