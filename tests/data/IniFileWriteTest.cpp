/*
 * Tests that an INI write keeps the old file when the disk is full, follows a symbolic link to the
 * real file, and loses no key when several processes write at once. A full disk is simulated by
 * swapping IniFile's temporary-file opener for one that opens /dev/full, and the original opener
 * is restored when the scope ends. The concurrency test re-runs this test binary as three child
 * processes, each told through the environment which file and section to write, then reads every
 * key back.
 */
#include "data/IniFile.h"
#include "support/PgTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never equals expected
// text.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open ends only this helper, not the calling test, since ASSERT in a void function just
// returns.
void put(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Ignores the requested name and opens /dev/full, where every write fails for lack of space.
int openFullDevice(const char*) {
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

// Every write in the scope goes to a device that is always full.
struct FullDisk {
    // Keeps the replaced opener so the destructor can restore it; writes after this scope reach
    // real files again.
    FullDisk() : previous(IniFile::setTempFileOpener(&openFullDevice)) {}
    ~FullDisk() { IniFile::setTempFileOpener(previous); }
    IniFile::TempFileOpener previous;
};

// Carries the INI path to a child; when it is unset the child test skips itself.
const char* WriterFlag = "VESTREL_INI_WRITER_CHILD";
constexpr int KeysPerWriter = 40;

} // namespace

TEST(IniFileWrite, AFullDiskIsReportedAndTheOldFileStays) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    const QByteArray before = "[Sql_config]\n1=1234\nPassword=abc\n[Control]\nTop=10\n";
    put(ini, before);
    // Mode 0600 is set so the last check can tell whether a successful rewrite keeps the file's
    // permissions.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));

    {
        FullDisk full;
        try {
            // Must throw; reaching the next line means the failed write went unreported.
            IniFile::writeString(ini, QStringLiteral("Control"), QStringLiteral("Top"),
                                 QStringLiteral("20"));
            ADD_FAILURE() << "a write to a full disk was reported as done";
        } catch (const std::runtime_error& e) {
            // The message has to name the file and say the cause was space.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(ini)) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("space"))) << e.what();
        }
    }
    EXPECT_EQ(contents(ini), before);
    // neither the temporary file nor the lock is left behind
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("System_Control.ini")});

    // With room again the same write lands, and the file keeps its owner-only permissions.
    IniFile::writeString(ini, QStringLiteral("Control"), QStringLiteral("Top"),
                         QStringLiteral("20"));
    EXPECT_EQ(IniFile::readString(ini, QStringLiteral("Control"), QStringLiteral("Top")),
              QStringLiteral("20"));
    EXPECT_EQ(IniFile::readString(ini, QStringLiteral("Sql_config"), QStringLiteral("Password")),
              QStringLiteral("abc"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IniFileWrite, ASymbolicLinkStaysALinkToTheChangedFile) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("shared.ini"));
    const QString link = dir.filePath(QStringLiteral("System_Control.ini"));
    put(real, "[Sql_config]\nServer=x\n");
    ASSERT_TRUE(QFile::link(real, link));
    IniFile::writeString(link, QStringLiteral("Control"), QStringLiteral("Top"),
                         QStringLiteral("5"));
    // The write must change the link's target rather than replace the link with a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(IniFile::readString(real, QStringLiteral("Control"), QStringLiteral("Top")),
              QStringLiteral("5"));
    EXPECT_EQ(IniFile::readString(real, QStringLiteral("Sql_config"), QStringLiteral("Server")),
              QStringLiteral("x"));
}

// One copy of the program writing its keys, as the child of the test below.
TEST(IniFileWriterChild, WritesItsKeys) {
    const QString ini = qEnvironmentVariable(WriterFlag);
    // An ordinary run of the suite has no path, so the test skips instead of writing.
    if (ini.isEmpty())
        GTEST_SKIP() << "runs only as a child of TwoCopiesWritingAtOnceKeepEveryKey";
    const QString me = qEnvironmentVariable("VESTREL_INI_WRITER_NAME");
    // Each key goes through its own write call, so the three children's rewrites of one file
    // interleave.
    for (int i = 0; i < KeysPerWriter; ++i)
        IniFile::writeInteger(ini, me, QStringLiteral("K%1").arg(i), i);
}

TEST(IniFileWrite, TwoCopiesWritingAtOnceKeepEveryKey) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    put(ini, "[Sql_config]\n1=1234\nPassword=abc\n");

    const QStringList writers{QStringLiteral("First"), QStringLiteral("Second"),
                              QStringLiteral("Third")};
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString& name : writers) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(WriterFlag, ini);
        env.insert(QStringLiteral("VESTREL_INI_WRITER_NAME"), name);
        // the children use this run's server rather than starting their own
        env.insert(QStringLiteral("VESTREL_TEST_PGHOST"),
                   QString::fromStdString(pgtest::server().host));
        env.insert(QStringLiteral("VESTREL_TEST_PGPASSWORD"),
                   QString::fromStdString(pgtest::server().password));
        child->setProcessEnvironment(env);
        // Re-runs the current executable filtered to the child test.
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=IniFileWriterChild.*")});
        children.push_back(std::move(child));
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        const QByteArray out = child->readAllStandardOutput();
        EXPECT_EQ(child->exitCode(), 0) << out.constData();
        // A skipped child also exits with 0, so the output must show that one test passed.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
    }

    // The section present before the children ran must survive all their rewrites.
    EXPECT_EQ(IniFile::readString(ini, QStringLiteral("Sql_config"), QStringLiteral("Password")),
              QStringLiteral("abc"));
    int missing = 0;
    for (const QString& name : writers) {
        for (int i = 0; i < KeysPerWriter; ++i) {
            // The default -1 never equals an index from 0 to 39, so an absent key counts as
            // missing.
            if (IniFile::readInteger(ini, name, QStringLiteral("K%1").arg(i), -1) != i)
                ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << contents(ini).constData();
}
