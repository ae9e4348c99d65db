#pragma once

// Process-level operations: housekeeping run on every clock tick and on window show/close, the
// command runners, the power sequence run when the main window closes, a 64-bit millisecond
// clock and a cache of dynamically loaded libraries.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Error codes kept in the module's per-thread last error, on the scale the callers compare with.
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
// Exit code reported for a child that was still running when it was looked at.
inline constexpr std::uint32_t STILL_ACTIVE = 259;
// What DSiExecute answers when the command could not be started at all.
inline constexpr std::uint32_t DSI_EXECUTE_START_FAILED = 0x7FFFFFFF;

// Show-window codes accepted by DSiExecute. A Linux child has no window of its own, so the value
// is accepted for the callers' sake and has no effect.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// Last error of the calling thread: the errno of a failed start, or ERROR_NOT_SUPPORTED.
std::uint32_t DSiGetLastError();
void DSiSetLastError(std::uint32_t error);

// Trims the working set, yields, and returns the thread to the process's own security context.
void ProcessHousekeeping();
void DSiTrimWorkingSet();
void DSiYield();
void DSiStopImpersonatingUser();
// A Linux thread never impersonates another user, so there is nothing to revert: always false,
// with ERROR_NOT_SUPPORTED as last error.
bool DSiRevertToSelf();

// Runs cmdLine through /bin/sh -c in workDir (empty = current directory). With wait, blocks until
// the child ends and returns its exit code (128 + signal number for a child killed by a signal);
// without, returns 0 at once and the child runs on by itself. A child that cannot be started
// gives DSI_EXECUTE_START_FAILED.
std::uint32_t DSiExecute(const QString& cmdLine, int showWindow = SW_SHOWNORMAL,
                         const QString& workDir = QString(), bool wait = false);

// Runs cmdLine through /bin/sh -c with standard output and error captured (at most 1 MiB) and
// replaces `output` with the captured text split into lines. Waits at most timeoutSec seconds;
// a child still running then is left running and its exit code reads STILL_ACTIVE. Returns the
// child's process id as success mark, 0 when nothing was started (the errno is then the last
// error). Throws std::runtime_error("DSiExecuteAndCapture: Buffer full!") when the output fills
// the buffer.
qint64 DSiExecuteAndCapture(const QString& cmdLine, QStringList& output, const QString& workDir,
                            std::uint32_t& exitCode, int timeoutSec = 3600);

// Finds the power scheme number in the output of "powercfg.exe /query": drops lines up to the
// first one starting with "-" and reads the trailing digits of the second line after it.
// `lines` is left without the dropped lines.
bool ExtractSchemeNumber(QStringList& lines, int& scheme);

// Windows version classification on the scale of CDSiWindowsVersionStr.
inline constexpr int DSI_WINDOWS_VERSION_COUNT = 20;
extern const char* const CDSiWindowsVersionStr[DSI_WINDOWS_VERSION_COUNT];
// There is no Windows kernel to classify on Linux: always 0 ("Unknown").
std::uint8_t DSiGetTrueWindowsVersion();
std::uint8_t DSiGetWindowsVersion();

// What DSiDisableStandby needs from the system; tests replace the members to drive the sequence.
struct PowerCommandRunners {
    std::function<std::uint8_t()> windowsVersion;
    // runs a command hidden, in the current directory, waiting; answers its exit code
    std::function<std::uint32_t(const QString& cmdLine)> execute;
    // runs a command in the current directory with its output captured (time-out 15 s)
    std::function<qint64(const QString& cmdLine, QStringList& output, std::uint32_t& exitCode)>
        executeAndCapture;

    static PowerCommandRunners system();
};

// The runners DSiDisableStandby() uses; the real ones unless a test has replaced them.
PowerCommandRunners& DSiPowerCommandRunners();

// Switches off the stand-by and hibernation timeouts and hibernation through powercfg, stopping
// at the first command that does not end with exit code 0. True when the whole sequence ran.
bool DSiDisableStandby();
bool DSiDisableStandby(const PowerCommandRunners& runners);

// Milliseconds since an arbitrary start, widened to 64 bits by counting the wraps of the 32-bit
// source per thread.
std::uint64_t DSiTimeGetTime64();
using DSiTimeSource = std::uint32_t (*)();
// Replaces the 32-bit millisecond source (nullptr restores the system one); returns the old one.
DSiTimeSource DSiSetTimeSource(DSiTimeSource source);

// Library cache over dlopen/dlsym. Names compare without regard to case; only libraries that
// loaded are cached. DSiUnloadLibrary closes every cached library and empties the cache.
void* DSiLoadLibrary(const QString& libFileName);
void* DSiGetProcAddress(const QString& libFileName, const char* procName);
void DSiUnloadLibrary();
