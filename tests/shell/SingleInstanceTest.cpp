/*
 * Tests SingleInstance: the first copy under a key owns a local socket file, and a later copy
 * under the same key isn't primary and makes the first copy run its activation handler. A socket
 * file left behind by a dead copy must not stop the next start, and the default key must differ
 * between displays. It also tests that BringToFront restores a minimised window. Each test gets
 * its keys from uniqueKey, so tests and runs never share a socket.
 */
#include "widgets/SingleInstance.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A fresh UUID for every call keeps one test from meeting a socket left by another test or run.
QString uniqueKey() {
    return "test|" + QUuid::createUuid().toString();
}

// The first copy's socket file must be a socket with no group or other permission bits. Each later
// copy under the same key runs the handler once, so raised goes to 1 then 2, and has no socket
// path of its own; a copy under another key is primary and runs nothing.
TEST(SingleInstance, ALaterCopyAsksTheFirstToComeForwardAndEnds) {
    const QString key = uniqueKey();
    SingleInstance first(key);
    ASSERT_TRUE(first.isPrimary());
    // only this user may ask the first copy anything
    struct stat socketFile {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &socketFile), 0);
    EXPECT_TRUE(S_ISSOCK(socketFile.st_mode));
    EXPECT_EQ(socketFile.st_mode & 077, 0u);
    int raised = 0;
    first.setActivationHandler([&] { ++raised; });

    {
        SingleInstance second(key);
        EXPECT_FALSE(second.isPrimary());
        EXPECT_TRUE(second.socketPath().isEmpty());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 10000));

    SingleInstance third(key);
    EXPECT_FALSE(third.isPrimary());
    EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 2; }, 10000));

    SingleInstance otherDesktop(uniqueKey());
    EXPECT_TRUE(otherDesktop.isPrimary());
    // A short wait gives any stray activation time to show up in raised.
    QTest::qWait(20);
    EXPECT_EQ(raised, 2);
}

// A crash is imitated by binding a plain socket to the freed path and closing it without
// unlinking, which leaves a file nobody listens on. The next copy must still become primary, and
// the copy after it must find that one.
TEST(SingleInstance, ASocketLeftByACrashedCopyDoesNotBlockTheNextStart) {
    const QString key = uniqueKey();
    QString path;
    {
        SingleInstance crashed(key);
        ASSERT_TRUE(crashed.isPrimary());
        path = crashed.socketPath();
    }
    // a copy that dies without cleaning up leaves its socket file behind, with nobody on it
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // sun_path must also hold the terminating zero, so the encoded length has to be strictly
    // smaller; addr is zeroed, so the memcpy leaves the terminator in place.
    ASSERT_LT(static_cast<std::size_t>(encoded.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance next(key);
    EXPECT_TRUE(next.isPrimary());
    SingleInstance later(key);
    EXPECT_FALSE(later.isPrimary());
}

// defaultKey must contain the class name and the window title, change with DISPLAY, and end with
// WAYLAND_DISPLAY's name when that is set. Variables that were absent read as null and are unset
// again, because putting them back would leave them set to empty.
TEST(SingleInstance, TheDefaultKeyTellsDesktopsApart) {
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":0");
    const QString onZero = SingleInstance::defaultKey();
    qputenv("DISPLAY", ":1");
    const QString onOne = SingleInstance::defaultKey();
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const QString onWayland = SingleInstance::defaultKey();
    qputenv("DISPLAY", savedDisplay);
    qputenv("WAYLAND_DISPLAY", savedWayland);
    if (savedWayland.isNull())
        qunsetenv("WAYLAND_DISPLAY");
    if (savedDisplay.isNull())
        qunsetenv("DISPLAY");

    EXPECT_TRUE(onZero.contains("TMainForm"));
    EXPECT_TRUE(onZero.contains("Vestrel Desk System"));
    EXPECT_NE(onZero, onOne);
    EXPECT_NE(onOne, onWayland);
    EXPECT_TRUE(onWayland.endsWith("wayland-0"));
}

// BringToFront clears the minimised flag and keeps maximised if it was set alongside; WindowActive
// is masked out because focus depends on the window system.
TEST(BringToFront, RestoresAMinimisedWindowToItsPreviousState) {
    struct Case {
        const char* name;
        Qt::WindowStates before;
        Qt::WindowStates after;
    };
    const Case cases[] = {
        {"minimised", Qt::WindowMinimized, Qt::WindowNoState},
        {"minimised from maximised", Qt::WindowMinimized | Qt::WindowMaximized,
         Qt::WindowMaximized},
        {"normal", Qt::WindowNoState, Qt::WindowNoState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setWindowState(c.before);
        window.show();
        BringToFront(&window);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, c.after);
    }
}

} // namespace
