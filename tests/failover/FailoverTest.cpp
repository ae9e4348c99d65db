// A primary with a synchronous standby, both private clusters on this machine, and eight
// workstations saving into eight office-months while the primary is killed and the standby
// promoted with vestrel-admin. Then the old primary comes back as the new one's standby and the
// same happens the other way.
//
// After each failover, on the new primary: every save a workstation reported as saved is there
// (or a later save of the same day whose outcome it reported as unknown); every month's "Total
// Collection" equals the sum of its days; every workstation reconnected by itself within 30
// seconds of the kill and went on saving; none showed any other message.

#include "data/AccountLogin.h"
#include "data/ChangeAccount.h"
#include "data/DataConn.h"
#include "data/IniFile.h"
#include "encoding/CollectionStore.h"
#include "support/DataConFixture.h"
#include "support/PgTestEnv.h"
#include "widgets/Notifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace {

const QString BinDir = QStringLiteral(VESTREL_BINARY_DIR "/bin");
const QString Database = QStringLiteral("vestrel_failover");
constexpr int Clients = 8;
constexpr int SavesBeforeKill = 15;
constexpr int SavesAfterReconnect = 15;
constexpr qint64 ReconnectLimitMs = 30000;

struct Node {
    QString name; // the standby name it has while it is one
    QString dir;  // pg-cluster folder: the socket, the password, data/
    int port;
};

// A finished program: its exit code and everything it wrote.
struct Finished {
    int code = -1;
    QString output;
};

Finished runProgram(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                    const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(180000);
    Finished r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// One workstation's process and what it wrote, each line with the test's clock when it came.
struct Client {
    std::unique_ptr<QProcess> process;
    QString login;
    QString office;
    QString category;
    std::vector<std::pair<qint64, QString>> lines;
    QByteArray partial;

    void read(const QElapsedTimer& clock) {
        partial += process->readAllStandardOutput();
        int end;
        while ((end = partial.indexOf('\n')) >= 0) {
            lines.emplace_back(clock.elapsed(), QString::fromUtf8(partial.left(end)));
            partial.remove(0, end + 1);
        }
    }
    // Saves reported saved, all of them or those after the reconnect.
    int acks(bool afterReconnect) const {
        int n = 0;
        bool counting = !afterReconnect;
        for (const auto& [at, text] : lines) {
            if (text.startsWith(QLatin1String("RECONNECTED ")))
                counting = true;
            if (counting && text.startsWith(QLatin1String("ACK ")))
                ++n;
        }
        return n;
    }
    std::optional<qint64> reconnectedAt() const {
        for (const auto& [at, text] : lines)
            if (text.startsWith(QLatin1String("RECONNECTED ")))
                return at;
        return std::nullopt;
    }
};

class Failover : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // as root the servers run as the user postgres, which must reach the folders
        QFile::setPermissions(root_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        a_ = {QStringLiteral("node_a"), root_.filePath(QStringLiteral("a")), 5441};
        b_ = {QStringLiteral("node_b"), root_.filePath(QStringLiteral("b")), 5442};
        clock_.start();
    }

    void TearDown() override {
        for (Client& c : clients_)
            if (c.process && c.process->state() != QProcess::NotRunning) {
                c.process->kill();
                c.process->waitForFinished(5000);
            }
        for (const Node* n : {&a_, &b_})
            if (QDir(n->dir).exists())
                cluster({QStringLiteral("stop"), QStringLiteral("--immediate"), n->dir});
    }

    Finished cluster(const QStringList& args) {
        return runProgram(QString::fromStdString(pgtest::sourcePath("scripts/pg-cluster")), args);
    }

    void startNode(const Node& n) {
        const Finished r = cluster({QStringLiteral("start"), QStringLiteral("--no-fsync"),
                                    QStringLiteral("--port"), QString::number(n.port), n.dir});
        ASSERT_EQ(r.code, 0) << r.output.toStdString();
    }

    // The superuser's password travels in the environment of the tools, never as an argument.
    QProcessEnvironment adminEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password_);
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
        return env;
    }

    Finished admin(const QStringList& args) {
        return runProgram(BinDir + QStringLiteral("/vestrel-admin"), args, adminEnvironment());
    }

    pgtest::ConnPtr connectNode(const Node& n, const QString& database) {
        const QByteArray host = n.dir.toUtf8(), port = QByteArray::number(n.port),
                         db = database.toUtf8(), pw = password_.toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* values[] = {host.constData(), port.constData(), db.constData(),
                                "postgres",       pw.constData(),   nullptr};
        pgtest::ConnPtr c(PQconnectdbParams(keys, values, 0));
        if (PQstatus(c.get()) != CONNECTION_OK)
            throw std::runtime_error("cannot connect to " + n.dir.toStdString() + ": " +
                                     PQerrorMessage(c.get()));
        PQsetNoticeProcessor(
            c.get(), [](void*, const char*) {}, nullptr);
        return c;
    }

    // The primary with the program's database, its roles and eight accounts, two per office of
    // offices 1 to 4.
    void makePrimary(const Node& n) {
        startNode(n);
        password_ = cluster({QStringLiteral("password"), n.dir}).output.trimmed();
        {
            pgtest::Session s(connectNode(n, QStringLiteral("postgres")));
            s.exec("CREATE DATABASE " + Database.toStdString());
        }
        pgtest::Session s(connectNode(n, Database));
        s.exec(pgtest::readFile(pgtest::sourcePath("db/schema.sql")));
        // short enough that a key enciphers it for the configuration file
        signinPassword_ = password_.left(12) + QStringLiteral("-si");
        accountPassword_ = password_.left(12) + QStringLiteral("-ac");
        // as the administrator runs it; the password reaches psql on its input, not its
        // command line
        QProcessEnvironment env = adminEnvironment();
        const Finished roles = runProgram(
            QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), n.dir,
             QStringLiteral("-p"), QString::number(n.port), QStringLiteral("-d"), Database},
            env,
            ("\\set signin_password '" + signinPassword_ + "'\n\\i " +
             QString::fromStdString(pgtest::sourcePath("db/roles.sql")) + "\n")
                .toUtf8());
        ASSERT_EQ(roles.code, 0) << roles.output.toStdString();
        for (int i = 0; i < Clients; ++i) {
            const std::string office = std::to_string(1 + i % 4);
            const std::string login = "failover" + std::to_string(i) + "@test.local";
            s.rows("SELECT vestrel_create_account($1, 'Fail', 'Over', '', $2::int, 0, $3)",
                   {login, office, accountPassword_.toStdString()});
        }
        signinRole_ = QString::fromStdString(s.scalar("SELECT vestrel_role_prefix() || '_signin'"));
    }

    // `standby` as a synchronous standby of `primary`, made and started as the README says.
    void makeStandby(const Node& primary, const Node& standby) {
        QDir().mkpath(standby.dir);
        QFile::remove(standby.dir + QStringLiteral("/password"));
        ASSERT_TRUE(QFile::copy(primary.dir + QStringLiteral("/password"),
                                standby.dir + QStringLiteral("/password")));
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("postgres");
            ASSERT_NE(pw, nullptr);
            ASSERT_EQ(chown(QFile::encodeName(standby.dir).constData(), pw->pw_uid, pw->pw_gid), 0);
        }
        const Finished made =
            admin({QStringLiteral("standby"), QStringLiteral("create"), QStringLiteral("--primary"),
                   primary.dir, QStringLiteral("--port"), QString::number(primary.port),
                   QStringLiteral("--dir"), standby.dir + QStringLiteral("/data"),
                   QStringLiteral("--name"), standby.name, QStringLiteral("--synchronous")});
        ASSERT_EQ(made.code, 0) << made.output.toStdString();
        ASSERT_FALSE(made.output.contains(password_)) << "the password was shown";
        const QString autoConf = QString::fromStdString(pgtest::readFile(
            (standby.dir + QStringLiteral("/data/postgresql.auto.conf")).toStdString()));
        EXPECT_FALSE(autoConf.contains(password_)) << "the password is in the configuration";
        EXPECT_TRUE(autoConf.contains(QStringLiteral("passfile=")));
        startNode(standby);
        // the primary's commits wait for it from now on
        pgtest::Session s(connectNode(primary, QStringLiteral("postgres")));
        for (int i = 0; i < 300; ++i) {
            if (s.rows("SELECT 1 FROM pg_stat_replication WHERE application_name = $1 AND state "
                       "= 'streaming' AND sync_state IN ('sync', 'quorum')",
                       {standby.name.toStdString()})
                    .size() == 1)
                return;
            QThread::msleep(100);
        }
        FAIL() << "the standby " << standby.name.toStdString() << " does not stream";
    }

    // The workstations' configuration, as vestrel-config writes it: both servers, each with its
    // port.
    QString writeIni() {
        const QString ini = root_.filePath(QStringLiteral("System_Control.ini"));
        pgtest::writeEncipheredValue(ini, QStringLiteral("1"), QStringLiteral("Password"),
                                     signinPassword_);
        pgtest::writeEncipheredValue(ini, QStringLiteral("2"), QStringLiteral("Server"), a_.dir);
        IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("Hosts"),
                             a_.dir + "," + b_.dir);
        pgtest::writeEncipheredValue(ini, QStringLiteral("3"), QStringLiteral("Database"),
                                     Database);
        IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("Port"),
                             QStringLiteral("%1,%2").arg(a_.port).arg(b_.port));
        IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("User"),
                             signinRole_);
        return ini;
    }

    void startClients(const Node& primary, const QString& ini) {
        clients_.clear();
        QFile::remove(stopFile());
        pgtest::Session s(connectNode(primary, Database));
        ++round_;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESTREL_FAILOVER_PASSWORD"), accountPassword_);
        for (int i = 0; i < Clients; ++i) {
            Client c;
            c.login = QStringLiteral("failover%1@test.local").arg(i);
            c.office = QString::number(1 + i % 4);
            // a category of each round's own, so each round's days start empty
            c.category = QStringLiteral("Fees%1.%2").arg(round_).arg(i);
            s.rows("INSERT INTO op_category (descriptions, officeid) VALUES ($1, $2::int)",
                   {c.category.toStdString(), c.office.toStdString()});
            const QString role = QString::fromStdString(
                s.scalar("SELECT vestrel_login_role($1)", {c.login.toStdString()}));
            c.process = std::make_unique<QProcess>();
            c.process->setProcessEnvironment(env);
            c.process->setProcessChannelMode(QProcess::SeparateChannels);
            c.process->start(BinDir + QStringLiteral("/failover-client"),
                             {ini, c.login, role, QStringLiteral("VESTREL_FAILOVER_PASSWORD"),
                              c.office, c.category, stopFile()});
            ASSERT_TRUE(c.process->waitForStarted());
            clients_.push_back(std::move(c));
        }
    }

    // The last lines of every client, for a failure's message.
    std::string clientOutput() {
        std::string out;
        for (Client& c : clients_) {
            out += c.login.toStdString() + ":\n";
            const size_t from = c.lines.size() > 6 ? c.lines.size() - 6 : 0;
            for (size_t i = from; i < c.lines.size(); ++i)
                out += "  " + std::to_string(c.lines[i].first) +
                       " ms: " + c.lines[i].second.toStdString() + "\n";
            out += "  " + c.process->readAllStandardError().toStdString() + "\n";
        }
        return out;
    }

    QString stopFile() const { return root_.filePath(QStringLiteral("stop")); }

    void readClients() {
        for (Client& c : clients_) {
            c.process->waitForReadyRead(0);
            c.read(clock_);
        }
    }

    // A program run to its end while the clients' lines keep being read (and timed).
    Finished runReading(const QString& program, const QStringList& args,
                        const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForStarted())
            return {};
        p.closeWriteChannel();
        QElapsedTimer waited;
        waited.start();
        while (!p.waitForFinished(20) && waited.elapsed() < 120000)
            readClients();
        readClients();
        Finished r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }

    // Waits until every client has `saves` saves reported (after its reconnect); false after
    // `limitMs`.
    bool waitForSaves(int saves, bool afterReconnect, qint64 limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            readClients();
            bool all = true;
            for (const Client& c : clients_)
                all = all && c.acks(afterReconnect) >= saves;
            if (all)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void stopClients() {
        QFile stop(stopFile());
        ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
        stop.close();
        for (Client& c : clients_) {
            EXPECT_TRUE(c.process->waitForFinished(60000)) << c.login.toStdString();
            c.read(clock_);
            EXPECT_EQ(c.process->exitCode(), 0)
                << c.login.toStdString() << ": " << c.process->readAllStandardError().constData();
        }
    }

    // Kills `primary` while the clients save, promotes `standby`, and checks what the clients
    // saw against what the new primary holds.
    void failOver(const Node& primary, const Node& standby) {
        ASSERT_TRUE(waitForSaves(SavesBeforeKill, false, 60000)) << "the clients do not save:\n"
                                                                 << clientOutput();
        const qint64 killedAt = clock_.elapsed();
        const Finished killed =
            runReading(QString::fromStdString(pgtest::sourcePath("scripts/pg-cluster")),
                       {QStringLiteral("stop"), QStringLiteral("--immediate"), primary.dir},
                       QProcessEnvironment::systemEnvironment());
        ASSERT_EQ(killed.code, 0) << killed.output.toStdString();
        // an administrator notices the failure and promotes the standby
        QElapsedTimer noticing;
        noticing.start();
        while (noticing.elapsed() < 500) {
            readClients();
            QThread::msleep(20);
        }
        const Finished promoted =
            runReading(BinDir + QStringLiteral("/vestrel-admin"),
                       {QStringLiteral("failover"), QStringLiteral("--dir"), standby.dir + "/data"},
                       adminEnvironment());
        ASSERT_EQ(promoted.code, 0) << promoted.output.toStdString();

        const bool savedAgain = waitForSaves(SavesAfterReconnect, true, 60000);
        stopClients();
        EXPECT_TRUE(savedAgain) << "a client did not go on saving after the failover:\n"
                                << clientOutput();

        for (const Client& c : clients_) {
            SCOPED_TRACE(c.login.toStdString());
            const std::optional<qint64> back = c.reconnectedAt();
            ASSERT_TRUE(back.has_value()) << "no reconnect:\n" << clientOutput();
            EXPECT_LT(*back - killedAt, ReconnectLimitMs);
            for (const auto& [at, text] : c.lines) {
                EXPECT_FALSE(text.startsWith(QLatin1String("ERROR")) ||
                             text.startsWith(QLatin1String("TERMINATED")) ||
                             text.startsWith(QLatin1String("NOT_RECONNECTED")))
                    << text.toStdString();
            }
        }
        checkSavesOn(standby);
    }

    // Each day of each client: the database holds the last amount reported saved, or the amount
    // of a later save reported as unknown; a day with no save reported saved may also be absent.
    void checkSavesOn(const Node& primary) {
        pgtest::Session s(connectNode(primary, Database));
        EXPECT_EQ(s.scalar("SELECT pg_is_in_recovery()::text"), "false");
        int acknowledged = 0, unknown = 0;
        for (const Client& c : clients_) {
            SCOPED_TRACE(c.login.toStdString());
            std::map<QString, QString> dayOfTry, amountOfTry;
            struct DayState {
                std::optional<QString> acked;
                std::set<QString> possible;
            };
            std::map<QString, DayState> days;
            for (const auto& [at, text] : c.lines) {
                const QStringList w = text.split(QLatin1Char(' '));
                if (w.first() == QLatin1String("TRY") && w.size() == 6) {
                    // TRY n OFFICE CATEGORY DAY AMOUNT
                    dayOfTry[w[1]] = w[4];
                    amountOfTry[w[1]] = w[5];
                } else if (w.first() == QLatin1String("ACK")) {
                    DayState& d = days[dayOfTry.at(w[1])];
                    d.acked = amountOfTry.at(w[1]);
                    d.possible = {*d.acked};
                    ++acknowledged;
                } else if (w.first() == QLatin1String("UNKNOWN")) {
                    days[dayOfTry.at(w[1])].possible.insert(amountOfTry.at(w[1]));
                    ++unknown;
                }
            }
            ASSERT_FALSE(days.empty());
            for (const auto& [day, state] : days) {
                const pgtest::Rows r =
                    s.rows("SELECT amounts::text FROM op_collection WHERE officeid = $1::int AND "
                           "coll_descrip = $2 AND dates = $3::date",
                           {c.office.toStdString(), c.category.toStdString(), day.toStdString()});
                if (r.empty()) {
                    EXPECT_FALSE(state.acked.has_value())
                        << "the save of " << day.toStdString() << " reported as saved is gone";
                    continue;
                }
                EXPECT_TRUE(state.possible.count(QString::fromStdString(r[0][0])))
                    << day.toStdString() << " holds " << r[0][0] << ", reported saved: "
                    << state.acked.value_or(QStringLiteral("none")).toStdString();
            }
        }
        EXPECT_GE(acknowledged, Clients * (SavesBeforeKill + SavesAfterReconnect));
        std::printf("[ failover ] %d saves reported saved, %d reported unknown\n", acknowledged,
                    unknown);

        // every month's total is the sum of its days, whoever saved last
        const pgtest::Rows months = s.rows(
            "SELECT t.officeid, t.dates, t.amounts, (SELECT coalesce(sum(c.amounts), 0) FROM "
            "op_collection c WHERE c.officeid = t.officeid AND c.dates >= t.dates AND c.dates < "
            "t.dates + interval '1 month')::text FROM op_transation t WHERE t.op_expensesid = 1 "
            "ORDER BY 1, 2");
        EXPECT_EQ(months.size(), 8u) << "four offices, two months each";
        for (const auto& m : months)
            EXPECT_EQ(m[2], m[3]) << "office " << m[0] << ", " << m[1];
    }

    QTemporaryDir root_{QDir::tempPath() + QStringLiteral("/vd-failover-XXXXXX")};
    Node a_, b_;
    QString password_, signinPassword_, accountPassword_, signinRole_;
    QElapsedTimer clock_;
    std::vector<Client> clients_;
    int round_ = 0;
};

TEST_F(Failover, AcknowledgedSavesSurviveTheLossOfThePrimaryBothWays) {
    makePrimary(a_);
    ASSERT_FALSE(HasFatalFailure());
    makeStandby(a_, b_);
    ASSERT_FALSE(HasFatalFailure());
    const QString ini = writeIni();

    startClients(a_, ini);
    ASSERT_FALSE(HasFatalFailure());
    failOver(a_, b_);
    ASSERT_FALSE(HasFatalFailure());

    // the old primary's data directory goes; it comes back as a copy of the new primary
    ASSERT_TRUE(QDir(a_.dir + QStringLiteral("/data")).removeRecursively());
    makeStandby(b_, a_);
    ASSERT_FALSE(HasFatalFailure());

    // new workstations: a running program survives one lost connection per run
    startClients(b_, ini);
    ASSERT_FALSE(HasFatalFailure());
    failOver(b_, a_);
}

// The primary waits for a standby that has stopped; the program cancels the COMMIT after its
// commit wait and the server commits on its own, with a warning. The clerk is told the save may not
// have been saved (it is on one server only) and the open list is read again.
TEST_F(Failover, ACommitTheStandbyDidNotConfirmIsNotReportedSaved) {
    makePrimary(a_);
    ASSERT_FALSE(HasFatalFailure());
    makeStandby(a_, b_);
    ASSERT_FALSE(HasFatalFailure());
    {
        // the category the clerk saves under, while the standby still confirms
        pgtest::Session s(connectNode(a_, Database));
        s.exec("INSERT INTO op_category (descriptions, officeid) VALUES ('Fees', 1)");
    }
    ASSERT_EQ(cluster({QStringLiteral("stop"), b_.dir}).code, 0);

    struct Module {
        Module() { DataCon = new TDataCon; }
        ~Module() {
            delete DataCon;
            DataCon = nullptr;
        }
    } module;
    DataCon->connectStep(writeIni());
    const AccountLogin::Result in = AccountLogin::logIn(
        *DataCon, QStringLiteral("failover0@test.local"), accountPassword_, std::nullopt);
    ASSERT_EQ(in.verdict, AccountLogin::Verdict::In);
    const QString userid = in.userid;
    ChangeAccount::set(userid);
    DataCon->UniConnection1().setCommitWaitMs(1000);
    DataCon->Collections_office->setParam(QStringLiteral("value"), QStringLiteral("1"));
    DataCon->Collections_office->open();
    ASSERT_EQ(DataCon->Collections_office->recordCount(), 0);

    NotifierCapture shown;
    // as the program is put together: the error report reads the open lists again
    SetAfterUnknownCommit([] { DataCon->reloadOpenDatasets(); });
    struct Unset {
        ~Unset() { SetAfterUnknownCommit({}); }
    } unset;
    try {
        CollectionStore::saveDaily(*DataCon, QStringLiteral("1"), QStringLiteral("Fees"),
                                   QStringLiteral("2025-05-02"), QStringLiteral("12.00"), userid);
        ADD_FAILURE() << "a commit without the standby was reported saved";
    } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::CommitUnknown);
        ApplicationErrorReport(e);
    }
    ASSERT_EQ(shown.messages().size(), 1u);
    EXPECT_EQ(shown.messages()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(shown.messages()[0].text, QString::fromUtf8(PgSession::CommitUnconfirmedText));
    EXPECT_TRUE(
        shown.messages()[0].text.contains(QStringLiteral("may not have been saved; please check")));
    // the list shows what the primary holds: the save, on this one server
    ASSERT_EQ(DataCon->Collections_office->recordCount(), 1);
    EXPECT_EQ(DataCon->Collections_office->fieldAsString(QStringLiteral("MAY")), "12.00");
}

} // namespace
