// Times each screen action through the program's own data module and collection store, against
// a database filled by bench/generate.sql, and counts the round trips each one makes.
//
//   bench_screens [--iterations N]        prints one line per action: median and p95 wall
//                                         time, mean server time and its planning part (from
//                                         pg_stat_statements, when the database has it), round
//                                         trips
//   bench_screens --pgbench DIR           writes DIR/<action>.sql, pgbench scripts holding the
//                                         statements each action sends (office as :office)
//   --offices N                           turn over at most N offices (24), spread over all
//   --actions NAME,...                    time only these actions
//   --superuser                           every session logs in as postgres (no row-level
//                                         security; the saves are refused: no account)
//   --bypassrls                           as the accounts, whose roles get BYPASSRLS for the run
//
// By default every office's actions run in a session of that office's account
// (officeN@bench.local, made by bench/prepare-db), logged in as the program does: the sign-in
// role first, then the account's own role. Office 5's status and its "Monthly" saves for other
// offices run as office 5's account, the monthly report (office 4's income) as office 4's.
//
// Connection: VESTREL_BENCH_PGHOST, VESTREL_BENCH_PGPORT (5432), VESTREL_BENCH_PGPASSWORD (of
// postgres and the sign-in role), VESTREL_BENCH_ACCOUNT_PASSWORD (of the accounts),
// VESTREL_BENCH_PGDATABASE (vestrel_bench).

#include "data/AccountLogin.h"
#include "data/ChangeAccount.h"
#include "data/DataConn.h"
#include "encoding/CollectionStore.h"
#include "encoding/StatusStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

QString env(const char* name, const char* fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

struct Data {
    QStringList offices;                   // the ones turned over
    QMap<QString, QStringList> categories; // per office
    QString lastMonth;                     // yyyy-mm-01 of the last full month
    QString year;                          // the server's year
};

// Read as postgres, whatever the sessions of the actions log in as.
Data loadData(PgSession& admin, int maxOffices) {
    Data d;
    PgResult r = admin.exec(QStringLiteral(
        "SELECT officeid::text FROM offices WHERE officeid <> 5 ORDER BY offices.officeid"));
    QStringList all;
    for (int i = 0; i < r.rowCount(); ++i)
        all << r.text(i, 0);
    // spread over the whole range: the first offices, the public market's and the last ones
    // (which gave "Monthly" amounts in their first year) all come in turn
    const int n = std::min(int(all.size()), std::max(maxOffices, 1));
    for (int k = 0; k < n; ++k)
        d.offices << all[int(qint64(k) * all.size() / n)];
    r = admin.exec(
        QStringLiteral("SELECT officeid::text, descriptions FROM op_category "
                       "WHERE officeid <> 5 ORDER BY op_category.officeid, op_categoryid"));
    for (int i = 0; i < r.rowCount(); ++i)
        d.categories[r.text(i, 0)] << r.text(i, 1);
    r = admin.exec(
        QStringLiteral("SELECT (date_trunc('month', max(dates)) - interval '1 month')::date::text, "
                       "EXTRACT(year FROM now())::integer::text FROM op_collection"));
    d.lastMonth = r.text(0, 0);
    d.year = r.text(0, 1);
    if (d.offices.isEmpty() || d.lastMonth.isEmpty()) {
        std::fprintf(stderr, "bench_screens: the database holds no collections; run "
                             "bench/prepare-db first\n");
        std::exit(2);
    }
    return d;
}

enum class Mode { Accounts, Superuser, BypassRls };

// One office's data module, logged in.
struct Session {
    std::unique_ptr<TDataCon> con;
    QString userid; // the account's, for the rows it writes
};

QString loginOf(const QString& office) {
    return QStringLiteral("office%1@bench.local").arg(office);
}

// As the program logs in: the sign-in role's session, the account's role from its log-in name,
// the account's own session (checked by the server), its row and the one-session rule, then the
// account's session becomes the data module's connection.
Session logIn(const ConnectionSettings& signin, const QString& office, const QString& password,
              Mode mode) {
    Session s{std::make_unique<TDataCon>(), QStringLiteral("1")};
    s.con->UniConnection1().open(signin);
    if (mode == Mode::Superuser)
        return s;
    const AccountLogin::Result in = AccountLogin::logIn(*s.con, loginOf(office), password, 60);
    if (in.verdict == AccountLogin::Verdict::NoAccount || in.officeid != office)
        throw std::runtime_error("no account of office " + office.toStdString());
    if (in.verdict != AccountLogin::Verdict::In)
        throw std::runtime_error(loginOf(office).toStdString() + " is logged in elsewhere");
    const PgResult bypass = s.con->UniConnection1().exec(
        QStringLiteral("SELECT r.rolbypassrls::text, session_user::text FROM pg_roles r "
                       "WHERE r.rolname = session_user"));
    if ((bypass.text(0, 0) == QLatin1String("true")) != (mode == Mode::BypassRls))
        throw std::runtime_error("the role of " + loginOf(office).toStdString() +
                                 (mode == Mode::BypassRls
                                      ? " lacks BYPASSRLS"
                                      : " has BYPASSRLS (a --bypassrls run that did not end?): "
                                        "ALTER ROLE " +
                                            bypass.text(0, 1).toStdString() + " NOBYPASSRLS"));
    s.userid = in.userid;
    return s;
}

// --bypassrls: the accounts' roles bypass row-level security from before their log-in to the end
// of the run.
class BypassRls {
public:
    BypassRls(PgSession& admin, QStringList roles) : admin_(admin), roles_(std::move(roles)) {
        set(true);
    }
    ~BypassRls() {
        try {
            set(false);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_screens: could not take BYPASSRLS back: %s\n", e.what());
        }
    }
    BypassRls(const BypassRls&) = delete;
    BypassRls& operator=(const BypassRls&) = delete;

private:
    void set(bool on) {
        for (const QString& r : roles_) {
            const QString sql =
                admin_
                    .exec(QStringLiteral("SELECT format('ALTER ROLE %I %s', "
                                         ":role::text, :what::text)"),
                          {{QStringLiteral("role"), r},
                           {QStringLiteral("what"),
                            on ? QStringLiteral("BYPASSRLS") : QStringLiteral("NOBYPASSRLS")}})
                    .text(0, 0);
            admin_.exec(sql);
        }
    }
    PgSession& admin_;
    QStringList roles_;
};

// One screen action; i turns over the offices and days from one run to the next. It runs in the
// session of the office that `as` names (the account of that office).
struct Action {
    const char* name;
    const char* what;
    std::function<QString(size_t i)> as;
    std::function<void(size_t i)> run;
};

std::vector<Action> actions(const Data& d, const std::function<QString(const QString&)>& userOf) {
    const auto office = [&d](size_t i) { return d.offices[int(i % size_t(d.offices.size()))]; };
    const auto central = [](size_t) { return QStringLiteral("5"); };
    const auto market = [](size_t) { return QStringLiteral("4"); };
    const auto day = [&d](size_t i) {
        return QDate::fromString(d.lastMonth, QStringLiteral("yyyy-MM-dd"))
            .addDays(qint64(i % 28))
            .toString(QStringLiteral("yyyy-MM-dd"));
    };
    const auto category = [&d, office](size_t i) {
        const QStringList& c = d.categories[office(i)];
        return c.isEmpty() ? QStringLiteral("Fee 01") : c[int(i / 7 % size_t(c.size()))];
    };
    const auto monthlySave = [=, &d](size_t i, const QString& user) {
        DataCon->Collections_office->setParam(QStringLiteral("value"), office(i));
        CollectionStore::saveMonthly(*DataCon, office(i), d.lastMonth,
                                     QString::number(5000 + i % 900) + QStringLiteral(".00"), user);
        DataCon->Collections_office->refresh();
    };
    return {
        {"daily_go", "day grid of an office (Add_opList)", office,
         [=](size_t i) {
             DataCon->Add_opList->setParam(QStringLiteral("office"), office(i));
             DataCon->Add_opList->setParam(QStringLiteral("dates"), day(i));
             DataCon->Add_opList->open();
         }},
        {"year_table", "collections year table (Collections_office)", office,
         [=](size_t i) {
             DataCon->Collections_office->setParam(QStringLiteral("value"), office(i));
             DataCon->Collections_office->open();
         }},
        {"month_list", "\"Monthly\" month list (monthsWithoutDailyRows)", office,
         [=, &d](size_t i) {
             CollectionStore::monthsWithoutDailyRows(*DataCon, office(i), d.year);
         }},
        {"daily_save", "daily save + roll-up + year table and day grid refresh", office,
         [=](size_t i) {
             DataCon->Collections_office->setParam(QStringLiteral("value"), office(i));
             DataCon->Add_opList->setParam(QStringLiteral("office"), office(i));
             DataCon->Add_opList->setParam(QStringLiteral("dates"), day(i));
             CollectionStore::saveDaily(*DataCon, office(i), category(i), day(i),
                                        QString::number(100 + i % 900) + QStringLiteral(".50"),
                                        userOf(office(i)));
             SqlQuery::openTogether({DataCon->Collections_office, DataCon->Add_opList});
         }},
        {"monthly_save", "an office's own monthly save + roll-up + year table refresh", office,
         [=](size_t i) { monthlySave(i, userOf(office(i))); }},
        {"monthly_save5", "office 5's monthly save for an office + roll-up + year table refresh",
         central, [=](size_t i) { monthlySave(i, userOf(QStringLiteral("5"))); }},
        {"expense_year", "expense year table (Exp_tranlist)", office,
         [=, &d](size_t i) {
             DataCon->Exp_tranlist->setParam(QStringLiteral("office"), office(i));
             DataCon->Exp_tranlist->setParam(QStringLiteral("year"), d.year);
             DataCon->Exp_tranlist->open();
         }},
        {"office_status", "office 5's status of every office's months (yearStatus)", central,
         [=, &d](size_t) { StatusStore::yearStatus(*DataCon, d.year.toInt()); }},
        {"year_chart", "an office's year chart figures (officeYearFigures)", office,
         [=, &d](size_t i) {
             StatusStore::officeYearFigures(*DataCon, office(i), d.year.toInt(),
                                            StatusStore::CollectionsFrom::Entries);
         }},
        {"report_month", "office 4's monthly report dataset (Zuvezizu_Monthly)", market,
         [=](size_t i) {
             DataCon->Zuvezizu_Monthly->setParam(QStringLiteral("value"), day(i));
             DataCon->Zuvezizu_Monthly->open();
         }},
    };
}

struct Sent {
    QByteArray text;
    std::vector<QByteArray> values;
    bool sameRoundTrip = false;
};

// The statements an action sends, as a pgbench script: the office becomes :office, every other
// parameter keeps the value it had.
QByteArray pgbenchScript(const std::vector<Sent>& sent, const QByteArray& officeValue) {
    QByteArray out;
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto& [text, values, sameRoundTrip] = sent[i];
        const bool pipelineStarts =
            !sameRoundTrip && i + 1 < sent.size() && sent[i + 1].sameRoundTrip;
        if (pipelineStarts)
            out += "\\startpipeline\n";
        QByteArray sql = text;
        for (int n = int(values.size()); n >= 1; --n) {
            QByteArray v = values[size_t(n - 1)];
            const QByteArray literal = v == officeValue
                                           ? QByteArray(":office")
                                           : "'" + QByteArray(v).replace("'", "''") + "'";
            sql.replace("$" + QByteArray::number(n), literal);
        }
        out += sql.simplified() + ";\n";
        // statements sent together run as one pipeline of the script
        if (sameRoundTrip && (i + 1 == sent.size() || !sent[i + 1].sameRoundTrip))
            out += "\\endpipeline\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int iterations = 300;
    int maxOffices = 24;
    Mode mode = Mode::Accounts;
    QString pgbenchDir;
    QStringList only;
    for (int i = 1; i < args.size(); ++i) {
        const bool value = i + 1 < args.size();
        if (args[i] == QLatin1String("--iterations") && value)
            iterations = args[++i].toInt();
        else if (args[i] == QLatin1String("--offices") && value)
            maxOffices = args[++i].toInt();
        else if (args[i] == QLatin1String("--pgbench") && value)
            pgbenchDir = args[++i];
        else if (args[i] == QLatin1String("--actions") && value)
            only = args[++i].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--superuser"))
            mode = Mode::Superuser;
        else if (args[i] == QLatin1String("--bypassrls"))
            mode = Mode::BypassRls;
        else {
            std::fprintf(stderr, "usage: bench_screens [--iterations N] [--offices N] "
                                 "[--actions NAME,...] [--superuser | --bypassrls] "
                                 "[--pgbench DIR]\n");
            return 2;
        }
    }
    if (iterations < 1)
        iterations = 1;

    ConnectionSettings settings;
    settings.host = env("VESTREL_BENCH_PGHOST", "");
    settings.port = env("VESTREL_BENCH_PGPORT", "5432");
    settings.database = env("VESTREL_BENCH_PGDATABASE", "vestrel_bench");
    settings.password = env("VESTREL_BENCH_PGPASSWORD", "");
    const QString accountPassword = env("VESTREL_BENCH_ACCOUNT_PASSWORD", "");
    if (mode != Mode::Superuser && accountPassword.isEmpty()) {
        std::fprintf(stderr, "bench_screens: VESTREL_BENCH_ACCOUNT_PASSWORD is not set (bench/"
                             "prepare-db prints it); --superuser runs as postgres\n");
        return 2;
    }

    PgSession admin;
    std::unique_ptr<BypassRls> bypass; // taken back after the sessions end, before admin's
    Data data;
    std::map<QString, Session> sessions; // by office
    try {
        admin.open(settings);
        data = loadData(admin, maxOffices);
        QStringList offices = data.offices;
        for (const char* o : {"4", "5"})
            if (!offices.contains(QLatin1String(o)))
                offices << QString::fromLatin1(o);
        ConnectionSettings signin = settings;
        if (mode != Mode::Superuser)
            signin.user =
                admin.exec(QStringLiteral("SELECT vestrel_role_prefix() || '_signin'")).text(0, 0);
        if (mode == Mode::BypassRls) {
            QStringList roles;
            for (const QString& o : offices)
                roles << admin
                             .exec(QStringLiteral("SELECT vestrel_login_role(:login)"),
                                   {{QStringLiteral("login"), loginOf(o)}})
                             .text(0, 0);
            bypass = std::make_unique<BypassRls>(admin, roles);
        }
        for (const QString& o : offices)
            sessions.emplace(o, logIn(signin, o, accountPassword, mode));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_screens: cannot log in: %s\n", e.what());
        return 2;
    }
    const auto userOf = [&sessions](const QString& office) { return sessions.at(office).userid; };
    const auto use = [&sessions](const QString& office) {
        DataCon = sessions.at(office).con.get();
    };

    long long roundTrips = 0;
    std::vector<Sent> sent;
    for (auto& [office, s] : sessions)
        s.con->UniConnection1().setStatementObserver(
            [&](const QByteArray& text, const std::vector<std::optional<QByteArray>>& values,
                bool sameRoundTrip) {
                if (!sameRoundTrip)
                    ++roundTrips;
                std::vector<QByteArray> v;
                for (const auto& x : values)
                    v.push_back(x.value_or(QByteArray()));
                sent.push_back({text, std::move(v), sameRoundTrip});
            });

    // An action the server refuses in this mode (a save as postgres, who is no account) is
    // reported and left out.
    const auto refused = [](const Action& a, const std::exception& e) {
        std::fprintf(stderr, "bench_screens: %s refused: %s\n", a.name,
                     QString::fromUtf8(e.what()).simplified().toUtf8().constData());
    };

    int status = 0;
    if (!pgbenchDir.isEmpty()) {
        QDir().mkpath(pgbenchDir);
        for (const Action& a : actions(data, userOf)) {
            sent.clear();
            try {
                use(a.as(1));
                a.run(1); // an office other than the first, so its number is told apart
            } catch (const std::exception& e) {
                refused(a, e);
                continue;
            }
            QFile f(QDir(pgbenchDir).filePath(QString::fromLatin1(a.name) + ".sql"));
            if (!f.open(QIODevice::WriteOnly)) {
                status = 1;
                break;
            }
            f.write(pgbenchScript(sent, data.offices[1 % data.offices.size()].toUtf8()));
        }
    } else {
        std::printf("as %s, %lld offices in turn\n",
                    mode == Mode::Superuser   ? "postgres"
                    : mode == Mode::BypassRls ? "each office's account, with BYPASSRLS"
                                              : "each office's account",
                    static_cast<long long>(data.offices.size()));
        // The server's own time of the statements, planning included (not the wait for the
        // disk at COMMIT), when the database has pg_stat_statements (bench/prepare-db adds it):
        // the mean of the timed runs.
        const QString stats =
            admin
                .exec(
                    QStringLiteral("SELECT e.extnamespace::regnamespace::text FROM pg_extension e "
                                   "WHERE e.extname = 'pg_stat_statements' AND current_setting("
                                   "'shared_preload_libraries') LIKE '%pg_stat_statements%'"))
                .text(0, 0);
        std::printf("%-14s %10s %10s %10s %10s %12s  %s\n", "action", "median ms", "p95 ms",
                    "server ms", "planning", "round trips", "screen");
        for (const Action& a : actions(data, userOf)) {
            if (!only.isEmpty() && !only.contains(QLatin1String(a.name)))
                continue;
            try {
                // warm-up: every session's first run of the action included
                for (size_t i = 0; i < std::max<size_t>(20, 2 * size_t(data.offices.size())); ++i) {
                    use(a.as(i));
                    a.run(i);
                }
            } catch (const std::exception& e) {
                refused(a, e);
                std::printf("%-14s %10s %10s %10s %10s %12s  %s\n", a.name, "refused", "", "", "",
                            "", a.what);
                continue;
            }
            sent.clear();
            if (!stats.isEmpty())
                admin.exec(QStringLiteral("SELECT %1.pg_stat_statements_reset()").arg(stats));
            std::vector<double> ms;
            roundTrips = 0;
            for (size_t i = 0; i < size_t(iterations); ++i) {
                use(a.as(i));
                const auto t0 = std::chrono::steady_clock::now();
                a.run(i);
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
                sent.clear();
            }
            std::sort(ms.begin(), ms.end());
            // mean server time per run, and the part of it spent planning
            QString server;
            QString planning;
            if (!stats.isEmpty()) {
                const PgResult t = admin.exec(
                    QStringLiteral("SELECT sum(total_plan_time + total_exec_time) / :n, "
                                   "sum(total_plan_time) / :n "
                                   "FROM %1.pg_stat_statements WHERE dbid = (SELECT oid FROM "
                                   "pg_database WHERE datname = current_database()) AND "
                                   "query NOT LIKE '%pg\\_stat\\_statements%'")
                        .arg(stats),
                    {{QStringLiteral("n"), iterations}});
                server = QString::number(t.text(0, 0).toDouble(), 'f', 3);
                planning = QString::number(t.text(0, 1).toDouble(), 'f', 3);
            }
            std::printf("%-14s %10.3f %10.3f %10s %10s %12.1f  %s\n", a.name, ms[ms.size() / 2],
                        ms[ms.size() * 95 / 100], qPrintable(server), qPrintable(planning),
                        double(roundTrips) / iterations, a.what);
        }
    }
    DataCon = nullptr;
    sessions.clear();
    bypass.reset();
    return status;
}
