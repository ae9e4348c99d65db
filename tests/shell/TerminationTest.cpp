#include "widgets/VestrelApplication.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

// Ending the event loop is final for the whole process, so the loop is ended in a child run of
// this same test program.
namespace {
const char* ChildFlag = "VESTREL_TERMINATION_CHILD";
}

TEST(TerminationChild, AMessageBoxOpenWhenTheEndIsRequestedStillWaitsForItsOk) {
    if (!qEnvironmentVariableIsSet(ChildFlag))
        GTEST_SKIP() << "runs only as the child of RequestApplicationTermination";
    QDialog box;
    box.setModal(true);
    bool boxAnswered = false;
    bool loopEndedWithBoxOpen = false;
    QTimer::singleShot(0, [&] {
        box.show();
        RequestApplicationTermination();
        // the user reads the message for a while before pressing OK
        QTimer::singleShot(300, [&] {
            boxAnswered = true;
            box.accept();
        });
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [&] { loopEndedWithBoxOpen = box.isVisible(); });
    const int code = QApplication::exec();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxAnswered);
    EXPECT_FALSE(loopEndedWithBoxOpen);
    EXPECT_TRUE(ApplicationTerminationRequested());
}

TEST(RequestApplicationTermination, EndsTheLoopOnlyOnceNoModalWindowIsOpen) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildFlag, "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TerminationChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}
