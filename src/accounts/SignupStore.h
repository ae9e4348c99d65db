#pragma once

#include <QString>
#include <QStringList>

// The statements of the sign-up window, on the data module's scratch queries.
namespace SignupStore {

// Every office name in upper case, in name order.
QStringList officeNames();

// The office number of the office whose name matches `name` without regard to letter case or
// surrounding blanks; empty when none does.
QString officeIdByName(const QString& name);

// True when an account's log-in name equals `username` without regard to letter case. The name
// is compared literally: "%" and "_" match only themselves. A name with a NUL character is
// never taken (none can be stored).
bool loginNameTaken(const QString& username);

struct NewAccount {
    QString firstName;
    QString lastName;
    QString username;
    QString password; // as typed; only its hash is stored
    QString position;
    QString officeid;
};

enum class Refusal {
    None,
    Blank,        // a first or last name, the log-in name or the password is blank
    NulCharacter, // a text holds a NUL character, which cannot be stored
};

// Why the account cannot be created as typed: names and password must hold more than blanks
// (they are stored as typed), and no text may hold a NUL character.
Refusal refusal(const NewAccount& account);

// Inserts the account with an Argon2id hash of its password; account type and session columns
// keep the table's defaults. Throws std::invalid_argument for an account refusal() refuses.
void insertAccount(const NewAccount& account);

} // namespace SignupStore
