/*
 * Checks the helper layer that gives Windows-style calls their behaviour on this system. The power
 * checks hand `DSiDisableStandby` a `ScriptedRunners` object, which answers from a script and
 * records each command so the exact sequence can be compared. `FakeClock` swaps the millisecond
 * source for one fixture and restores it afterwards. The process checks start real shell children
 * and read back output, exit codes and the last error through `DSiGetLastError`. The library check
 * empties the shared library cache before and after it runs, so no state carries over into other
 * tests.
 */
#include "QtPrinters.h"
#include "widgets/DSiWin32_own.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// ---- power sequence ----------------------------------------------------------------------

// Runners that record every command and answer from a script instead of starting anything.
struct ScriptedRunners {
    // Returned by the `windowsVersion` runner, so it alone decides which command sequence
    // `DSiDisableStandby` takes.
    std::uint8_t version = 0;
    int failingExecute = -1; // index of the execute call that answers non-zero; -1 = none
    // Any non-zero code stops the sequence. The cases also pass `DSI_EXECUTE_START_FAILED` here to
    // show that a start failure counts like any other non-zero answer.
    std::uint32_t failingCode = 1;
    // A non-zero result counts as the query having started. The case with 0 shows that nothing
    // else is then run.
    qint64 captureResult = 4711;
    QStringList captureOutput;
    std::vector<QString> executed;
    std::vector<QString> captured;

    // The lambdas capture `this`, so this object must outlive the returned runners while
    // `DSiDisableStandby` calls them.
    PowerCommandRunners runners() {
        PowerCommandRunners r;
        r.windowsVersion = [this] { return version; };
        r.execute = [this](const QString& cmd) -> std::uint32_t {
            executed.push_back(cmd);
            // The command just recorded has index size-1. With `failingExecute` 2, the third
            // command answers `failingCode` and every other command answers 0.
            return static_cast<int>(executed.size()) - 1 == failingExecute ? failingCode : 0U;
        };
        // The exit code written back is always 0, so only `captureResult` can tell the caller that
        // the query failed.
        r.executeAndCapture = [this](const QString& cmd, QStringList& out, std::uint32_t& code) {
            captured.push_back(cmd);
            out = captureOutput;
            code = 0;
            return captureResult;
        };
        return r;
    }
};

// The five commands expected in this order for versions 14 and above.
const std::vector<QString> kVistaSequence = {
    "powercfg.exe -change -standby-timeout-ac 0", "powercfg.exe -change -standby-timeout-dc 0",
    "powercfg.exe -change -hibernate-timeout-ac 0", "powercfg.exe -change -hibernate-timeout-dc 0",
    "powercfg -hibernate off"};

TEST(DisableStandby, VistaAndLaterRunsFiveCommandsUpToTheFirstFailure) {
    struct Case {
        std::uint8_t version;
        int failing;
        std::uint32_t failingCode;
    };
    // Versions 19 and 14 both take this path. Failing indices 0 to 4 each end the run after that
    // command, with mixed non-zero codes.
    const Case cases[] = {
        {19, -1, 0}, {14, -1, 0}, {19, 0, 1},
        {19, 1, 1},  {19, 2, 5},  {19, 3, DSI_EXECUTE_START_FAILED},
        {19, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "version " << int(c.version) << " failing at " << c.failing);
        ScriptedRunners script;
        script.version = c.version;
        script.failingExecute = c.failing;
        script.failingCode = c.failingCode;
        const bool all = DSiDisableStandby(script.runners());

        // For example, failing at 2 gives 2+1 = 3 commands run; no failure gives all 5.
        const std::size_t expectedRuns =
            c.failing < 0 ? 5U : static_cast<std::size_t>(c.failing) + 1;
        const std::vector<QString> expected(kVistaSequence.begin(),
                                            kVistaSequence.begin() + expectedRuns);
        EXPECT_EQ(script.executed, expected);
        EXPECT_TRUE(script.captured.empty());
        EXPECT_EQ(all, c.failing < 0);
        // The last error ends as `ERROR_NOT_SUPPORTED` in every case, whether a command failed or
        // not.
        EXPECT_EQ(DSiGetLastError(), ERROR_NOT_SUPPORTED);
    }
}

// Versions 11 to 13 run one query, take the scheme number from its output, then run the change and
// the hibernate commands. A failed change stops the run; a failed hibernate command still leaves
// two commands run.
TEST(DisableStandby, XpFamilyChangesTheSchemeFoundInTheQueryOutput) {
    const QStringList withScheme = {
        "Field Description          Value", "-----------------          -----",
        "Name                       Home/Office Desk", "Numerical ID               3"};
    const QString change = "powercfg.exe /numerical /change 3 /standby-timeout-ac 0 "
                           "/standby-timeout-dc 0 /hibernate-timeout-ac 0 /hibernate-timeout-dc 0";
    struct Case {
        const char* name;
        std::uint8_t version;
        QStringList output;
        qint64 captureResult;
        int failing;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"scheme found", 11, withScheme, 4711, -1, {change, "powercfg /hibernate off"}},
        {"server 2003", 13, withScheme, 4711, -1, {change, "powercfg /hibernate off"}},
        {"change fails", 12, withScheme, 4711, 0, {change}},
        {"hibernate fails", 11, withScheme, 4711, 1, {change, "powercfg /hibernate off"}},
        {"no dash line", 11, {"Name  Home", "Numerical ID  3"}, 4711, -1, {}},
        {"query not started", 11, withScheme, 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunners script;
        script.version = c.version;
        script.captureOutput = c.output;
        script.captureResult = c.captureResult;
        script.failingExecute = c.failing;
        const bool all = DSiDisableStandby(script.runners());
        EXPECT_EQ(script.captured, std::vector<QString>{"powercfg.exe /query"});
        EXPECT_EQ(script.executed, c.expected);
        // The result is true only when both commands ran and neither failed.
        EXPECT_EQ(all, c.failing < 0 && c.expected.size() == 2);
    }
}

// Versions 0, 1 and 10 fall below both paths, so they neither query nor execute and return false.
TEST(DisableStandby, OlderOrUnknownVersionsRunNothing) {
    for (std::uint8_t version : {0, 1, 10}) {
        SCOPED_TRACE(int(version));
        ScriptedRunners script;
        script.version = version;
        EXPECT_FALSE(DSiDisableStandby(script.runners()));
        EXPECT_TRUE(script.executed.empty());
        EXPECT_TRUE(script.captured.empty());
    }
}

// On this system the true version reads as 0, and index 0 of the name table is "Unknown".
TEST(DisableStandby, ThisSystemClassifiesAsUnknown) {
    EXPECT_EQ(DSiGetTrueWindowsVersion(), 0);
    EXPECT_STREQ(CDSiWindowsVersionStr[DSiGetTrueWindowsVersion()], "Unknown");
    EXPECT_STREQ(CDSiWindowsVersionStr[14], "Windows Vista");
    EXPECT_STREQ(CDSiWindowsVersionStr[19], "Windows 7 or Windows Server 2008 R2");
}

// The parser drops the lines before the first line that starts with '-' and reads the trailing
// digits of the line two after it. With no dash line the list ends empty. A trailing space, a
// number too large for `int`, or too few lines after the dash line gives false and leaves `scheme`
// as it was.
TEST(ExtractSchemeNumber, ReadsTheTrailingDigitsOfTheSecondLineAfterTheDashes) {
    struct Case {
        const char* name;
        QStringList lines;
        bool found;
        int scheme;
        QStringList left; // the list as the parser leaves it
    };
    const Case cases[] = {
        {"header before dashes",
         {"Field Description  Value", "----- -----", "Name  Portable", "Numerical ID  3"},
         true,
         3,
         {"----- -----", "Name  Portable", "Numerical ID  3"}},
        {"several digits, later lines ignored",
         {"-", "Name", "Numerical ID 127", "Lid close 9"},
         true,
         127,
         {"-", "Name", "Numerical ID 127", "Lid close 9"}},
        {"digits only", {"-", "x", "42"}, true, 42, {"-", "x", "42"}},
        {"no dash line", {"Name  Portable", "Numerical ID  3"}, false, -7, {}},
        {"dash line and one more", {"-----", "Name"}, false, -7, {"-----", "Name"}},
        {"empty", {}, false, -7, {}},
        {"no trailing digits",
         {"-", "Name", "Numerical ID 3 "},
         false,
         -7,
         {"-", "Name", "Numerical ID 3 "}},
        {"number too large",
         {"-", "Name", "ID 99999999999"},
         false,
         -7,
         {"-", "Name", "ID 99999999999"}},
        {"the first dash line counts",
         {"x", "-a", "-b", "7", "8"},
         true,
         7,
         {"-a", "-b", "7", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.lines;
        // The -7 start value shows that `scheme` is left untouched when no number is found.
        int scheme = -7;
        EXPECT_EQ(ExtractSchemeNumber(lines, scheme), c.found);
        EXPECT_EQ(scheme, c.scheme);
        EXPECT_EQ(lines, c.left);
    }
}

// ---- 64-bit clock ------------------------------------------------------------------------

std::uint32_t gFakeMs = 0;
// Reads a global so that code running on a test thread can set each reading before it asks for the
// time.
std::uint32_t fakeMilliseconds() {
    return gFakeMs;
}

// `SetUp` keeps the previous source so `TearDown` can put it back, and later tests see the usual
// clock.
class FakeClock : public testing::Test {
protected:
    void SetUp() override { previous_ = DSiSetTimeSource(&fakeMilliseconds); }
    void TearDown() override { DSiSetTimeSource(previous_); }

private:
    DSiTimeSource previous_ = nullptr;
};

// A trace of the first thread: 4294967200 is returned as it is. 5 is below the last reading, so
// that is one wrap, giving 2^32+5. 6 is not below 5, so no wrap. 3 is below 6, a second wrap,
// giving 2·2^32+3. The second thread keeps its own wrap count, so its reading of 6 stays 6.
TEST_F(FakeClock, AWrapOfTheMillisecondCounterAddsTwoToTheThirtyTwoForThatThreadOnly) {
    // fresh threads, so both start with no wraps and a last reading of 0
    std::vector<std::uint64_t> first;
    std::vector<std::uint64_t> second;
    // Each thread is joined before the next one starts, so the global is never written by two
    // threads at once.
    std::thread([&] {
        gFakeMs = 4294967200U;
        first.push_back(DSiTimeGetTime64());
        gFakeMs = 5;
        first.push_back(DSiTimeGetTime64());
        gFakeMs = 6;
        first.push_back(DSiTimeGetTime64());
        gFakeMs = 3;
        first.push_back(DSiTimeGetTime64());
    }).join();
    std::thread([&] {
        gFakeMs = 6;
        second.push_back(DSiTimeGetTime64());
    }).join();

    constexpr std::uint64_t wrap = 1ULL << 32;
    EXPECT_EQ(first, (std::vector<std::uint64_t>{4294967200ULL, wrap + 5, wrap + 6, 2 * wrap + 3}));
    EXPECT_EQ(second, std::vector<std::uint64_t>{6});
}

// ---- command runners with real children --------------------------------------------------

TEST(ExecuteAndCapture, CapturesOutputAndErrorAsLinesWithTheExitCode) {
    struct Case {
        const char* cmd;
        QStringList lines;
        std::uint32_t exitCode;
    };
    // CRLF and a lone CR both end a line, and empty lines are kept. Error output follows standard
    // output, and a last line without a newline still counts. A shell killed by signal 15 reports
    // 128+15.
    const Case cases[] = {
        {"printf 'a\\nb\\n'", {"a", "b"}, 0},
        {"printf 'one\\r\\ntwo\\rthree\\n'; printf 'err' >&2; exit 3",
         {"one", "two", "three", "err"},
         3},
        {"printf '\\n\\nx\\n'", {"", "", "x"}, 0},
        {"exit 7", {}, 7},
        {"cat; echo done", {"done"}, 0}, // standard input is empty, not the child's own output
        {"kill -TERM $$", {}, 128 + 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        // The stale entry and the code 12345 show that both output parameters are replaced on
        // success.
        QStringList output = {"stale"};
        std::uint32_t exitCode = 12345;
        const qint64 result = DSiExecuteAndCapture(c.cmd, output, QString(), exitCode, 30);
        // A non-zero result means the child started; another test shows it is the child's process
        // id.
        EXPECT_NE(result, 0);
        EXPECT_EQ(output, c.lines);
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

TEST(ExecuteAndCapture, RunsInTheGivenWorkingDirectory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList output;
    std::uint32_t exitCode = 1;
    // `pwd -P` prints the resolved path, so a temporary directory reached through a symbolic link
    // still compares equal to `canonicalPath`.
    ASSERT_NE(DSiExecuteAndCapture("pwd -P", output, dir.path(), exitCode, 30), 0);
    EXPECT_EQ(output, QStringList{QDir(dir.path()).canonicalPath()});
    EXPECT_EQ(exitCode, 0U);
}

// With a 1 second limit the call returns the process id, reports `STILL_ACTIVE` and keeps the
// output read so far.
TEST(ExecuteAndCapture, LeavesAChildRunningAtTheDeadlineAndReportsStillActive) {
    QStringList output;
    std::uint32_t exitCode = 0;
    const qint64 pid =
        DSiExecuteAndCapture("echo begun; exec sleep 5", output, QString(), exitCode, 1);

    ASSERT_NE(pid, 0);
    EXPECT_EQ(exitCode, STILL_ACTIVE);
    EXPECT_EQ(output, QStringList{"begun"});
    // still alive on return: the runner neither waited for it nor stopped it
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// 1,100,000 bytes overflow the buffer. The call throws with this exact text and leaves `output`
// and `exitCode` as they were.
TEST(ExecuteAndCapture, OutputFillingTheBufferRaisesBufferFull) {
    QStringList output = {"kept"};
    std::uint32_t exitCode = 99;
    try {
        DSiExecuteAndCapture("head -c 1100000 /dev/zero | tr '\\0' x", output, QString(), exitCode,
                             60);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DSiExecuteAndCapture: Buffer full!");
    }
    EXPECT_EQ(output, QStringList{"kept"});
    EXPECT_EQ(exitCode, 99U);
}

// 1,048,575 bytes (2^20 − 1) fit and come back as one line of that length.
TEST(ExecuteAndCapture, OutputJustBelowTheBufferSizeIsKeptWhole) {
    QStringList output;
    std::uint32_t exitCode = 1;
    ASSERT_NE(DSiExecuteAndCapture("head -c 1048575 /dev/zero | tr '\\0' x", output, QString(),
                                   exitCode, 60),
              0);
    ASSERT_EQ(output.size(), 1);
    EXPECT_EQ(output.first().size(), 1048575);
    EXPECT_EQ(exitCode, 0U);
}

// A missing working directory stops the start: the result is 0, the last error is `ENOENT`, and
// both output parameters are untouched.
TEST(ExecuteAndCapture, AChildThatCannotStartGivesZeroAndItsError) {
    QStringList output = {"kept"};
    std::uint32_t exitCode = 99;
    EXPECT_EQ(DSiExecuteAndCapture("echo never", output, "/nonexistent/folder", exitCode, 5), 0);
    EXPECT_EQ(DSiGetLastError(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(output, QStringList{"kept"});
    EXPECT_EQ(exitCode, 99U);
}

// With waiting on, the result is the child's exit code, and 127 is the shell's code for a command
// it could not find. Without waiting the result is 0 at once.
TEST(Execute, WaitsForTheExitCodeOrReturnsAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(DSiExecute("exit 0", SW_HIDE, QString(), true), 0U);
    EXPECT_EQ(DSiExecute("exit 42", SW_HIDE, QString(), true), 42U);
    EXPECT_EQ(DSiExecute("no-such-command-here 2>/dev/null", SW_HIDE, QString(), true), 127U);
    EXPECT_EQ(DSiExecute("touch made", SW_HIDE, dir.path(), true), 0U);
    EXPECT_TRUE(QFile::exists(dir.filePath("made")));

    // without waiting: the child is still running when the call has returned
    EXPECT_EQ(
        DSiExecute("echo $$ > pid.tmp; mv pid.tmp pid; exec sleep 30", SW_HIDE, dir.path(), false),
        0U);
    // The child writes its id to `pid.tmp` and renames it, so `pid` only appears complete. The
    // loop waits up to 500 × 20 ms = 10 s for it.
    QFile pidFile(dir.filePath("pid"));
    for (int i = 0; i < 500 && !pidFile.exists(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t child = static_cast<pid_t>(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(child, 0);
    // Signal 0 only checks that the process exists.
    EXPECT_EQ(::kill(child, 0), 0);
    ::kill(child, SIGKILL);
}

// Both with and without waiting, a start failure returns `DSI_EXECUTE_START_FAILED`, which equals
// 2147483647. Clearing the last error first proves the call itself set `ENOENT`.
TEST(Execute, AChildThatCannotStartGivesMaxInt) {
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait);
        DSiSetLastError(0);
        EXPECT_EQ(DSiExecute("exit 0", SW_HIDE, "/nonexistent/folder", wait),
                  DSI_EXECUTE_START_FAILED);
        EXPECT_EQ(DSiExecute("exit 0", SW_HIDE, "/nonexistent/folder", wait), 2147483647U);
        EXPECT_EQ(DSiGetLastError(), static_cast<std::uint32_t>(ENOENT));
    }
}

// ---- housekeeping and library cache ------------------------------------------------------

TEST(Housekeeping, RevertingTheSecurityContextIsReportedAsNotSupported) {
    // Reverting always fails here with `ERROR_NOT_SUPPORTED`, and `ProcessHousekeeping` leaves
    // that same error behind.
    DSiSetLastError(0);
    EXPECT_FALSE(DSiRevertToSelf());
    EXPECT_EQ(DSiGetLastError(), ERROR_NOT_SUPPORTED);
    DSiSetLastError(0);
    ProcessHousekeeping();
    EXPECT_EQ(DSiGetLastError(), ERROR_NOT_SUPPORTED);
}

// Emptying the cache first keeps entries from earlier tests from answering. `DSiGetProcAddress`
// finds a library by name without regard to case as well. A library that fails to load is not
// cached. After `DSiUnloadLibrary` the upper-case spelling finds nothing, while the real file name
// loads again. The last unload leaves the cache empty for later tests.
TEST(LibraryCache, NamesCompareWithoutCaseAndOnlyLoadedLibrariesAreCached) {
    DSiUnloadLibrary();
    void* libm = DSiLoadLibrary("libm.so.6");
    ASSERT_NE(libm, nullptr);
    // the file system would not find this spelling, so only the cache can answer it
    EXPECT_EQ(DSiLoadLibrary("LIBM.SO.6"), libm);

    using Cos = double (*)(double);
    auto cosine = reinterpret_cast<Cos>(DSiGetProcAddress("LibM.so.6", "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(DSiGetProcAddress("libm.so.6", "no_such_entry_point"), nullptr);

    EXPECT_EQ(DSiLoadLibrary("libvestrel-missing.so"), nullptr);
    EXPECT_EQ(DSiGetProcAddress("libvestrel-missing.so", "cos"), nullptr);

    DSiUnloadLibrary();
    EXPECT_EQ(DSiLoadLibrary("LIBM.SO.6"), nullptr) << "the cache was emptied";
    EXPECT_NE(DSiLoadLibrary("libm.so.6"), nullptr);
    DSiUnloadLibrary();
}

} // namespace
