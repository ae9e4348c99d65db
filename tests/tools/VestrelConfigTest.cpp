/*
 * Runs the built vestrel-config program as a child process and checks the INI file it writes.
 * Password, server and database must be deciphered with the numbered key entries of Sql_config.
 * Other keys must be kept, and incomplete or malformed commands must be refused before any file
 * exists. Against a live PostgreSQL server, TDataCon must log in from the written file, on the
 * right server of a list and as the written role.
 */
#include "data/Cipher.h"
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "support/PgTestEnv.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tests reach the program only through its path in the build tree, so every check goes through
// its argument parsing and its exit code.
const QString Tool = QStringLiteral(VESTREL_BINARY_DIR "/bin/vestrel-config");

// Starts the tool, waits at most 30 seconds and returns its exit code, or -1 when it did not end
// normally. When output is given, it receives standard output followed by standard error.
int run(const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.start(Tool, args);
    p.waitForFinished(30000);
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Reads the numbered key entry of Sql_config, which must parse as an unsigned number, and
// deciphers the named value with it. The enciphered text must also pass Cipher::survivesIniFile,
// so text the INI format would alter fails the test.
QString deciphered(const QString& ini, const char* key, const char* value) {
    const QString k = IniFile::readString(ini, QStringLiteral("Sql_config"), key);
    bool ok = false;
    const uint n = k.toUInt(&ok);
    EXPECT_TRUE(ok) << key;
    const QString enc = IniFile::readString(ini, QStringLiteral("Sql_config"), value);
    EXPECT_TRUE(Cipher::survivesIniFile(enc));
    // The key is narrowed to the 16-bit type DecryptStr takes.
    return Cipher::DecryptStr(enc, static_cast<std::uint16_t>(n));
}

} // namespace

TEST(VestrelConfig, WritesValuesTheProgramDeciphersAndKeepsOtherKeys) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sections the tool does not own are written first, so the checks below show they survive its
    // rewrite.
    f.write("[Control]\nTop=10\n[upControl]\nversionup=9.9\n");
    f.close();

    // Space, semicolon, equals sign and both quote characters could each be misread in an INI
    // line, so the round trip shows they are enciphered intact.
    const QString password = QStringLiteral("pa ss;=word'\"");
    ASSERT_EQ(run({"--ini", ini, "--server", "/var/run/some socket dir", "--database", "vestrel",
                   "--password", password, "--version", "1.2.3", "--updater", "VestrelUpdater"}),
              0);
    EXPECT_EQ(deciphered(ini, "1", "Password"), password);
    EXPECT_EQ(deciphered(ini, "2", "Server"), QStringLiteral("/var/run/some socket dir"));
    EXPECT_EQ(deciphered(ini, "3", "Database"), QStringLiteral("vestrel"));
    // Version and updater name are stored in clear in upControl, beside the versionup that was
    // already there.
    EXPECT_EQ(IniFile::readString(ini, "upControl", "version"), QStringLiteral("1.2.3"));
    EXPECT_EQ(IniFile::readString(ini, "upControl", "Upname"), QStringLiteral("VestrelUpdater"));
    EXPECT_EQ(IniFile::readString(ini, "upControl", "versionup"), QStringLiteral("9.9"));
    EXPECT_EQ(IniFile::readString(ini, "Control", "Top"), QStringLiteral("10"));

    // the role is no secret: it is written as it is
    ASSERT_EQ(run({"--ini", ini, "--server", "h", "--database", "d", "--password", "p", "--user",
                   "vestrel_clerk"}),
              0);
    EXPECT_EQ(IniFile::readString(ini, "Sql_config", "User"), QStringLiteral("vestrel_clerk"));

    // without --version and --user the installed version and the role stay
    ASSERT_EQ(run({"--ini", ini, "--server", "h", "--database", "d", "--password", "p"}), 0);
    EXPECT_EQ(IniFile::readString(ini, "upControl", "version"), QStringLiteral("1.2.3"));
    EXPECT_EQ(IniFile::readString(ini, "Sql_config", "User"), QStringLiteral("vestrel_clerk"));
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

    // Four names are each refused before any file is made: an empty one, a blank one, one with a
    // leading space, and one that carries a section header after a newline.
    for (const char* user : {"", "  ", " vestrel_clerk", "vestrel_clerk\n[Control]"}) {
        SCOPED_TRACE(user);
        EXPECT_NE(run({"--ini", ini, "--server", "h", "--database", "d", "--password", "p",
                       "--user", QString::fromLatin1(user)},
                      &out),
                  0);
        EXPECT_TRUE(out.contains("--user")) << out.toStdString();
        EXPECT_FALSE(QFile::exists(ini));
    }
}

TEST(VestrelConfig, RefusesServerAndPortListsLibpqCouldNotPair) {
    const struct {
        const char* server;
        const char* port;
    } cases[] = {
        {"a,,b", "5432"}, {"a, b", "5432"}, {"a,b", "5432,5433,5434"}, {"a,b,c", "1,2"},
        {"a", "0"},       {"a", "65536"},   {"a,b", "5432,x"},         {",a", "5432"},
    };
    // Each case is refused: an empty entry, a space after a comma, three ports for two hosts, two
    // ports for three, ports 0 and 65536, a port that is no number, and a list that starts with a
    // comma. Each gets a fresh folder, so the file check cannot see a file left by an earlier
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " / " + c.port);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("x.ini"));
        QString out;
        EXPECT_NE(run({"--ini", ini, "--server", c.server, "--port", c.port, "--database", "d",
                       "--password", "p"},
                      &out),
                  0);
        EXPECT_TRUE(out.contains("--server") || out.contains("--port")) << out.toStdString();
        EXPECT_FALSE(QFile::exists(ini));
    }
}

// Fixture for tests that need a live server; db() supplies the name of the database they log in
// to.
class VestrelConfigOnServer : public pgtest::DbTest {};

// A list of servers whose first one is gone: the program logs in on the next one, with the port
// given for it.
TEST_F(VestrelConfigOnServer, AServerListLogsInOnTheServerThatAnswers) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    const auto& server = pgtest::server();
    // short: the first server is enciphered, and a long text may find no key
    const QString gone = QStringLiteral("/no-server-here");
    ASSERT_EQ(
        run({"--ini", ini, "--server", gone + "," + QString::fromStdString(server.host), "--port",
             "5499," + QString::number(server.port), "--database",
             QString::fromStdString(db().name()), "--user", QString::fromStdString(server.user),
             "--password", QString::fromStdString(server.password)}),
        0);
    // Ports are kept in clear exactly as given and pair with the hosts by position: 5499 with the
    // missing socket folder, the server's port with its host.
    EXPECT_EQ(IniFile::readString(ini, "Sql_config", "Port"),
              "5499," + QString::number(server.port));
    // the first server enciphered as before, the list in clear
    EXPECT_EQ(deciphered(ini, "2", "Server"), gone);
    EXPECT_EQ(IniFile::readString(ini, "Sql_config", "Hosts"),
              gone + "," + QString::fromStdString(server.host));
    // TDataCon reads the same INI. Reaching the live server's port shows it passed over the first
    // host and used the second pair.
    TDataCon data;
    data.connectStep(ini);
    data.TempQuery->exec(QStringLiteral("SELECT current_setting('port') AS port"));
    EXPECT_EQ(data.TempQuery->fieldAsString(QStringLiteral("port")).toInt(), server.port);
}

// What the tool writes is what the program reads: it logs in as the given role.
TEST_F(VestrelConfigOnServer, TheProgramLogsInAsTheRoleItWrites) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    const auto& server = pgtest::server();
    ASSERT_EQ(
        run({"--ini", ini, "--server", QString::fromStdString(server.host), "--database",
             QString::fromStdString(db().name()), "--user", QString::fromStdString(server.user),
             "--password", QString::fromStdString(server.password)}),
        0);
    // Logging in through the written file shows that the role stored under User is the one the
    // program uses.
    TDataCon data;
    data.connectStep(ini);
    data.TempQuery->exec(QStringLiteral("SELECT current_user AS name"));
    EXPECT_EQ(data.TempQuery->fieldAsString(QStringLiteral("name")).toStdString(), server.user);
}
