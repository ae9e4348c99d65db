#include "support/DataConFixture.h"

#include "data/Cipher.h"
#include "data/IniFile.h"

namespace pgtest {

namespace {

void writeEnciphered(const QString& ini, const QString& keyName, const QString& valueName,
                     const QString& plain) {
    const std::uint16_t key = *Cipher::pickKey(plain, 1234);
    IniFile::writeString(ini, QStringLiteral("Sql_config"), keyName, QString::number(key));
    IniFile::writeString(ini, QStringLiteral("Sql_config"), valueName,
                         Cipher::EncryptStr(plain, key));
}

} // namespace

QString writeConnectionIni(const QTemporaryDir& dir, const std::string& database,
                           const std::string& password) {
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    writeEnciphered(ini, QStringLiteral("1"), QStringLiteral("Password"),
                    QString::fromStdString(password));
    writeEnciphered(ini, QStringLiteral("2"), QStringLiteral("Server"),
                    QString::fromStdString(server().host));
    writeEnciphered(ini, QStringLiteral("3"), QStringLiteral("Database"),
                    QString::fromStdString(database));
    IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("version"),
                         QStringLiteral("1.0.0"));
    return ini;
}

void DataConTest::SetUp() {
    ini_ = writeConnectionIni(dir_, db().name());
    DataCon = new TDataCon;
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
