#include "data/Cipher.h"
#include "data/IniFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Tool = QStringLiteral(VESTREL_BINARY_DIR "/bin/vestrel-config");

int run(const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.start(Tool, args);
    p.waitForFinished(30000);
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString deciphered(const QString& ini, const char* key, const char* value) {
    const QString k = IniFile::readString(ini, QStringLiteral("Sql_config"), key);
    bool ok = false;
    const uint n = k.toUInt(&ok);
    EXPECT_TRUE(ok) << key;
    const QString enc = IniFile::readString(ini, QStringLiteral("Sql_config"), value);
    EXPECT_TRUE(Cipher::survivesIniFile(enc));
    return Cipher::DecryptStr(enc, static_cast<std::uint16_t>(n));
}

} // namespace

TEST(VestrelConfig, WritesValuesTheProgramDeciphersAndKeepsOtherKeys) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Control]\nTop=10\n[upControl]\nversionup=9.9\n");
    f.close();

    const QString password = QStringLiteral("pa ss;=word'\"");
    ASSERT_EQ(run({"--ini", ini, "--server", "/var/run/some socket dir", "--database", "vestrel",
                   "--password", password, "--version", "1.2.3", "--updater", "VestrelUpdater"}),
              0);
    EXPECT_EQ(deciphered(ini, "1", "Password"), password);
    EXPECT_EQ(deciphered(ini, "2", "Server"), QStringLiteral("/var/run/some socket dir"));
    EXPECT_EQ(deciphered(ini, "3", "Database"), QStringLiteral("vestrel"));
    EXPECT_EQ(IniFile::readString(ini, "upControl", "version"), QStringLiteral("1.2.3"));
    EXPECT_EQ(IniFile::readString(ini, "upControl", "Upname"), QStringLiteral("VestrelUpdater"));
    EXPECT_EQ(IniFile::readString(ini, "upControl", "versionup"), QStringLiteral("9.9"));
    EXPECT_EQ(IniFile::readString(ini, "Control", "Top"), QStringLiteral("10"));

    // without --version the installed version stays
    ASSERT_EQ(run({"--ini", ini, "--server", "h", "--database", "d", "--password", "p"}), 0);
    EXPECT_EQ(IniFile::readString(ini, "upControl", "version"), QStringLiteral("1.2.3"));
}

TEST(VestrelConfig, ExplainsItselfAndRefusesIncompleteCommands) {
    QString out;
    EXPECT_EQ(run({"--help"}, &out), 0);
    EXPECT_TRUE(out.contains("--password")) << out.toStdString();
    EXPECT_TRUE(out.contains("System_Control.ini"));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("x.ini"));
    EXPECT_NE(run({"--ini", ini, "--server", "h", "--database", "d"}, &out), 0);
    EXPECT_TRUE(out.contains("--password"));
    EXPECT_FALSE(QFile::exists(ini));
}
