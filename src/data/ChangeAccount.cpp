#include "data/ChangeAccount.h"

#include "data/PgSession.h"

#include <QSysInfo>

namespace ChangeAccount {

namespace {

QString& account() {
    static QString value;
    return value;
}

} // namespace

void set(const QString& userid) {
    // Every server session got the workstation when it was set up (TDataCon::setUpSession);
    // the account is the server's, so nothing needs sending here.
    account() = userid;
}

QString current() {
    return account();
}

QString workstationName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

void apply(PgSession& s) {
    // Session-wide (is_local false): every later statement of this server session carries it.
    // The account itself is the server's: the role the session logged in as.
    s.exec(QStringLiteral("SELECT set_config('vestrel.workstation', :workstation, false)"),
           {{QStringLiteral("workstation"), workstationName()}});
}

} // namespace ChangeAccount
