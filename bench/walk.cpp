// A scripted walk through every frame and window of the program, as its users go through them,
// for the server's statement log (bench/walk-log reads the log and prints each statement's
// durations).
//
//   bench_walk [--rounds N] [--clerks 12,4]   one program run per account, one after another:
//                                             each clerk's office, then office 5's account
//   bench_walk --as OFFICE [--rounds N]       one run as officeOFFICE@bench.local
//
// Each run is the program's own start: the data module connects on a worker, the start-up window
// shows the login, the account logs in (row-level security on, the one-session rule kept) and the
// start-up loading reads its datasets. Then, N rounds over other months, days and offices:
//   a clerk  the collections frame (year table, chart, a day's "GO", a daily save and the
//            refresh, "Monthly" and a month, its save where a month is offered), the transaction
//            frame (year table, chart, a month's "GO" with its sign-off bar, an expense save,
//            "DOC"), the monthly income report, the History window (a month, "All months"), the
//            categories and expense items windows;
//   office 5 the status grid of a year, another office's month in the collections frame with
//            its "Monthly" save, the report of another office, the History window ("All
//            offices" of a month, one office's year), the accounts window.
// Office 5's run logs in as approver5@bench.local where the database has that account
// (bench/walk-log makes it), so that the accounts window lists the accounts.
// The saves write the amount that is there again (1.00 where there was none), and the walk
// belongs on a copy of the benchmark database all the same (bench/walk-log makes one).
//
// Connection: VESTREL_BENCH_PGHOST, VESTREL_BENCH_PGPORT (5432), VESTREL_BENCH_PGPASSWORD (of
// postgres and the sign-in role), VESTREL_BENCH_ACCOUNT_PASSWORD (of the accounts),
// VESTREL_BENCH_PGDATABASE (vestrel_walk). Run with QT_QPA_PLATFORM=offscreen.

#include "accounts/Login_form.h"
#include "accounts/Office_form.h"
#include "accounts/Startup.h"
#include "accounts/Welcome_form.h"
#include "data/Cipher.h"
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "data/PgSession.h"
#include "encoding/Collections_Frame.h"
#include "encoding/Daily_opForm.h"
#include "encoding/EncodingActions.h"
#include "encoding/History_form.h"
#include "encoding/MonthExp_Form.h"
#include "encoding/MonthlyColl_form.h"
#include "encoding/Status_Frame.h"
#include "encoding/Transaction_Frame.h"
#include "library/Expenses_form.h"
#include "library/LibraryActions.h"
#include "library/Operate_catForm.h"
#include "reports/ReportActions.h"
#include "reports/ReportLayouts.h"
#include "reports/Report_Frame.h"
#include "shell/DataStartup.h"
#include "shell/Vestrel_app.h"
#include "widgets/DataGrid.h"
#include "widgets/Notifier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

QString env(const char* name, const char* fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

void say(const QString& text) {
    std::printf("walk: %s\n", qPrintable(text));
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Waits, running the event loop, until `done` holds (at most `ms`).
void waitFor(const std::function<bool()>& done, const QString& what, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            fail(QStringLiteral("waited %1 ms for %2").arg(ms).arg(what));
        QThreadPool::globalInstance()->waitForDone(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The configuration file a workstation has: the server, database and sign-in role, the values
// enciphered as vestrel-config writes them.
void writeIni(const QString& ini, const QString& user) {
    const auto put = [&](const QString& keyName, const QString& valueName, const QString& plain) {
        const std::optional<std::uint16_t> key = Cipher::pickKey(plain, 1234);
        if (!key)
            fail(QStringLiteral("no key enciphers the %1").arg(valueName));
        IniFile::writeString(ini, QStringLiteral("Sql_config"), keyName, QString::number(*key));
        IniFile::writeString(ini, QStringLiteral("Sql_config"), valueName,
                             Cipher::EncryptStr(plain, *key));
    };
    put(QStringLiteral("1"), QStringLiteral("Password"), env("VESTREL_BENCH_PGPASSWORD", ""));
    put(QStringLiteral("2"), QStringLiteral("Server"),
        env("VESTREL_BENCH_PGHOST", "/tmp/vd-bench"));
    put(QStringLiteral("3"), QStringLiteral("Database"),
        env("VESTREL_BENCH_PGDATABASE", "vestrel_walk"));
    IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("User"), user);
    IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("Port"),
                         env("VESTREL_BENCH_PGPORT", "5432"));
    IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("version"),
                         QStringLiteral("9.9.9"));
}

// What the walk needs to know of the database, read as postgres before the program starts.
struct Facts {
    QString signinRole;
    QDate lastDay;          // the newest collection day
    QStringList otherNames; // offices that office 5 turns over, by name
    int monthlyYear = 0;    // the year in which they entered "Monthly" amounts
    QString centralLogin;   // office 5's account: its approver where the copy has one
};

Facts readFacts() {
    ConnectionSettings s;
    s.host = env("VESTREL_BENCH_PGHOST", "/tmp/vd-bench");
    s.port = env("VESTREL_BENCH_PGPORT", "5432");
    s.database = env("VESTREL_BENCH_PGDATABASE", "vestrel_walk");
    s.user = QStringLiteral("postgres");
    s.password = env("VESTREL_BENCH_PGPASSWORD", "");
    PgSession admin;
    admin.open(s);
    Facts f;
    f.signinRole =
        admin.exec(QStringLiteral("SELECT vestrel_role_prefix() || '_signin'")).text(0, 0);
    f.lastDay = QDate::fromString(
        admin
            .exec(QStringLiteral(
                "SELECT (current_date - 1)::text WHERE EXISTS (SELECT FROM op_transation)"))
            .text(0, 0),
        Qt::ISODate);
    // the offices whose first year has "Monthly" amounts instead of daily ones (generate.sql)
    const PgResult r = admin.exec(QStringLiteral(
        "SELECT o.off_name, EXTRACT(year FROM m.dates)::int FROM offices o CROSS JOIN LATERAL "
        "(SELECT dates FROM op_collection c WHERE c.officeid = o.officeid AND "
        "c.coll_descrip = 'Monthly' ORDER BY dates LIMIT 1) m WHERE o.officeid <> 5 "
        "ORDER BY o.officeid"));
    for (int i = 0; i < r.rowCount(); ++i) {
        f.otherNames << r.text(i, 0);
        f.monthlyYear = r.text(i, 1).toInt();
    }
    f.centralLogin =
        admin
            .exec(QStringLiteral("SELECT coalesce(max(usernames), 'office5@bench.local') FROM "
                                 "end_user WHERE usernames = 'approver5@bench.local'"))
            .text(0, 0);
    if (!f.lastDay.isValid() || f.otherNames.isEmpty())
        fail(QStringLiteral("the database holds no collections; run bench/prepare-db first"));
    return f;
}

// Picks an item from a box's drop-down list as a user does: the list opens, the item is chosen
// and Enter pressed on it.
bool pick(QComboBox* box, int row) {
    if (row < 0 || row >= box->count())
        return false;
    box->showPopup();
    QAbstractItemView* list = box->view();
    list->setCurrentIndex(list->model()->index(row, box->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    return true;
}

bool pickText(QComboBox* box, const QString& text) {
    return pick(box, box->findText(text));
}

// The item whose text starts with `start` ("MAR" of "MAR 2026" or "MAR (closed)").
bool pickStart(QComboBox* box, const QString& start) {
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(start))
            return pick(box, i);
    return false;
}

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    settle();
}

// Clicks, with the mouse, row `row` (wrapped) of a list; false when it lists nothing.
bool clickRow(QTableView* grid, int row) {
    const QAbstractItemModel* m = grid->model();
    if (!m || m->rowCount() == 0)
        return false;
    const QModelIndex index = m->index(row % m->rowCount(), 0);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    settle();
    return true;
}

// A window shown modally by a ribbon action: `drive` acts on it from inside its modal loop, and
// then it is closed.
void inModal(const std::function<void()>& open, const std::function<void(QWidget*)>& drive) {
    QTimer::singleShot(0, [drive] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            say(QStringLiteral("no modal window came up"));
            return;
        }
        settle();
        drive(w);
        w->close();
    });
    open();
    settle();
}

// The amount a pop-up saves: the one stored, so the save writes what is there; 1.00 where there
// is none.
QString amountToSave(const QString& shown) {
    QString plain = shown;
    plain.remove(u',');
    return plain.trimmed().isEmpty() ? QStringLiteral("1.00") : plain.trimmed();
}

// Runs `open`, which brings up the "Monthly" window, in place of the window's modal loop: the
// window is shown, saves the amount it shows and is closed.
void saveMonthly(const std::function<void()>& open) {
    TMonthlyColl_forms::setModalRunner([](TMonthlyColl_forms& w) {
        w.show();
        QApplication::setActiveWindow(&w);
        settle();
        w.sEdit1->setText(amountToSave(w.sEdit1->text()));
        // a save closes the window, which frees itself
        QPointer<TMonthlyColl_forms> window(&w);
        QTest::mouseClick(w.sButton1, Qt::LeftButton);
        if (window && window->isVisible())
            window->close();
    });
    open();
    TMonthlyColl_forms::setModalRunner({});
}

void retypeAndEnter(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    settle();
}

template <class T> T* frameOf(TMainForm& main) {
    settle();
    auto* f = dynamic_cast<T*>(main.currentFrame());
    if (!f)
        fail(QStringLiteral("the ribbon button did not host its frame"));
    return f;
}

class Walk {
public:
    Walk(TMainForm& main, const Facts& facts, int rounds)
        : main_(main), facts_(facts), rounds_(rounds) {}

    void clerk() {
        for (int r = 0; r < rounds_; ++r) {
            // a day of an earlier month each round, and that month
            const QDate day = facts_.lastDay.addMonths(-r).addDays(-3 * r);
            collections(day, r);
            transactions(day.addMonths(-1), r);
            report(day.addMonths(-1), r, -1);
            history(day, r, false);
            library(r);
        }
    }

    void central() {
        for (int r = 0; r < rounds_; ++r) {
            const QDate month = facts_.lastDay.addMonths(-1 - r);
            const QString office = facts_.otherNames[r % facts_.otherNames.size()];
            status(month.year() - (r % 2));
            officeMonth(office, QDate(facts_.monthlyYear, 1 + (r * 5) % 12, 1));
            report(month, r, (r * 5 + 2));
            history(month, r, true);
            accounts(r);
        }
    }

private:
    void collections(const QDate& day, int r) {
        step(QStringLiteral("collections frame"), [&] { click(main_.sSpeedButton3); });
        auto* f = frameOf<TCollections_Frames>(main_);
        step(QStringLiteral("collections chart"), [&] {
            f->showChart(true);
            settle();
            f->showChart(false);
            settle();
        });
        step(QStringLiteral("collections day GO"), [&] {
            pickText(f->sComboBox1, QStringLiteral("Daily"));
            f->sDateEdit1->setFocus();
            f->sDateEdit1->setCursorPosition(0);
            QTest::keyClicks(f->sDateEdit1, day.toString(QStringLiteral("MMddyyyy")));
            click(f->sButton1);
        });
        step(QStringLiteral("collections daily save"), [&] {
            if (!clickRow(f->sDBGrid1, r * 3)) {
                say(QStringLiteral("no category listed for %1").arg(day.toString(Qt::ISODate)));
                return;
            }
            if (!Daily_opForms->isVisible())
                return;
            retypeAndEnter(Daily_opForms->sEdit1, amountToSave(Daily_opForms->sEdit1->text()));
            if (Daily_opForms->isVisible())
                Daily_opForms->close();
        });
        step(QStringLiteral("collections monthly"), [&] {
            pickText(f->sComboBox1, QStringLiteral("Monthly"));
            if (f->sComboBox2->count() == 0)
                return; // every month of the year has daily rows
            pick(f->sComboBox2, r % f->sComboBox2->count());
            saveMonthly([&] { click(f->sButton1); });
        });
    }

    void transactions(const QDate& month, int r) {
        step(QStringLiteral("transaction frame"), [&] { click(main_.sSpeedButton5); });
        auto* f = frameOf<TTransaction_Frames>(main_);
        step(QStringLiteral("transaction year"),
             [&] { pickText(f->sComboBoxYear, QString::number(month.year() - r % 2)); });
        step(QStringLiteral("transaction chart"), [&] {
            f->showChart(true);
            settle();
            f->showChart(false);
            settle();
        });
        step(QStringLiteral("transaction month GO"), [&] {
            pickStart(f->sComboBox2, month.toString(QStringLiteral("MMM")).toUpper());
            click(f->sButton1);
        });
        step(QStringLiteral("transaction expense save"), [&] {
            if (!clickRow(f->sDBGrid1, r * 2 + 1) || !MonthExp_Forms->isVisible())
                return;
            retypeAndEnter(MonthExp_Forms->sEdit1, amountToSave(MonthExp_Forms->sEdit1->text()));
            if (MonthExp_Forms->isVisible())
                MonthExp_Forms->close();
        });
        step(QStringLiteral("transaction DOC"), [&] {
            click(f->sButton2);
            if (QWidget* preview = QApplication::activeWindow();
                preview && preview != &main_ && preview->isWindow())
                preview->close();
            settle();
        });
    }

    // The monthly income report of the own office, or of the office at `officeRow` of office
    // 5's office box.
    void report(const QDate& month, int r, int officeRow) {
        step(QStringLiteral("report frame"), [&] { click(main_.sSpeedButton7); });
        auto* f = frameOf<TReport_Frames>(main_);
        step(QStringLiteral("report monthly"), [&] {
            pickText(f->sComboBox1, QStringLiteral("Monthly"));
            if (officeRow >= 0 && f->sComboBox4->isVisible())
                pick(f->sComboBox4, officeRow % f->sComboBox4->count());
            pickText(f->sComboBox3, QString::number(month.year() - r % 2));
            pickText(f->sComboBox2, QLocale(QLocale::English).monthName(month.month()));
        });
        step(QStringLiteral("report DOC"), [&] {
            click(f->sButtonDoc);
            if (QWidget* preview = QApplication::activeWindow();
                preview && preview != &main_ && preview->isWindow())
                preview->close();
            settle();
        });
    }

    void history(const QDate& month, int r, bool allOffices) {
        step(allOffices ? QStringLiteral("history all offices") : QStringLiteral("history"), [&] {
            inModal([this] { main_.H1->trigger(); },
                    [&](QWidget* w) {
                        auto* h = qobject_cast<THistory_forms*>(w);
                        if (!h)
                            return;
                        if (allOffices && h->sComboBox3->count() > 0)
                            h->sComboBox3->setCurrentIndex(0); // "All offices"
                        pickText(h->sComboBox1, QString::number(month.year()));
                        pickText(h->sComboBox2, QLocale(QLocale::English).monthName(month.month()));
                        if (allOffices) {
                            // one office's year
                            h->sComboBox3->setCurrentIndex(1 +
                                                           (r * 11) % (h->sComboBox3->count() - 1));
                            settle();
                        }
                        pickText(h->sComboBox2, QStringLiteral("All months"));
                    });
        });
    }

    void library(int r) {
        step(QStringLiteral("categories window"), [&] {
            inModal([this] { click(main_.sSpeedButton2); },
                    [&](QWidget* w) {
                        if (auto* c = qobject_cast<TOperate_catForms*>(w))
                            clickRow(c->sDBGrid1, r);
                    });
        });
        step(QStringLiteral("expense items window"), [&] {
            inModal([this] { click(main_.sSpeedButton4); },
                    [&](QWidget* w) {
                        auto* e = qobject_cast<TExpenses_forms*>(w);
                        if (!e)
                            return;
                        pick(e->sComboBox1, r % std::max(1, e->sComboBox1->count()));
                        if (e->sComboBox2->count() > 0)
                            pick(e->sComboBox2, r % e->sComboBox2->count());
                        clickRow(e->sDBGrid1, r);
                    });
        });
    }

    void status(int year) {
        step(QStringLiteral("status frame"), [&] { click(main_.sSpeedButton8); });
        auto* f = frameOf<TStatus_Frames>(main_);
        step(QStringLiteral("status year"),
             [&] { pickText(f->sComboBox1, QString::number(year)); });
    }

    // Office 5 enters another office's "Monthly" amount.
    void officeMonth(const QString& office, const QDate& month) {
        step(QStringLiteral("collections frame (office 5)"), [&] { click(main_.sSpeedButton3); });
        auto* f = frameOf<TCollections_Frames>(main_);
        step(QStringLiteral("office 5 picks a month of an office"), [&] {
            if (!f->showOfficeMonth(office, month.year(), month.month()))
                say(QStringLiteral("%1 %2 is not offered").arg(office).arg(month.year()));
            settle();
        });
        step(QStringLiteral("office 5 monthly save"),
             [&] { saveMonthly([&] { click(f->sButton1); }); });
    }

    void accounts(int r) {
        step(QStringLiteral("accounts window"), [&] {
            inModal([this] { click(main_.sSpeedButton6); },
                    [&](QWidget* w) {
                        if (auto* a = qobject_cast<TOffice_forms*>(w)) {
                            if (a->sDBGrid1->rowCount() > 0)
                                a->sDBGrid1->selectRow((r * 13) % a->sDBGrid1->rowCount());
                            click(a->sButton1); // Refresh
                        }
                    });
        });
    }

    // Each step is marked in the server's log by a statement of its own on the program's session,
    // so the log's statements can be told apart by step (bench/walk-log leaves the marks out).
    void step(const QString& name, const std::function<void()>& body) {
        DataCon->UniConnection1().exec(QStringLiteral("SELECT 'walk-step: %1'").arg(name));
        QElapsedTimer t;
        t.start();
        body();
        settle();
        std::printf("walk:   %-34s %7.1f ms\n", qPrintable(name), t.nsecsElapsed() / 1e6);
    }

    TMainForm& main_;
    const Facts& facts_;
    int rounds_;
};

// The program's start as main() makes it, without the one-running-copy check: the data module on
// a worker, the main window, the start-up window and the login once connected.
int runAs(int argc, char** argv, const QString& office, int rounds) {
    // the offscreen platform's notes on what it cannot do (raise, grab the keyboard) are no news
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && type != QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vestrel Desk"));
    QApplication::setQuitOnLastWindowClosed(false);
    Notifier::setHandler(
        [](const NotifierMessage& m) { say(QStringLiteral("message: ") + m.text); });
    Notifier::setQuestionHandler([](const NotifierMessage& m) {
        say(QStringLiteral("question (No): ") + m.text);
        return false;
    });

    const Facts facts = readFacts();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("System_Control.ini"));
    writeIni(ini, facts.signinRole);

    QElapsedTimer clock;
    clock.start();
    TMainForm::StartOptions options;
    options.iniName = ini;
    options.terminate = [] { say(QStringLiteral("the program asked to end")); };
    RegisterReportComponents();
    StartDataModule(
        ini, [] { ShowStartup(*DataCon, MainWindow()); },
        [] { fail(QStringLiteral("the data module ended the program")); });
    options.data = DataCon;
    auto mainForm = std::make_unique<TMainForm>(options);
    MainForm = mainForm.get();
    TMainForm& main = *mainForm;
    RegisterReports(main);
    TTransaction_Frames::ClassificationPreview = &ShowClassificationDocument;
    CreateDaily_opForms(*DataCon, &main);
    CreateMonthExp_Forms(*DataCon, &main);
    main.setButtonAction(QStringLiteral("sSpeedButton3"),
                         [&main] { ShowCollectionsFrame(main.sSpeedButton3); });
    main.setButtonAction(QStringLiteral("sSpeedButton5"),
                         [&main] { ShowTransactionFrame(main.sSpeedButton5); });
    main.setButtonAction(QStringLiteral("sSpeedButton8"),
                         [&main] { ShowStatusFrame(main.sSpeedButton8); });
    main.setButtonAction(QStringLiteral("sSpeedButton2"), [] { ShowOperate_catForms(*DataCon); });
    main.setButtonAction(QStringLiteral("sSpeedButton4"), [] { ShowExpenses_forms(*DataCon); });
    main.setButtonAction(QStringLiteral("sSpeedButton6"),
                         [&main] { ShowOffice_forms(*DataCon, &main); });
    main.setHistoryAction([&main] { ShowHistory_forms(*DataCon, &main); });
    main.show();

    waitFor([] { return Login_forms && Login_forms->isVisible(); }, QStringLiteral("the login"));
    std::printf("walk: office %s: login window after %.1f ms\n", qPrintable(office),
                clock.nsecsElapsed() / 1e6);
    clock.restart();
    Login_forms->login(office == QLatin1String("5")
                           ? facts.centralLogin
                           : QStringLiteral("office%1@bench.local").arg(office),
                       env("VESTREL_BENCH_ACCOUNT_PASSWORD", ""));
    waitFor([] { return Welcome_forms == nullptr; }, QStringLiteral("the start-up loading"));
    settle();
    if (officeid != office)
        fail(QStringLiteral("office%1@bench.local did not log in").arg(office));
    std::printf("walk: office %s: logged in and loaded in %.1f ms\n", qPrintable(office),
                clock.nsecsElapsed() / 1e6);

    Walk walk(main, facts, rounds);
    if (office == QLatin1String("5"))
        walk.central();
    else
        walk.clerk();

    mainForm.reset();
    MainForm = nullptr;
    QThreadPool::globalInstance()->waitForDone();
    delete DataCon;
    DataCon = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    QString as;
    QStringList clerks{QStringLiteral("12"), QStringLiteral("4")};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--rounds") && i + 1 < argc)
            rounds = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (a == QLatin1String("--as") && i + 1 < argc)
            as = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--clerks") && i + 1 < argc)
            clerks = QString::fromLocal8Bit(argv[++i]).split(u',', Qt::SkipEmptyParts);
        else {
            std::fprintf(
                stderr,
                "usage: bench_walk [--rounds N] [--clerks 12,4] | --as OFFICE [--rounds N]\n");
            return 2;
        }
    }
    if (!as.isEmpty()) {
        try {
            return runAs(argc, argv, as, rounds);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_walk: %s\n", e.what());
            return 1;
        }
    }
    // One program run per account, as each user starts the program on a workstation of their own.
    QCoreApplication app(argc, argv);
    int code = 0;
    for (const QString& office : clerks + QStringList{QStringLiteral("5")}) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--as"), office, QStringLiteral("--rounds"), QString::number(rounds)});
        run.waitForFinished(-1);
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            std::fprintf(stderr, "bench_walk: the run as office %s failed\n", qPrintable(office));
            code = 1;
        }
    }
    return code;
}
