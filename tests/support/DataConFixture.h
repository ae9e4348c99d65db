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

// A test group with its own database and the global DataCon connected to it, as after start-up.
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
