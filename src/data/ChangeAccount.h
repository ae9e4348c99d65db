#pragma once

#include <QString>

class PgSession;

// The account on whose behalf this client changes the database, and the workstation it works
// from. Both are settings of the server session (vestrel.user, vestrel.workstation), read by the
// database's change history; they are set at login and again on every new server session.
namespace ChangeAccount {

// Makes `userid` (empty: none) the account of the data module's session from now on.
void set(const QString& userid);

// The current account; empty before a login.
QString current();

// This workstation's host name.
QString workstationName();

// Gives a new server session the current settings (run by the session setup).
void apply(PgSession& s);

} // namespace ChangeAccount
