#pragma once

#include <QString>

class PgSession;

// The account this client is logged in as, and the workstation it works from. The change history
// takes the account from the server (the role the session logged in as); the workstation is a
// setting of the server session (vestrel.workstation), given to every new server session.
namespace ChangeAccount {

// Makes `userid` (empty: none) the account logged in from now on.
void set(const QString& userid);

// The current account; empty before a login.
QString current();

// This workstation's host name.
QString workstationName();

// Gives a new server session the current settings (run by the session setup).
void apply(PgSession& s);

} // namespace ChangeAccount
