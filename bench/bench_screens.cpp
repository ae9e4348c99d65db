// Times each screen action through the program's own data module and collection store, against
// a database filled by bench/generate.sql, and counts the round trips each one makes.
//
//   bench_screens [--iterations N]        prints one line per action: median, p95, round trips
//   bench_screens --pgbench DIR           writes DIR/<action>.sql, pgbench scripts holding the
//                                         statements each action sends (office as :office)
//
// Connection: VESTREL_BENCH_PGHOST, VESTREL_BENCH_PGPORT (5432), VESTREL_BENCH_PGPASSWORD,
// VESTREL_BENCH_PGDATABASE (vestrel_bench), user postgres.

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
#include <string>
#include <vector>

namespace {

QString env(const char* name, const char* fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

struct Data {
    QStringList offices;
    QMap<QString, QStringList> categories; // per office
    QString lastMonth;                     // yyyy-mm-01 of the last full month
    QString year;                          // the server's year
};

Data loadData() {
    Data d;
    SqlQuery* q = DataCon->TempQuery;
    q->exec(
        QStringLiteral("SELECT officeid::text AS o FROM offices WHERE officeid <> 5 ORDER BY 1"));
    for (q->first(); !q->eof(); q->next())
        d.offices << q->fieldAsString(QStringLiteral("o"));
    q->exec(QStringLiteral("SELECT officeid::text AS o, descriptions AS c FROM op_category "
                           "WHERE officeid <> 5 ORDER BY officeid, op_categoryid"));
    for (q->first(); !q->eof(); q->next())
        d.categories[q->fieldAsString(QStringLiteral("o"))]
            << q->fieldAsString(QStringLiteral("c"));
    q->exec(
        QStringLiteral("SELECT (date_trunc('month', max(dates)) - interval '1 month')::date::text "
                       "AS m, EXTRACT(year FROM now())::integer::text AS y FROM op_collection"));
    d.lastMonth = q->fieldAsString(QStringLiteral("m"));
    d.year = q->fieldAsString(QStringLiteral("y"));
    if (d.offices.isEmpty() || d.lastMonth.isEmpty()) {
        std::fprintf(stderr, "bench_screens: the database holds no collections; run "
                             "bench/prepare-db first\n");
        std::exit(2);
    }
    return d;
}

// One screen action; i turns over the offices and days from one run to the next.
struct Action {
    const char* name;
    const char* what;
    std::function<void(size_t i)> run;
};

std::vector<Action> actions(const Data& d) {
    const auto office = [&d](size_t i) { return d.offices[int(i % size_t(d.offices.size()))]; };
    const auto day = [&d](size_t i) {
        return QDate::fromString(d.lastMonth, QStringLiteral("yyyy-MM-dd"))
            .addDays(qint64(i % 28))
            .toString(QStringLiteral("yyyy-MM-dd"));
    };
    const auto category = [&d, office](size_t i) {
        const QStringList& c = d.categories[office(i)];
        return c.isEmpty() ? QStringLiteral("Fee 01") : c[int(i / 7 % size_t(c.size()))];
    };
    const QString user = QStringLiteral("1");
    return {
        {"daily_go", "day grid of an office (Add_opList)",
         [=](size_t i) {
             DataCon->Add_opList->setParam(QStringLiteral("office"), office(i));
             DataCon->Add_opList->setParam(QStringLiteral("dates"), day(i));
             DataCon->Add_opList->open();
         }},
        {"year_table", "collections year table (Collections_office)",
         [=](size_t i) {
             DataCon->Collections_office->setParam(QStringLiteral("value"), office(i));
             DataCon->Collections_office->open();
         }},
        {"month_list", "\"Monthly\" month list (monthsWithoutDailyRows)",
         [=, &d](size_t i) { CollectionStore::monthsWithoutDailyRows(office(i), d.year); }},
        {"daily_save", "daily save + roll-up + year table and day grid refresh",
         [=](size_t i) {
             DataCon->Collections_office->setParam(QStringLiteral("value"), office(i));
             DataCon->Add_opList->setParam(QStringLiteral("office"), office(i));
             DataCon->Add_opList->setParam(QStringLiteral("dates"), day(i));
             CollectionStore::saveDaily(office(i), category(i), day(i),
                                        QString::number(100 + i % 900) + QStringLiteral(".50"),
                                        user);
             SqlQuery::openTogether({DataCon->Collections_office, DataCon->Add_opList});
         }},
        {"monthly_save", "monthly save + roll-up + year table refresh",
         [=, &d](size_t i) {
             DataCon->Collections_office->setParam(QStringLiteral("value"), office(i));
             CollectionStore::saveMonthly(office(i), d.lastMonth,
                                          QString::number(5000 + i % 900) + QStringLiteral(".00"),
                                          user);
             DataCon->Collections_office->refresh();
         }},
        {"expense_year", "expense year table (Exp_tranlist)",
         [=](size_t i) {
             DataCon->Exp_tranlist->setParam(QStringLiteral("office"), office(i));
             DataCon->Exp_tranlist->open();
         }},
        {"office_status", "office 5's status of every office's months (yearStatus)",
         [=, &d](size_t) { StatusStore::yearStatus(d.year.toInt()); }},
        {"year_chart", "an office's year chart figures (officeYearFigures)",
         [=, &d](size_t i) {
             StatusStore::officeYearFigures(office(i), d.year.toInt(),
                                            StatusStore::CollectionsFrom::Entries);
         }},
        {"report_month", "monthly report dataset (Zuvezizu_Monthly)",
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
    QString pgbenchDir;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--iterations"))
            iterations = args[i + 1].toInt();
        if (args[i] == QLatin1String("--pgbench"))
            pgbenchDir = args[i + 1];
    }

    DataCon = new TDataCon;
    ConnectionSettings settings;
    settings.host = env("VESTREL_BENCH_PGHOST", "");
    settings.port = env("VESTREL_BENCH_PGPORT", "5432").toInt();
    settings.database = env("VESTREL_BENCH_PGDATABASE", "vestrel_bench");
    settings.password = env("VESTREL_BENCH_PGPASSWORD", "");
    try {
        DataCon->UniConnection1().open(settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_screens: cannot connect: %s\n", e.what());
        return 2;
    }
    const Data data = loadData();

    long long roundTrips = 0;
    std::vector<Sent> sent;
    DataCon->UniConnection1().setStatementObserver(
        [&](const QByteArray& text, const std::vector<std::optional<QByteArray>>& values,
            bool sameRoundTrip) {
            if (!sameRoundTrip)
                ++roundTrips;
            std::vector<QByteArray> v;
            for (const auto& x : values)
                v.push_back(x.value_or(QByteArray()));
            sent.push_back({text, std::move(v), sameRoundTrip});
        });

    if (!pgbenchDir.isEmpty()) {
        QDir().mkpath(pgbenchDir);
        for (const Action& a : actions(data)) {
            sent.clear();
            a.run(1); // an office other than the first, so its number is told apart
            QFile f(QDir(pgbenchDir).filePath(QString::fromLatin1(a.name) + ".sql"));
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            f.write(pgbenchScript(sent, data.offices[1].toUtf8()));
        }
        return 0;
    }

    std::printf("%-14s %10s %10s %12s  %s\n", "action", "median ms", "p95 ms", "round trips",
                "screen");
    for (const Action& a : actions(data)) {
        for (size_t i = 0; i < 20; ++i) // warm-up
            a.run(i);
        std::vector<double> ms;
        roundTrips = 0;
        for (size_t i = 0; i < size_t(iterations); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            a.run(i);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
            sent.clear();
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-14s %10.3f %10.3f %12.1f  %s\n", a.name, ms[ms.size() / 2],
                    ms[ms.size() * 95 / 100], double(roundTrips) / iterations, a.what);
    }
    delete DataCon;
    return 0;
}
