// vestrel-admin: the administrator's tool for a Vestrel Desk database: its schema version, the
// upgrade to this program's schema (after a backup), backups and restores. Run as a superuser or
// as the role that owns the database.

#include "schema/SchemaUpgrade.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

struct Target {
    QString host;
    QString port = QStringLiteral("5432");
    QString database;
    QString user;
    // asked for at the terminal when the server wants one and libpq found none
    QString password;
};

int fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "vestrel-admin: %s\n", qPrintable(message));
    return code;
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString askPassword(const QString& user) {
    if (!isatty(STDIN_FILENO))
        return {};
    std::fprintf(stderr, "Password for %s: ", qPrintable(user));
    std::fflush(stderr);
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar())
        line.push_back(char(ch));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
    return QString::fromStdString(line);
}

// Connects with libpq's usual sources for what is not given (PGPASSWORD, ~/.pgpass, PGUSER).
Conn connectTo(Target& t, const QString& database, QString* error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QByteArray host = t.host.toUtf8(), port = t.port.toUtf8(), db = database.toUtf8(),
                         user = t.user.toUtf8(), password = t.password.toUtf8();
        std::vector<const char*> keys{"host", "port", "dbname", "application_name",
                                      "connect_timeout"};
        std::vector<const char*> values{host.constData(), port.constData(), db.constData(),
                                        "vestrel-admin", "15"};
        if (!t.user.isEmpty()) {
            keys.push_back("user");
            values.push_back(user.constData());
        }
        if (!t.password.isEmpty()) {
            keys.push_back("password");
            values.push_back(password.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        Conn c(PQconnectdbParams(keys.data(), values.data(), 0));
        if (PQstatus(c.get()) == CONNECTION_OK)
            return c;
        if (attempt == 0 && t.password.isEmpty() && PQconnectionNeedsPassword(c.get())) {
            if (t.user.isEmpty())
                t.user = QString::fromUtf8(PQuser(c.get()));
            t.password = askPassword(t.user);
            if (!t.password.isEmpty())
                continue;
        }
        *error = QString::fromUtf8(PQerrorMessage(c.get())).trimmed();
        return nullptr;
    }
    return nullptr;
}

// pg_dump and pg_restore reach the server as this tool does.
QProcessEnvironment childEnvironment(const Target& t) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), t.host);
    env.insert(QStringLiteral("PGPORT"), t.port);
    if (!t.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), t.user);
    if (!t.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), t.password);
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("vestrel-admin"));
    return env;
}

bool runTool(const QString& program, const QStringList& args, const Target& t, QString* error) {
    QProcess p;
    p.setProcessEnvironment(childEnvironment(t));
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted()) {
        *error = QStringLiteral("%1 could not be started (is postgresql-client installed?)")
                     .arg(program);
        return false;
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2")
                     .arg(program, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

QString versionText(int v) {
    return v < 0 ? QStringLiteral("none") : QString::number(v);
}

QString migrationLabel(const schema::Migration& m) {
    return QStringLiteral("%1_%2").arg(m.number, 4, 10, QLatin1Char('0')).arg(m.name);
}

QString describe(const schema::State& s) {
    switch (s.shape) {
    case schema::Shape::Empty:
        return QStringLiteral("empty (no tables): upgrade installs the schema");
    case schema::Shape::Foreign:
        return QStringLiteral("not a Vestrel Desk database (it has tables but no \"offices\")");
    case schema::Shape::Unversioned:
        return QStringLiteral("schema version %1, not yet recorded (recognised as %2)")
            .arg(s.version)
            .arg(s.recognisedAs);
    case schema::Shape::Versioned:
        break;
    }
    return QStringLiteral("schema version %1").arg(versionText(s.version));
}

// Writes a backup of the whole database next to the others, under a name that says which
// database, when and at which version. A failed dump leaves no file behind.
bool backup(const Target& t, const QString& dir, int version, QString* file, QString* error) {
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("the backup folder %1 cannot be made").arg(dir);
        return false;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("%1-%2-v%3.backup").arg(t.database, stamp, versionText(version));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    *file = QDir(dir).absoluteFilePath(name);
    const QString partial = *file + QStringLiteral(".partial");
    if (!runTool(QStringLiteral("pg_dump"),
                 {QStringLiteral("-Fc"), QStringLiteral("--file=") + partial,
                  QStringLiteral("--dbname=") + t.database},
                 t, error)) {
        QFile::remove(partial);
        return false;
    }
    if (!QFile::rename(partial, *file)) {
        QFile::remove(partial);
        *error = QStringLiteral("the backup could not be written as %1").arg(*file);
        return false;
    }
    return true;
}

int status(Target& t) {
    QString error;
    Conn c = connectTo(t, t.database, &error);
    if (!c)
        return fail(error);
    try {
        const schema::State s = schema::inspect(c.get());
        say(QStringLiteral("Database %1 on %2: %3.").arg(t.database, t.host, describe(s)));
        if (s.shape == schema::Shape::Versioned) {
            PGresult* r = PQexec(c.get(), "SELECT version, name, to_char(applied_at, "
                                          "'YYYY-MM-DD HH24:MI'), applied_by, program_version "
                                          "FROM schema_version ORDER BY version");
            if (PQresultStatus(r) == PGRES_TUPLES_OK)
                for (int i = 0; i < PQntuples(r); ++i)
                    say(QStringLiteral("  %1 %2, applied %3 by %4 (program %5)")
                            .arg(QString::fromUtf8(PQgetvalue(r, i, 0)).rightJustified(4, '0'),
                                 QString::fromUtf8(PQgetvalue(r, i, 1)),
                                 QString::fromUtf8(PQgetvalue(r, i, 2)),
                                 QString::fromUtf8(PQgetvalue(r, i, 3)),
                                 QString::fromUtf8(PQgetvalue(r, i, 4))));
            PQclear(r);
        }
        say(QStringLiteral("This program's schema version: %1.")
                .arg(schema::programSchemaVersion()));
        if (s.shape == schema::Shape::Foreign)
            return 1;
        const auto pending = schema::pendingMigrations(s, schema::bundledMigrations());
        if (pending.empty()) {
            say(QStringLiteral("Pending migrations: none."));
        } else {
            say(QStringLiteral("Pending migrations:"));
            for (const auto& m : pending)
                say(QStringLiteral("  ") + migrationLabel(m));
        }
    } catch (const schema::UpgradeError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}

int upgradeDatabase(Target& t, const QString& backupDir, bool noBackup) {
    QString error;
    Conn c = connectTo(t, t.database, &error);
    if (!c)
        return fail(error);
    try {
        const schema::State s = schema::inspect(c.get());
        say(QStringLiteral("Database %1 on %2: %3.").arg(t.database, t.host, describe(s)));
        const auto pending = schema::pendingMigrations(s, schema::bundledMigrations());
        if (pending.empty() && s.shape == schema::Shape::Versioned) {
            say(QStringLiteral("Nothing to do: the database is at schema version %1.")
                    .arg(s.version));
            return 0;
        }
        if (noBackup) {
            say(QStringLiteral("No backup taken (--no-backup)."));
        } else if (s.shape == schema::Shape::Empty) {
            say(QStringLiteral("The database is empty: no backup is needed."));
        } else if (pending.empty()) {
            say(QStringLiteral("Only its version is recorded: no backup is needed."));
        } else {
            QString file;
            say(QStringLiteral("Backing up the database..."));
            if (!backup(t, backupDir, s.version, &file, &error))
                return fail(
                    QStringLiteral("The backup failed, so nothing was changed: %1").arg(error));
            say(QStringLiteral("Backup written: %1").arg(file));
        }

        schema::UpgradeHooks hooks;
        hooks.waitingForLock = [] {
            say(QStringLiteral("Another upgrade of this database is running; waiting for it..."));
        };
        hooks.starting = [](const schema::Migration& m) {
            say(QStringLiteral("Applying %1...").arg(migrationLabel(m)));
        };
        hooks.notice = [](const QString& text) { say(QStringLiteral("  ") + text); };
        hooks.applied = [](const schema::Migration& m) {
            say(QStringLiteral("  %1 applied.").arg(migrationLabel(m)));
        };
        schema::upgrade(c.get(), QStringLiteral(VESTREL_VERSION), hooks);
        const schema::State now = schema::inspect(c.get());
        say(QStringLiteral("The database is at schema version %1.").arg(versionText(now.version)));
        say(QStringLiteral("Run db/roles.sql again as a superuser so that the program's roles "
                           "have their rights on every new table."));
    } catch (const schema::UpgradeError& e) {
        say(QStringLiteral("Stopped."));
        return fail(QString::fromUtf8(e.what()) +
                    QStringLiteral("\nThe database is at the version before that migration; "
                                   "run upgrade again once the cause is mended."));
    }
    return 0;
}

int backupOnly(Target& t, const QString& backupDir) {
    QString error;
    Conn c = connectTo(t, t.database, &error);
    if (!c)
        return fail(error);
    int version = -1;
    try {
        version = schema::inspect(c.get()).version;
    } catch (const schema::UpgradeError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    QString file;
    if (!backup(t, backupDir, version, &file, &error))
        return fail(error);
    say(QStringLiteral("Backup written: %1").arg(file));
    return 0;
}

QString quotedIdentifier(PGconn* c, const QString& name) {
    const QByteArray raw = name.toUtf8();
    char* q = PQescapeIdentifier(c, raw.constData(), size_t(raw.size()));
    const QString out = QString::fromUtf8(q);
    PQfreemem(q);
    return out;
}

int restore(Target& t, const QString& file) {
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("no backup file %1").arg(file));
    QString error;
    Conn server = connectTo(t, QStringLiteral("postgres"), &error);
    if (!server)
        return fail(error);
    const QByteArray name = t.database.toUtf8();
    const char* params[] = {name.constData()};
    PGresult* r = PQexecParams(server.get(), "SELECT 1 FROM pg_database WHERE datname = $1", 1,
                               nullptr, params, nullptr, nullptr, 0);
    const bool exists = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    PQclear(r);
    bool created = false;
    if (exists) {
        Conn target = connectTo(t, t.database, &error);
        if (!target)
            return fail(error);
        PGresult* n =
            PQexec(target.get(), "SELECT count(*) FROM pg_class c JOIN pg_namespace s ON s.oid = "
                                 "c.relnamespace WHERE s.nspname NOT IN ('pg_catalog', "
                                 "'information_schema', 'pg_toast') AND c.relkind IN "
                                 "('r', 'p', 'v', 'm', 'f', 'S')");
        const bool empty =
            PQresultStatus(n) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(n, 0, 0)) == "0";
        PQclear(n);
        if (!empty)
            return fail(QStringLiteral("the database %1 is not empty: a backup is restored only "
                                       "into a new or empty database, never over one in use")
                            .arg(t.database));
    } else {
        const QString sql = QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                                .arg(quotedIdentifier(server.get(), t.database));
        PGresult* c = PQexec(server.get(), sql.toUtf8().constData());
        const bool ok = PQresultStatus(c) == PGRES_COMMAND_OK;
        const QString why = QString::fromUtf8(PQresultErrorMessage(c)).trimmed();
        PQclear(c);
        if (!ok)
            return fail(
                QStringLiteral("the database %1 could not be made: %2").arg(t.database, why));
        created = true;
        say(QStringLiteral("Made the database %1.").arg(t.database));
    }
    // The backup names vestrel_admin as the owner; on a server without the program's roles the
    // rows are restored under the restoring role, and db/roles.sql hands them over afterwards.
    PGresult* roles =
        PQexec(server.get(), "SELECT 1 FROM pg_roles WHERE rolname = 'vestrel_admin'");
    const bool haveRoles = PQresultStatus(roles) == PGRES_TUPLES_OK && PQntuples(roles) == 1;
    PQclear(roles);
    QStringList args{QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
                     QStringLiteral("--dbname=") + t.database};
    if (!haveRoles)
        args << QStringLiteral("--no-owner") << QStringLiteral("--no-privileges");
    args << file;
    say(QStringLiteral("Restoring %1 into %2...").arg(file, t.database));
    if (!runTool(QStringLiteral("pg_restore"), args, t, &error)) {
        if (created) {
            const QString drop =
                QStringLiteral("DROP DATABASE %1").arg(quotedIdentifier(server.get(), t.database));
            PQclear(PQexec(server.get(), drop.toUtf8().constData()));
        }
        return fail(QStringLiteral("the restore failed and nothing was kept: %1").arg(error));
    }
    Conn target = connectTo(t, t.database, &error);
    if (target) {
        try {
            say(QStringLiteral("Restored: %1.").arg(describe(schema::inspect(target.get()))));
        } catch (const schema::UpgradeError&) {
        }
    }
    if (!haveRoles)
        say(QStringLiteral("The program's roles do not exist on this server: run db/roles.sql "
                           "as a superuser before the workstations connect."));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // a backup holds every row, accounts included: only its owner may read it
    umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestrel-admin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VESTREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The administrator's tool for a Vestrel Desk database.\n"
        "  status            the database's schema version and the migrations still to apply\n"
        "  upgrade           backs the database up, then applies the pending migrations, each\n"
        "                    in its own transaction; an empty database gets the whole schema\n"
        "  backup            writes a backup (pg_dump custom format) of the database\n"
        "  restore FILE      restores a backup into a new or empty database, never over one\n"
        "                    that holds tables\n"
        "Run it as a superuser or as the role that owns the database. The password comes from\n"
        "PGPASSWORD or ~/.pgpass, or is asked for at the terminal.\n"
        "Backups are named DATABASE-YYYYMMDD-HHMMSS-vN.backup (N: the schema version).\n"
        "Exit codes: 0 done, 1 refused or failed (the reason on standard error), 2 wrong\n"
        "arguments.\n"
        "Example:\n"
        "  vestrel-admin upgrade --server db.example.org --database vestrel --backup-dir "
        "/var/backups/vestrel"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption serverOpt(
        QStringLiteral("server"),
        QStringLiteral("The database server: a name, an address or a Unix-socket folder."),
        QStringLiteral("HOST"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("The server's port."),
                                     QStringLiteral("N"), QStringLiteral("5432"));
    const QCommandLineOption databaseOpt(QStringLiteral("database"),
                                         QStringLiteral("The program's database."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption userOpt(
        QStringLiteral("user"), QStringLiteral("The role to log in as (default: PGUSER or yours)."),
        QStringLiteral("ROLE"));
    const QCommandLineOption backupDirOpt(QStringLiteral("backup-dir"),
                                          QStringLiteral("Where backups are written (default: "
                                                         "the current folder)."),
                                          QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption noBackupOpt(QStringLiteral("no-backup"),
                                         QStringLiteral("Upgrade without taking a backup first."));
    parser.addOptions({serverOpt, portOpt, databaseOpt, userOpt, backupDirOpt, noBackupOpt});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("status, upgrade, backup or restore FILE"));
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"), 2);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("say what to do: status, upgrade, backup or restore FILE "
                                   "(see --help)"),
                    2);
    const QString command = args.first();
    const int expected = command == QLatin1String("restore") ? 2 : 1;
    if (command != QLatin1String("status") && command != QLatin1String("upgrade") &&
        command != QLatin1String("backup") && command != QLatin1String("restore"))
        return fail(QStringLiteral("unknown command %1 (see --help)").arg(command), 2);
    if (args.size() != expected)
        return fail(expected == 2
                        ? QStringLiteral("restore wants the backup file (see --help)")
                        : QStringLiteral("unexpected argument %1 (see --help)").arg(args.value(1)),
                    2);
    if (!parser.isSet(serverOpt) || !parser.isSet(databaseOpt))
        return fail(QStringLiteral("--server and --database are required (see --help)"), 2);
    if (parser.isSet(noBackupOpt) && command != QLatin1String("upgrade"))
        return fail(QStringLiteral("--no-backup belongs to upgrade"), 2);
    bool portOk = false;
    const int port = parser.value(portOpt).toInt(&portOk);
    if (!portOk || port <= 0 || port > 65535)
        return fail(
            QStringLiteral("--port wants a port number, not \"%1\"").arg(parser.value(portOpt)), 2);

    Target t;
    t.host = parser.value(serverOpt);
    t.port = QString::number(port);
    t.database = parser.value(databaseOpt);
    t.user = parser.value(userOpt);

    if (command == QLatin1String("status"))
        return status(t);
    if (command == QLatin1String("upgrade"))
        return upgradeDatabase(t, parser.value(backupDirOpt), parser.isSet(noBackupOpt));
    if (command == QLatin1String("backup"))
        return backupOnly(t, parser.value(backupDirOpt));
    return restore(t, args.at(1));
}
