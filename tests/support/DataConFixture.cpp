/*
 * Prepares a test's connection to its own database. A System_Control.ini is written with
 * enciphered values, the global DataCon connects with it in SetUp, and logIn() or logInAs() then
 * switch to an account's session. TearDown frees the global again, so each test starts from a
 * fresh DataCon.
 */
#include "support/DataConFixture.h"

#include "data/AccountLogin.h"
#include "data/ChangeAccount.h"
#include "data/Cipher.h"
#include "data/IniFile.h"

namespace pgtest {

void writeEncipheredValue(const QString& ini, const QString& keyName, const QString& valueName,
                          const QString& plain, std::uint16_t startKey) {
    // The search for a key starts at startKey; with no key that suits `plain`, nothing is written
    // and the call throws.
    const std::optional<std::uint16_t> picked = Cipher::pickKey(plain, startKey);
    if (!picked)
        throw std::runtime_error("no key enciphers \"" + plain.toStdString() +
                                 "\" for the configuration file");
    const std::uint16_t key = *picked;
    // The key is written under keyName, beside valueName, so that the reader can decipher the
    // value.
    IniFile::writeString(ini, QStringLiteral("Sql_config"), keyName, QString::number(key));
    IniFile::writeString(ini, QStringLiteral("Sql_config"), valueName,
                         Cipher::EncryptStr(plain, key));
}

QString writeConnectionIni(const QTemporaryDir& dir, const std::string& database,
                           const std::string& password, const std::string& user) {
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    // Keys "1", "2" and "3" hold the keys for Password, Server and Database; User stays plain
    // text.
    writeEncipheredValue(ini, QStringLiteral("1"), QStringLiteral("Password"),
                         QString::fromStdString(password));
    writeEncipheredValue(ini, QStringLiteral("2"), QStringLiteral("Server"),
                         QString::fromStdString(server().host));
    writeEncipheredValue(ini, QStringLiteral("3"), QStringLiteral("Database"),
                         QString::fromStdString(database));
    IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("User"),
                         QString::fromStdString(user));
    IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("version"),
                         QStringLiteral("1.0.0"));
    return ini;
}

LoggedIn logIn(const std::string& login) {
    // A test is nobody's workstation: the one-session rule stays out of it, as in a report run.
    const AccountLogin::Result in =
        AccountLogin::logIn(*DataCon, QString::fromStdString(login),
                            QString::fromStdString(server().accountPassword), std::nullopt);
    // Any verdict other than In, such as a wrong password, is reported as a missing account row.
    if (in.verdict != AccountLogin::Verdict::In)
        throw std::runtime_error("no account row for " + login);
    DataCon->setLoggedInUser(in.userid);
    ChangeAccount::set(in.userid);
    return {in.userid, in.officeid};
}

void replaceAccounts(Database& db, std::initializer_list<TestAccount> accounts) {
    // Every account row is removed before the listed ones are added with their fixed numbers, so
    // logInAs() finds them by number.
    db.admin().exec("DELETE FROM end_user");
    for (const TestAccount& a : accounts)
        db.addAccount(a.login, a.office, a.endType, a.id);
}

LoggedIn logInAs(const QString& id) {
    for (const TestAccount& a : {Clerk4Account, Clerk2Account, CentralAccount, OtherClerk4Account})
        if (QString::number(a.id) == id)
            return logIn(a.login);
    throw std::runtime_error("no test account " + id.toStdString());
}

void DataConTest::SetUp() {
    ini_ = writeConnectionIni(dir_, db().name());
    DataCon = new TDataCon;
    // The handler is set before connectStep, so a terminate request made while connecting is
    // counted too.
    DataCon->setTerminateRequest([this] { ++terminateRequests_; });
    DataCon->connectStep(ini_);
    con_stat = QStringLiteral("ok");
}

void DataConTest::TearDown() {
    delete DataCon;
    DataCon = nullptr;
    con_stat.clear();
}

} // namespace pgtest
