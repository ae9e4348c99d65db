#include "accounts/SignupStore.h"

#include "accounts/PasswordHash.h"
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

QStringList officeNames() {
    SqlQuery* q = DataCon->TempQuery;
    q->exec(QStringLiteral("Select upper(off_name) as off_name from offices Order by off_name"));
    QStringList names;
    for (q->first(); !q->eof(); q->next())
        names.append(q->fieldAsString(QStringLiteral("off_name")));
    q->close();
    return names;
}

QString officeIdByName(const QString& name) {
    SqlQuery* q = DataCon->TempQuery;
    q->exec(QStringLiteral("Select officeid from offices where off_name ilike :name"),
            {{QStringLiteral("name"), escapeLike(name.trimmed())}});
    return q->fieldAsString(QStringLiteral("officeid"));
}

bool loginNameTaken(const QString& username) {
    if (hasNul(username))
        return false;
    SqlQuery* q = DataCon->TempQuery1;
    q->exec(QStringLiteral("Select end_userid from end_user where usernames ilike :name"),
            {{QStringLiteral("name"), escapeLike(typed(username).toString())}});
    return q->recordCount() > 0;
}

Refusal refusal(const NewAccount& a) {
    for (const QString* s :
         {&a.firstName, &a.lastName, &a.username, &a.password, &a.position, &a.officeid}) {
        if (hasNul(*s))
            return Refusal::NulCharacter;
    }
    for (const QString* s : {&a.firstName, &a.lastName, &a.username, &a.password}) {
        if (s->trimmed().isEmpty())
            return Refusal::Blank;
    }
    return Refusal::None;
}

void insertAccount(const NewAccount& a) {
    switch (refusal(a)) {
    case Refusal::Blank:
        throw std::invalid_argument("A name or the password of the new account is blank.");
    case Refusal::NulCharacter:
        throw std::invalid_argument("A text of the new account holds a NUL character.");
    case Refusal::None:
        break;
    }
    DataCon->TempQuery1->exec(
        QStringLiteral("Insert into end_user(end_fname,end_lname,usernames,passwords,designation,"
                       "officeid) values(:fname,:lname,:username,:password,:position,:officeid)"),
        {{QStringLiteral("fname"), typed(a.firstName)},
         {QStringLiteral("lname"), typed(a.lastName)},
         {QStringLiteral("username"), typed(a.username)},
         {QStringLiteral("password"), PasswordHash::hash(a.password)},
         {QStringLiteral("position"), typed(a.position)},
         {QStringLiteral("officeid"), a.officeid}});
}

} // namespace SignupStore
