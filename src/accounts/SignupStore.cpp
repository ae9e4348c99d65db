/*
 * Gives the sign-up window its database work: it reads office names, asks the server whether a
 * log-in name is taken, checks a new account against the workstation's rules and stores the
 * request. refusal() holds those rules, and insertAccount() runs it first, throwing on any
 * refusal. Only after that does insertAccount() ask the server for the log-in's role, compute the
 * password verifier locally for that role, and call the sign-up function with the verifier in
 * place of the password. Every statement runs on the data module's first connection.
 */
#include "accounts/SignupStore.h"

#include "data/DataConn.h"

#include <stdexcept>

namespace SignupStore {

namespace {

// A typed text as a statement value: always text, never NULL, even when nothing was typed.
QVariant typed(const QString& s) {
    return QVariant(s.isNull() ? QString(QLatin1String("")) : s);
}

bool hasNul(const QString& s) {
    return s.contains(QChar(u'\0'));
}

} // namespace

QStringList officeNames(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("SignupStore"));
    // ORDER BY names the output column, so the sort is on the upper-cased names.
    q.exec(QStringLiteral("Select upper(off_name) as off_name from offices Order by off_name"));
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names.append(q.fieldAsString(QStringLiteral("off_name")));
    q.close();
    return names;
}

bool loginNameTaken(TDataCon& data, const QString& username) {
    // The check comes before the query, so such a name never reaches a statement.
    if (hasNul(username))
        return false;
    SqlQuery q(&data.UniConnection1(), QStringLiteral("SignupStore"));
    q.exec(QStringLiteral("SELECT vestrel_login_taken(:name)::text AS taken"),
           {{QStringLiteral("name"), typed(username)}});
    // The server's boolean is cast to text, so only the exact answer "true" counts as taken.
    return q.fieldAsString(QStringLiteral("taken")) == QLatin1String("true");
}

Refusal refusal(const NewAccount& a) {
    // The NUL check runs before the blank check: a text that is blank and holds a NUL is refused
    // as NulCharacter. Position and office are checked only for NUL and may be blank.
    for (const QString* s :
         {&a.firstName, &a.lastName, &a.username, &a.password, &a.position, &a.officeid}) {
        if (hasNul(*s))
            return Refusal::NulCharacter;
    }
    for (const QString* s : {&a.firstName, &a.lastName, &a.username, &a.password}) {
        if (s->trimmed().isEmpty())
            return Refusal::Blank;
    }
    // size() counts UTF-16 units: a 7-character password gives ShortPassword. Length is tested
    // first, so a 5-character password equal to the log-in name is reported as short.
    if (a.password.size() < MinimumPasswordLength)
        return Refusal::ShortPassword;
    if (a.password.compare(a.username, Qt::CaseInsensitive) == 0)
        return Refusal::PasswordIsLogin;
    return Refusal::None;
}

void insertAccount(TDataCon& data, const NewAccount& a) {
    switch (refusal(a)) {
    case Refusal::None:
        break;
    case Refusal::NulCharacter:
        throw std::invalid_argument("A text of the new account holds a NUL character.");
    // Covers Blank, ShortPassword and PasswordIsLogin.
    default:
        throw std::invalid_argument("The new account's names or password are refused.");
    }
    PgSession& s = data.UniConnection1();
    // The verifier is computed for the role the server names for this log-in, so that role must be
    // fetched before encryptPassword.
    const QString role = s.exec(QStringLiteral("SELECT vestrel_login_role(:login)"),
                                {{QStringLiteral("login"), typed(a.username)}})
                             .text(0, 0);
    const QByteArray verifier = s.encryptPassword(a.password, role);
    data.UniConnection1().exec(
        QStringLiteral("SELECT vestrel_sign_up(:fname, :lname, :username, :position, "
                       ":officeid, :verifier)"),
        {{QStringLiteral("fname"), typed(a.firstName)},
         {QStringLiteral("lname"), typed(a.lastName)},
         {QStringLiteral("username"), typed(a.username)},
         {QStringLiteral("position"), typed(a.position)},
         {QStringLiteral("officeid"), a.officeid.toInt()},
         {QStringLiteral("verifier"), QString::fromLatin1(verifier)}});
}

} // namespace SignupStore
