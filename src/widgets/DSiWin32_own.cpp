/*
 * Provides process-level helpers on Linux: a per-thread last error, shell command execution
 * through fork and exec with optional output capture, a power-setting sequence built on those
 * runners, a wrap-counting 64-bit millisecond clock over a replaceable 32-bit source, and a
 * mutex-guarded dlopen cache. DSiExecute and DSiExecuteAndCapture both start children through
 * spawnShell, which learns of start failures over an error pipe. They then wait for or poll the
 * child, and set the last error when the start failed. DSiDisableStandby reaches commands only
 * through PowerCommandRunners, so replaced runners can drive its sequence. The library cache is a
 * function-local static that closes its handles when emptied or destroyed.
 */
#include "widgets/DSiWin32_own.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
// Value of the close_range flag, defined here when the system headers do not provide it.
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {

// Per thread, so one thread's failure never overwrites another thread's last error.
thread_local std::uint32_t tLastError = 0;

// Capture limit of 1 MiB; the capture buffer gets one extra byte for a terminating zero.
constexpr std::size_t kCaptureSize = 1048576;
// Upper bound of a single wait in the capture loop, so the deadline is looked at least about every
// 100 ms.
constexpr int kCaptureWaitMs = 100;

// ---- child processes ---------------------------------------------------------------------

class Fd {
public:
    // Owns one descriptor, -1 meaning none, and closes it on reset or destruction; copying is
    // deleted so a descriptor is never closed twice.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Callers reset write ends early because a read only sees end-of-file once every write end is
    // closed.
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Descriptors the child takes as its standard input, output and error.
struct StdHandles {
    int in = -1; // -1 keeps the parent's
    int out = -1;
    int err = -1;
};

// pid -1 with error holding the errno marks a failed start.
struct Spawned {
    pid_t pid = -1;
    int error = 0;
};

// The parent takes a report as an error only when the whole int arrived; the exit status 127 is
// what a shell uses for a command that could not run.
[[noreturn]] void childFail(int errorPipe, int error) {
    // write() and _exit() are all a forked child of a threaded process may safely call here
    ssize_t ignored = ::write(errorPipe, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void execShell(char* const argv[], const char* dir, const StdHandles& std,
                            int errorPipe) {
    // Drops any signal mask inherited from the forking thread and restores default SIGPIPE, so the
    // shell starts with a plain signal state.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);

    // Each failing step reports its errno and ends the child before exec.
    if (dir != nullptr && ::chdir(dir) != 0)
        childFail(errorPipe, errno);
    if (std.in >= 0 && ::dup2(std.in, STDIN_FILENO) < 0)
        childFail(errorPipe, errno);
    if (std.out >= 0 && ::dup2(std.out, STDOUT_FILENO) < 0)
        childFail(errorPipe, errno);
    if (std.err >= 0 && ::dup2(std.err, STDERR_FILENO) < 0)
        childFail(errorPipe, errno);
    // The child inherits nothing beyond its three standard handles; kernels without
    // close_range simply leave the parent's close-on-exec flags as they are.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(argv[0], argv);
    // Reached only when execv failed; after a successful exec the close-on-exec error pipe closes
    // with nothing written.
    childFail(errorPipe, errno);
}

// Starts "/bin/sh -c cmdLine". A start counts as failed when the fork fails or the child cannot
// enter its directory or exec the shell; the child reports its errno through a close-on-exec
// pipe, which reads empty once the exec has happened. A detached child is started through an
// intermediate process that ends at once, so nobody has to reap it.
Spawned spawnShell(const QString& cmdLine, const QString& workDir, const StdHandles& std,
                   bool detached) {
    // All conversions happen before forking, since the child may only make async-signal-safe calls
    // and so cannot allocate.
    const QByteArray cmd = cmdLine.toLocal8Bit();
    const QByteArray dir = QFile::encodeName(workDir);
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    // A writable copy including the terminating zero, because argv takes non-const char pointers.
    std::vector<char> cmdBuf(cmd.constData(), cmd.constData() + cmd.size() + 1);
    char* const argv[] = {sh, dashC, cmdBuf.data(), nullptr};
    // An empty workDir passes null, so the child keeps the parent's directory.
    const char* dirArg = workDir.isEmpty() ? nullptr : dir.constData();

    int errorPipe[2];
    // O_CLOEXEC makes a successful exec close the write end, which is how the parent tells success
    // from failure.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return {-1, errno};
    Fd errRead(errorPipe[0]);
    Fd errWrite(errorPipe[1]);

    const pid_t pid = ::fork();
    if (pid < 0)
        return {-1, errno};
    if (pid == 0) {
        // The intermediate process exits at once; the orphaned grandchild goes on to run the
        // shell.
        if (detached) {
            const pid_t grandChild = ::fork();
            if (grandChild < 0)
                childFail(errorPipe[1], errno);
            if (grandChild > 0)
                ::_exit(0);
        }
        // For a detached start this is the grandchild, and its errors still reach the parent
        // through the inherited pipe end.
        execShell(argv, dirArg, std, errorPipe[1]);
    }

    // The parent's write end must close first, or the read below could never see end-of-file.
    errWrite.reset();
    int childError = 0;
    ssize_t got;
    // Blocks until an errno arrives or every write end closes at exec or exit; reading 0 bytes
    // means the exec happened.
    do {
        got = ::read(errRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);

    // The intermediate process of a detached start, and a child that failed before exec, have
    // already ended and are reaped here; a started non-detached child is left to the caller.
    if (detached || got == static_cast<ssize_t>(sizeof childError)) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // For a detached start the pid returned below is the intermediate process, which has already
    // been reaped.
    if (got == static_cast<ssize_t>(sizeof childError))
        return {-1, childError};
    return {pid, 0};
}

// Shell convention: a child killed by signal 9 gives 137; a status that is neither an exit nor a
// kill gives STILL_ACTIVE.
std::uint32_t exitCodeOf(int status) {
    if (WIFEXITED(status))
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128U + static_cast<std::uint32_t>(WTERMSIG(status));
    return STILL_ACTIVE;
}

// Retries only on interrupts; any other waitpid failure yields STILL_ACTIVE.
std::uint32_t waitForExitCode(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return STILL_ACTIVE;
    }
    return exitCodeOf(status);
}

// A child left running is reaped whenever it ends, so it never lingers as a zombie.
void reapInBackground(pid_t pid) {
    // The thread captures only the pid, so it can outlive the caller's frame.
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Waits at most timeoutMs for the child to end. Returns early, without the child having ended,
// when output is waiting in the pipe, so that a chatty child never stalls on a full pipe.
// `pipeOpen` turns false once every writer has closed the pipe and nothing is left in it.
bool waitForExitOrOutput(pid_t pid, int pidFd, int pipeFd, bool& pipeOpen, int& status,
                         int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Each pass checks for an ended child without blocking before it polls, so a child that
    // already ended is reported at once.
    const auto start = Clock::now();
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (elapsed >= timeoutMs)
            return false;
        pollfd fds[2];
        nfds_t n = 0;
        // A pidfd turns readable when the child ends, which wakes poll without the 10 ms slices.
        if (pidFd >= 0)
            fds[n++] = {pidFd, POLLIN, 0};
        // Remembered so the pipe's result is read from the right slot whether or not the pidfd is
        // in the set.
        const nfds_t pipeSlot = n;
        if (pipeOpen)
            fds[n++] = {pipeFd, POLLIN, 0};
        // without a pid descriptor the end of the child is noticed by looking again shortly
        const int slice = pidFd >= 0 ? static_cast<int>(timeoutMs - elapsed)
                                     : std::min<int>(10, static_cast<int>(timeoutMs - elapsed));
        // With neither descriptor in the set, poll simply sleeps for the slice.
        const int rc = ::poll(fds, n, slice);
        // When output is waiting the function returns at once and reports whether the child has
        // also ended, so the caller can drain the pipe.
        if (rc > 0 && pipeOpen) {
            if (fds[pipeSlot].revents & POLLIN)
                return ::waitpid(pid, &status, WNOHANG) == pid;
            // A hang-up drops the pipe from later polls so it cannot keep waking poll.
            if (fds[pipeSlot].revents & (POLLHUP | POLLERR))
                pipeOpen = false;
        }
    }
}

// Lines as a text list takes them: CR LF, LF or CR end a line; a final line break opens no
// further empty line.
QStringList splitLines(const QString& text) {
    // e.g. "a\r\nb\n\nc" gives "a", "b", "", "c", and "a\n" gives only "a".
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(begin, i - begin);
            // CR LF counts as one break, not two.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            begin = i + 1;
        }
        ++i;
    }
    if (begin < n)
        lines << text.mid(begin);
    return lines;
}

// ---- clock -------------------------------------------------------------------------------

std::uint32_t systemMilliseconds() {
    // CLOCK_MONOTONIC does not jump when the wall clock is set; truncating it to 32 bits wraps
    // about every 49.7 days.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000U +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000U;
    return static_cast<std::uint32_t>(ms);
}

// Atomic so DSiSetTimeSource can swap the source while other threads read it.
std::atomic<DSiTimeSource> gTimeSource{&systemMilliseconds};

struct ThreadClock {
    std::uint32_t lastReading = 0;
    std::uint32_t wraps = 0;
};
// Wraps are counted only from readings taken by the same thread.
thread_local ThreadClock tClock;

// ---- library cache -----------------------------------------------------------------------

class LibraryCache {
public:
    ~LibraryCache() { unloadAll(); }

    // Lookup is linear and case-insensitive under the mutex; a failed dlopen is not cached, so the
    // next call for that name tries again.
    void* load(const QString& name) {
        std::lock_guard lock(mutex_);
        for (const auto& [cached, handle] : entries_) {
            if (cached.compare(name, Qt::CaseInsensitive) == 0)
                return handle;
        }
        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at first
        // use; RTLD_LOCAL keeps the library's symbols out of later lookups by other libraries.
        void* handle = ::dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            entries_.emplace_back(name, handle);
        return handle;
    }

    // After dlclose, symbol addresses obtained from these handles must not be used.
    void unloadAll() {
        std::lock_guard lock(mutex_);
        for (auto& entry : entries_)
            ::dlclose(entry.second);
        entries_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<QString, void*>> entries_;
};

LibraryCache& libraryCache() {
    // Built on first use; its destructor closes every cached handle at program exit.
    static LibraryCache cache;
    return cache;
}

} // namespace

const char* const CDSiWindowsVersionStr[DSI_WINDOWS_VERSION_COUNT] = {
    "Unknown",
    "Windows 3.1",
    "Windows 95",
    "Windows 95 OSR 2",
    "Windows 98",
    "Windows 98 SE",
    "Windows Me",
    "Windows 9x",
    "Windows NT 3.5",
    "Windows NT 4",
    "Windows 2000",
    "Windows XP",
    "Windows NT",
    "Windows Server 2003",
    "Windows Vista",
    "Windows Server 2008",
    "Windows Server 2008 or Windows Vista SP1",
    "Windows 7",
    "Windows Server 2008 R2",
    "Windows 7 or Windows Server 2008 R2",
};

std::uint32_t DSiGetLastError() {
    return tLastError;
}

void DSiSetLastError(std::uint32_t error) {
    tLastError = error;
}

// DSiRevertToSelf always fails here, so housekeeping leaves ERROR_NOT_SUPPORTED as the last error.
void ProcessHousekeeping() {
    DSiTrimWorkingSet();
    DSiYield();
    DSiStopImpersonatingUser();
}

// malloc_trim(0) gives free heap memory back to the system and keeps no padding.
void DSiTrimWorkingSet() {
    ::malloc_trim(0);
}

void DSiYield() {
    ::sched_yield();
}

void DSiStopImpersonatingUser() {
    DSiRevertToSelf();
}

bool DSiRevertToSelf() {
    DSiSetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

// With wait set, the exit code of "exit 3" is 3; without it, the call returns 0 as soon as the
// start succeeded.
std::uint32_t DSiExecute(const QString& cmdLine, int showWindow, const QString& workDir,
                         bool wait) {
    (void)showWindow;
    // Not waiting selects a detached start, so no zombie is left for anyone to reap.
    const Spawned child = spawnShell(cmdLine, workDir, StdHandles{}, !wait);
    if (child.pid < 0) {
        DSiSetLastError(static_cast<std::uint32_t>(child.error));
        return DSI_EXECUTE_START_FAILED;
    }
    return wait ? waitForExitCode(child.pid) : 0;
}

qint64 DSiExecuteAndCapture(const QString& cmdLine, QStringList& output, const QString& workDir,
                            std::uint32_t& exitCode, int timeoutSec) {
    // A negative timeout counts as 0 seconds.
    const std::uint64_t deadline =
        DSiTimeGetTime64() + static_cast<std::uint64_t>(std::max(timeoutSec, 0)) * 1000U;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        DSiSetLastError(static_cast<std::uint32_t>(errno));
        return 0;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    // The spare byte keeps room for the terminating zero even when kCaptureSize bytes were read.
    std::vector<char> buffer(kCaptureSize + 1, '\0');

    // Standard input is /dev/null rather than the pipe: a child that reads its input would
    // otherwise swallow its own output.
    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Output and error share one write end, so both streams arrive interleaved in a single buffer.
    const Spawned child = spawnShell(
        cmdLine, workDir, StdHandles{devNull.get(), writeEnd.get(), writeEnd.get()}, false);
    // The parent's copies close at once, so only the child's copies keep the pipe open.
    devNull.reset();
    writeEnd.reset();
    if (child.pid < 0) {
        DSiSetLastError(static_cast<std::uint32_t>(child.error));
        return 0;
    }

    // pidfd_open yields -1 on failure; Fd then owns nothing, and waitForExitOrOutput falls back to
    // 10 ms slices.
    Fd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
    // However the function is left (end, timeout, ioctl failure or the buffer-full exception), a
    // child not yet reaped goes to a background reaper.
    struct Reaper {
        pid_t pid;
        bool done = false;
        ~Reaper() {
            if (!done)
                reapInBackground(pid);
        }
    } reaper{child.pid};

    // Cleared so a successful run reports 0 as the last error.
    DSiSetLastError(0);
    std::size_t used = 0;
    bool pipeOpen = true;
    int status = 0;
    for (;;) {
        const bool ended = waitForExitOrOutput(child.pid, pidFd.get(), readEnd.get(), pipeOpen,
                                               status, kCaptureWaitMs);
        // Once waitpid has collected the child, no one may wait for it again.
        reaper.done = ended;
        int waiting = 0;
        // FIONREAD gives the bytes ready now; reads are limited to that and to the space left, so
        // read does not block on waiting data.
        if (::ioctl(readEnd.get(), FIONREAD, &waiting) != 0)
            break;
        // e.g. with 1,048,000 bytes used and 1,000 waiting, want is 1,048,576 - 1,048,000 = 576.
        std::size_t want = std::min(static_cast<std::size_t>(waiting), kCaptureSize - used);
        while (want > 0) {
            const ssize_t got = ::read(readEnd.get(), buffer.data() + used, want);
            if (got < 0 && errno == EINTR)
                continue;
            // 0 means end-of-file and a negative value is a read error; either one ends this
            // drain.
            if (got <= 0)
                break;
            used += static_cast<std::size_t>(got);
            want -= static_cast<std::size_t>(got);
        }
        buffer[used] = '\0';
        // When the buffer is full this throws, and Reaper's destructor then hands an unreaped
        // child to the background reaper.
        if (used == kCaptureSize)
            throw std::runtime_error("DSiExecuteAndCapture: Buffer full!");
        // The pipe is drained once more after the exit was seen, so output written just before the
        // exit is kept.
        if (ended)
            break;
        // The deadline is checked after the drain, so output read in the last pass is kept.
        if (DSiTimeGetTime64() > deadline)
            break;
    }

    // Exactly `used` bytes are decoded in the local 8-bit encoding before the split into lines.
    output = splitLines(QString::fromLocal8Bit(buffer.data(), static_cast<qsizetype>(used)));
    // A child still running at the deadline reports STILL_ACTIVE, yet its pid is still returned.
    exitCode = reaper.done ? exitCodeOf(status) : STILL_ACTIVE;
    return child.pid;
}

// e.g. from "Header", "----", "Name", "Scheme 3" this drops "Header" and reads 3 from "Scheme 3".
// A line with no trailing digits, or with too many of them for an int, gives false.
bool ExtractSchemeNumber(QStringList& lines, int& scheme) {
    while (!lines.isEmpty() && !lines.first().startsWith(u'-'))
        lines.removeFirst();
    if (lines.size() < 3)
        return false;
    const QString& line = lines.at(2);
    qsizetype first = line.size();
    while (first > 0 && line.at(first - 1) >= u'0' && line.at(first - 1) <= u'9')
        --first;
    bool ok = false;
    const int number = line.mid(first).toInt(&ok);
    if (!ok)
        return false;
    scheme = number;
    return true;
}

std::uint8_t DSiGetTrueWindowsVersion() {
    return DSiGetWindowsVersion();
}

// Always 0, so DSiDisableStandby with the system runners takes neither branch and returns false.
std::uint8_t DSiGetWindowsVersion() {
    return 0;
}

// None of the lambdas capture anything, so the copies stored in the runners depend on no outer
// state.
PowerCommandRunners PowerCommandRunners::system() {
    PowerCommandRunners runners;
    runners.windowsVersion = &DSiGetTrueWindowsVersion;
    runners.execute = [](const QString& cmdLine) {
        return DSiExecute(cmdLine, SW_HIDE, QString(), true);
    };
    runners.executeAndCapture = [](const QString& cmdLine, QStringList& output,
                                   std::uint32_t& exitCode) {
        return DSiExecuteAndCapture(cmdLine, output, QString(), exitCode, 15);
    };
    return runners;
}

PowerCommandRunners& DSiPowerCommandRunners() {
    // Built once and returned by reference, so members overwritten by a test are used by every
    // later DSiDisableStandby() call.
    static PowerCommandRunners runners = PowerCommandRunners::system();
    return runners;
}

bool DSiDisableStandby() {
    return DSiDisableStandby(DSiPowerCommandRunners());
}

bool DSiDisableStandby(const PowerCommandRunners& runners) {
    // Set first, so a version below 11 returns false with ERROR_NOT_SUPPORTED as the last error.
    DSiSetLastError(ERROR_NOT_SUPPORTED);
    const std::uint8_t version = runners.windowsVersion();
    // Version 14 and up runs five fixed commands, and the first nonzero exit code stops the
    // sequence before the rest.
    if (version >= 14) {
        static const char* const sequence[] = {
            "powercfg.exe -change -standby-timeout-ac 0",
            "powercfg.exe -change -standby-timeout-dc 0",
            "powercfg.exe -change -hibernate-timeout-ac 0",
            "powercfg.exe -change -hibernate-timeout-dc 0",
            "powercfg -hibernate off",
        };
        for (const char* cmd : sequence) {
            if (runners.execute(QString::fromLatin1(cmd)) != 0)
                return false;
        }
        return true;
    }
    // Versions 11 to 13 query the active scheme and change its timeouts by number; e.g. scheme 3
    // gives "powercfg.exe /numerical /change 3 /standby-timeout-ac 0 ...". A capture returning 0
    // means the query never started.
    if (version >= 11) {
        QStringList output;
        std::uint32_t exitCode = 0;
        if (runners.executeAndCapture(QStringLiteral("powercfg.exe /query"), output, exitCode) == 0)
            return false;
        int scheme = 0;
        if (!ExtractSchemeNumber(output, scheme))
            return false;
        const QString change = QStringLiteral("powercfg.exe /numerical /change ") +
                               QString::number(scheme) +
                               QStringLiteral(" /standby-timeout-ac 0 /standby-timeout-dc 0") +
                               QStringLiteral(" /hibernate-timeout-ac 0 /hibernate-timeout-dc 0");
        if (runners.execute(change) != 0)
            return false;
        return runners.execute(QStringLiteral("powercfg /hibernate off")) == 0;
    }
    return false;
}

std::uint64_t DSiTimeGetTime64() {
    // Any backward step counts as a wrap: if the last reading was 4,294,967,000 and the source now
    // gives 200, wraps becomes 1 and the result is 4,294,967,296 + 200 = 4,294,967,496.
    const std::uint32_t reading = gTimeSource.load()();
    if (reading < tClock.lastReading)
        ++tClock.wraps;
    tClock.lastReading = reading;
    return (static_cast<std::uint64_t>(tClock.wraps) << 32) + reading;
}

DSiTimeSource DSiSetTimeSource(DSiTimeSource source) {
    // Null is never stored, so DSiTimeGetTime64 always has a source to call.
    return gTimeSource.exchange(source != nullptr ? source : &systemMilliseconds);
}

void* DSiLoadLibrary(const QString& libFileName) {
    return libraryCache().load(libFileName);
}

// The handle stays cached, so later lookups in the same library reuse it instead of loading it
// again.
void* DSiGetProcAddress(const QString& libFileName, const char* procName) {
    void* handle = DSiLoadLibrary(libFileName);
    return handle != nullptr ? ::dlsym(handle, procName) : nullptr;
}

void DSiUnloadLibrary() {
    libraryCache().unloadAll();
}
