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
// is compared literally: "%" and "_" match only themselves.
bool loginNameTaken(const QString& username);

struct NewAccount {
    QString firstName;
    QString lastName;
    QString username;
    QString password; // as typed; only its hash is stored
    QString position;
    QString officeid;
};

// Inserts the account with an Argon2id hash of its password; account type and session columns
// keep the table's defaults.
void insertAccount(const NewAccount& account);

} // namespace SignupStore
