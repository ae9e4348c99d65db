#pragma once

#include <QString>
#include <QStringList>

class TDataCon;

// The statements of the sign-up window, each on a query of its own over the data module given.
namespace SignupStore {

// Every office name in upper case, in name order.
QStringList officeNames(TDataCon& data);

// True when an account's log-in name (approved or requested) equals `username` without regard to
// letter case. A name with a NUL character is never taken (none can be stored).
bool loginNameTaken(TDataCon& data, const QString& username);

struct NewAccount {
    QString firstName;
    QString lastName;
    QString username;
    QString password; // as typed; only its verifier leaves the workstation
    QString position;
    QString officeid;
};

inline constexpr int MinimumPasswordLength = 8;

enum class Refusal {
    None,
    Blank,           // a first or last name, the log-in name or the password is blank
    NulCharacter,    // a text holds a NUL character, which cannot be stored
    ShortPassword,   // fewer than MinimumPasswordLength characters
    PasswordIsLogin, // the password is the log-in name (letter case aside)
};

// Why the account cannot be requested as typed: names and password must hold more than blanks
// (they are stored as typed), no text may hold a NUL character, and the password must be long
// enough and not the log-in name. The server sees only the password's verifier, so these rules
// are the workstation's.
Refusal refusal(const NewAccount& account);

// Stores the request: the account's names, office and its password as a SCRAM-SHA-256 verifier
// computed here, never the text. The account logs in once an approver has approved it. Throws
// std::invalid_argument for an account refusal() refuses.
void insertAccount(TDataCon& data, const NewAccount& account);

} // namespace SignupStore
