#include "data/IniFile.h"

#include <SimpleIni.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace IniFile {

namespace {

// A writer waits this long for another writer's turn before it reports the file as busy.
constexpr int LockWaitMs = 10000;

int createNew(const char* tempPath) {
    return ::open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

std::atomic<TempFileOpener> g_openTemp{&createNew};

[[noreturn]] void fail(const QString& path, const QString& why) {
    throw std::runtime_error(
        ("Cannot write to the configuration file " + path + ": " + why).toStdString());
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// UTF-8 file, keys kept in file order, no multi-line values.
std::unique_ptr<CSimpleIniA> load(const QString& path) {
    auto ini = std::make_unique<CSimpleIniA>(true, false, false);
    const SI_Error rc = ini->LoadFile(QFile::encodeName(path).constData());
    if (rc < 0 && QFile::exists(path))
        throw std::runtime_error("Cannot read the configuration file " + path.toStdString());
    return ini;
}

// The file a name stands for: a symbolic link is followed, so the link itself stays.
QString resolved(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Replaces `target` with `bytes` through a temporary file in the same folder: either the old
// file or the complete new one is there, whatever happens meanwhile.
void replaceFile(const QString& shownName, const QString& target, const std::string& bytes) {
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old {};
    const bool existed = ::stat(targetName.constData(), &old) == 0;

    static std::atomic<unsigned> counter{0};
    const QByteArray tempName =
        targetName + ".tmp-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(++counter);
    const int fd = g_openTemp.load()(tempName.constData());
    if (fd < 0)
        fail(shownName, errnoText(errno));

    int err = 0;
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        err = errno;
    // The new file keeps the old one's permissions; it may hold enciphered connection values.
    else if (existed && S_ISREG(made.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno;
    else if (!writeAll(fd, bytes))
        err = errno;
    else if (S_ISREG(made.st_mode) && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tempName.constData(), targetName.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tempName.constData());
        fail(shownName, errnoText(err));
    }

    // The rename itself reaches the disk with the folder's entry; a failure here leaves a
    // complete file either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace

QString readString(const QString& path, const QString& section, const QString& key) {
    auto ini = std::make_unique<CSimpleIniA>(true, false, false);
    if (ini->LoadFile(QFile::encodeName(path).constData()) < 0)
        return {};
    const char* v = ini->GetValue(section.toUtf8().constData(), key.toUtf8().constData(), "");
    return QString::fromUtf8(v);
}

int readInteger(const QString& path, const QString& section, const QString& key, int defaultValue) {
    const QString text = readString(path, section, key).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : -1;
}

void writeString(const QString& path, const QString& section, const QString& key,
                 const QString& value) {
    const QString target = resolved(path);
    if (!QFileInfo(target).absoluteDir().exists())
        fail(path, QStringLiteral("the folder does not exist"));

    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.tryLock(LockWaitMs)) {
        switch (lock.error()) {
        case QLockFile::LockFailedError:
            fail(path, QStringLiteral("another copy of the program is still changing it"));
        case QLockFile::PermissionError:
            fail(path, QStringLiteral("no permission to write in its folder"));
        default:
            fail(path, QStringLiteral("its lock file cannot be created"));
        }
    }

    // A file the user cannot change is reported as such, although its folder would let the
    // rename replace it.
    if (QFile::exists(target) && ::access(QFile::encodeName(target).constData(), W_OK) != 0)
        fail(path, errnoText(errno));

    auto ini = load(target);
    ini->SetValue(section.toUtf8().constData(), key.toUtf8().constData(),
                  value.toUtf8().constData());
    std::string bytes;
    if (ini->Save(bytes, false) < 0)
        fail(path, QStringLiteral("its contents could not be put together"));
    replaceFile(path, target, bytes);
}

void writeInteger(const QString& path, const QString& section, const QString& key, int value) {
    writeString(path, section, key, QString::number(value));
}

TempFileOpener setTempFileOpener(TempFileOpener opener) {
    return g_openTemp.exchange(opener ? opener : &createNew);
}

} // namespace IniFile
