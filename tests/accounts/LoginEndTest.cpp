#include "accounts/Login_form.h"
#include "shell/Vestrel_app.h"
#include "support/DataConFixture.h"
#include "widgets/Notifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

// Ending the event loop is final for the whole process, so each way out of the login runs in a
// child run of this same test program, with the program's real end rather than a counted one.
namespace {

const char* ChildFlag = "VESTREL_LOGIN_END_CHILD";

class LoginEndChild : public pgtest::DataConTest {};

TEST_F(LoginEndChild, TheProgramEndsAtOnce) {
    const QString how = qEnvironmentVariable(ChildFlag);
    if (how.isEmpty())
        GTEST_SKIP() << "runs only as a child of LoginEnd.EachWayOutEndsTheProgramAtOnce";
    QApplication::setQuitOnLastWindowClosed(false); // only the program's own end ends the loop
    NotifierCapture messages;

    TMainForm::StartOptions o;

    o.data = DataCon;
    o.iniName = iniName();
    o.clockInterval = std::chrono::hours(1);
    TMainForm main(o);
    MainForm = &main;
    main.show();
    QPointer<TLogin_forms> login = new TLogin_forms(*DataCon, &main);
    Login_forms = login;
    login->show();
    QTest::keyClicks(login->sEdit1, "ana@office.ph");

    QTimer::singleShot(0, [&] {
        if (how == QLatin1String("cross"))
            QTest::mouseClick(login->sSpeedButton1, Qt::LeftButton);
        else if (how == QLatin1String("login closed by the window system"))
            login->windowHandle()->close(); // as Alt+F4 on the login does
        else if (how == QLatin1String("main window closed"))
            main.close();
        else
            ADD_FAILURE() << "unknown way out " << how.toStdString();
    });
    // Without the end, the loop would go on until the next login; a user waits no longer.
    bool stillRunning = false;
    QTimer::singleShot(10000, [&] {
        stillRunning = true;
        QCoreApplication::exit(7);
    });
    QElapsedTimer clock;
    clock.start();
    const int code = QApplication::exec();

    EXPECT_FALSE(stillRunning) << "the program did not end";
    EXPECT_EQ(code, 0);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(login.isNull() || !login->isVisible());
    EXPECT_TRUE(main.sPageControl1->isHidden()) << "nobody logged in";
    EXPECT_TRUE(messages.messages().empty());
    MainForm = nullptr;
}

TEST(LoginEnd, EachWayOutEndsTheProgramAtOnce) {
    for (const char* how : {"cross", "login closed by the window system", "main window closed"}) {
        SCOPED_TRACE(how);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ChildFlag, QString::fromLatin1(how));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // the child uses this run's server rather than starting its own
        env.insert("VESTREL_TEST_PGHOST", QString::fromStdString(pgtest::server().host));
        env.insert("VESTREL_TEST_PGPASSWORD",
                   QString::fromStdString(pgtest::server().adminPassword));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LoginEndChild.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << out.constData();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
    }
}

} // namespace
