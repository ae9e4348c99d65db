#pragma once

#include <QList>
#include <QString>

class TDataCon;

// The statements of the accounts window and of a change of password, on the data module's
// session. Who may do what is the database's decision: the approvers' functions check their
// caller, and row-level security decides which accounts a role reads. A refusal comes back as a
// DbError (SQLSTATE 42501), which the caller shows.
//
// A password never leaves the workstation as text: the store computes its SCRAM-SHA-256 verifier
// here and hands only that to the server. Since the server never sees the text, the password
// rule is checked here too.
namespace AccountStore {

enum class State { Pending, Active, Refused, Disabled };

// "pending", "active", "refused" or "disabled", as the database names them.
QString stateName(State state);

struct Account {
    int id = 0;
    int officeId = 0;
    QString office; // office name
    QString name;   // full name, or the log-in name when it has none
    QString login;  // log-in name
    QString designation;
    State state = State::Active;
    bool approver = false; // account type 1
    bool mustChangePassword = false;
    bool self = false;     // the account this program is logged in as
    bool loggedIn = false; // its recorded session is alive on the server
    QString workstation;   // where it logged in last; empty when never recorded
    QString since;         // "MM/dd/yyyy HH:mm"
    QString requested;     // when it signed up, "MM/dd/yyyy HH:mm"; empty when made otherwise
    QString role;          // its database role; empty while it has none

    // "Ana Reyes (ana@office.ph)", or the log-in name alone when it is the name.
    QString label() const;
};

// Every account of every office, by office number and name. For approvers only: anyone else is
// refused (42501).
QList<Account> list(TDataCon& data);

struct Office {
    int id = 0;
    QString name;
};

// Every office, by number.
QList<Office> offices(TDataCon& data);

// An approver's decisions, each one statement in its own transaction.
void decideRequest(TDataCon& data, int account, bool approve);
void setEnabled(TDataCon& data, int account, bool enabled);
void moveToOffice(TDataCon& data, int account, int office);
// Gives the account a new one-time password, which it must change at its next login, and
// returns that password's text: the only place it is ever shown.
QString resetPassword(TDataCon& data, const Account& account);

// ---- passwords ------------------------------------------------------------------------------

inline constexpr int MinimumPasswordLength = 8;

enum class PasswordRefusal {
    None,
    TooShort,     // fewer than MinimumPasswordLength characters
    IsLoginName,  // the log-in name, letter case aside
    NulCharacter, // holds a NUL character, which no log-in can send
};

PasswordRefusal passwordRefusal(const QString& password, const QString& loginName);
// What the user is told for a refusal (empty for None).
QString refusalText(PasswordRefusal refusal);

// 12 characters drawn by the system's random source from letters and digits that cannot be
// mistaken for one another when read aloud or copied by hand (no 0/O/o, 1/l/I/i, ...).
QString oneTimePassword();
inline constexpr int OneTimePasswordLength = 12;
extern const QString OneTimeAlphabet;

// The log-in name of the account this program is logged in as.
QString ownLoginName(TDataCon& data);

// Sets the logged-in account's own password (and so ends its duty to change it). Throws
// std::invalid_argument for a password passwordRefusal() refuses.
void changeOwnPassword(TDataCon& data, const QString& password, const QString& loginName);

} // namespace AccountStore
