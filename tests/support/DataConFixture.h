#pragma once

#include "data/DataConn.h"
#include "support/PgTestEnv.h"

#include <QTemporaryDir>

namespace pgtest {

// Writes one [Sql_config] value enciphered with a key chosen from `startKey` on, and that key.
void writeEncipheredValue(const QString& ini, const QString& keyName, const QString& valueName,
                          const QString& plain, std::uint16_t startKey = 1234);

// Writes a System_Control.ini in `dir` that reaches `database` on the test server as the
// program's role (or `user`), with the values enciphered as vestrel-config writes them. Returns
// its path.
QString writeConnectionIni(const QTemporaryDir& dir, const std::string& database,
                           const std::string& password = server().password,
                           const std::string& user = server().user);

// Logs the global DataCon in as an account, as an accepted login does without its windows: the
// account's own session replaces the current one. Returns the account's number and office, for
// the globals userid and officeid.
struct LoggedIn {
    QString userid;
    QString officeid;
};
LoggedIn logIn(const std::string& login);

// The accounts the screen tests work with, by number.
struct TestAccount {
    int id;
    const char* login;
    int office;
    int endType;
};
inline constexpr TestAccount Clerk4Account{41, "clerk4@example.org", 4, 0};
inline constexpr TestAccount Clerk2Account{21, "clerk2@example.org", 2, 0};
inline constexpr TestAccount CentralAccount{51, "central@example.org", 5, 0};
inline constexpr TestAccount OtherClerk4Account{42, "clerk4b@example.org", 4, 0};

// Removes every account row of the database and makes `accounts` instead (roles reused).
void replaceAccounts(Database& db, std::initializer_list<TestAccount> accounts);
// logIn() by an account's number among the ones above.
LoggedIn logInAs(const QString& id);

// A test group with its own database and the global DataCon connected to it (as the sign-in
// role), as after start-up.
// Terminate requests of the data module (an explicit disconnect, a second lost connection) are
// counted in terminateRequests() instead of ending the test program.
class DataConTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    const QString& iniName() const { return ini_; }
    int terminateRequests() const { return terminateRequests_; }

private:
    QTemporaryDir dir_;
    QString ini_;
    int terminateRequests_ = 0;
};

} // namespace pgtest
