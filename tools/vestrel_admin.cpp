// vestrel-admin: the administrator's tool for a Vestrel Desk database: its schema version, the
// upgrade to this program's schema (after a backup), backups and restores, the workstations'
// sign-in role and the accounts the administrator makes. Run as a superuser.

#include "AdminSupport.h"
#include "Replication.h"
#include "SummaryCheck.h"
#include "schema/SchemaUpgrade.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace admin;

namespace {

// Any negative version prints as "none". A backup of an unversioned database is therefore named
// "...-vnone.backup".
QString versionText(int v) {
    return v < 0 ? QStringLiteral("none") : QString::number(v);
}

// Pads the number to four decimal digits with zeros: migration 7 named "accounts" becomes
// "0007_accounts".
QString migrationLabel(const schema::Migration& m) {
    return QStringLiteral("%1_%2").arg(m.number, 4, 10, QLatin1Char('0')).arg(m.name);
}

// The Versioned case breaks out of the switch and shares the final line. An Unversioned database
// shows both the version its shape matches and the name it was recognised as.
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
    // mkpath also makes any missing parent folders. It succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("the backup folder %1 cannot be made").arg(dir);
        return false;
    }
    // Local time to the second, in the pattern yyyyMMdd-HHmmss.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // For database vestrel at version 3 this gives "vestrel-<stamp>-v3.backup".
    QString name = QStringLiteral("%1-%2-v%3.backup").arg(t.database, stamp, versionText(version));
    // A '/' in the database name would otherwise put the file in another folder, so it becomes
    // '_'.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    *file = QDir(dir).absoluteFilePath(name);
    // pg_dump writes to this side file. Only a dump that finished is renamed to the final name, so
    // a file ending in .backup is never a half-written one.
    const QString partial = *file + QStringLiteral(".partial");
    // -Fc is pg_dump's custom format, the one pg_restore reads in restore() below.
    if (!runTool(QStringLiteral("pg_dump"),
                 {QStringLiteral("-Fc"), QStringLiteral("--file=") + partial,
                  QStringLiteral("--dbname=") + t.database},
                 t, error)) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename fails when the destination already exists. Either way the partial file is
    // removed, and an existing backup is never overwritten.
    if (!QFile::rename(partial, *file)) {
        QFile::remove(partial);
        *error = QStringLiteral("the backup could not be written as %1").arg(*file);
        return false;
    }
    return true;
}

// After an upgrade or a restore: the role the workstations log in as, and whether it still
// needs its password.
void sayRoles(PGconn* c) {
    // The second column is "t" when the sign-in role has no password. It is NULL when the role
    // does not exist, and that prints as the plain "logs in as" line. Reading pg_authid needs a
    // superuser.
    QString error;
    const Result r = query(
        c,
        QStringLiteral("SELECT vestrel_role_prefix() || '_signin', (SELECT rolpassword IS NULL "
                       "FROM pg_authid WHERE rolname = vestrel_role_prefix() || '_signin') "
                       "WHERE to_regprocedure('public.vestrel_role_prefix()') IS NOT NULL"),
        {}, &error);
    // A failed query or an empty result ends here without output. Nothing is reported, and the
    // caller's outcome does not change.
    if (!r || PQntuples(r.get()) == 0)
        return;
    const QString role = firstValue(r);
    if (QByteArray(PQgetvalue(r.get(), 0, 1)) == "t")
        say(QStringLiteral("The workstations log in as %1, which has no password yet: set it with "
                           "vestrel-admin signin-role --set-password, then write it into each "
                           "workstation with vestrel-config --user %1 --password ...")
                .arg(role));
    else
        say(QStringLiteral("The workstations log in as %1.").arg(role));
}

// A libpq notice processor. The message arrives with its "NOTICE:" prefix and a trailing newline;
// both are removed, and the text is indented two spaces under the current step. The unused first
// argument is the nullptr passed when it is installed.
void printNotice(void*, const char* message) {
    QString text = QString::fromUtf8(message).trimmed();
    text.remove(QRegularExpression(QStringLiteral("^NOTICE:\\s*")));
    say(QStringLiteral("  ") + text);
}

// A restored database of schema version 2 on gets its owner and rights again. If its roles are
// also those of another database on this server (the one it was copied from), it first gets a
// site key and roles of its own, which keep the accounts' passwords.
int putRolesInPlace(PGconn* c) {
    // The presence of vestrel_apply_rights() is taken as the sign of a schema with the program's
    // roles. connectForAccounts uses the same test.
    QString error;
    const Result shape = query(
        c, QStringLiteral("SELECT to_regprocedure('public.vestrel_apply_rights()') IS NOT NULL"),
        {}, &error);
    if (!shape)
        return fail(error);
    // An older schema is not an error: the restore still counts as done and returns 0.
    if (firstValue(shape) != QLatin1String("t")) {
        say(QStringLiteral("Its program's roles and rights come with the upgrade to this "
                           "program's schema (vestrel-admin upgrade)."));
        return 0;
    }
    // Finds other databases on this server whose access list grants something to this database's
    // _clerk role. string_agg gives NULL when none match, and the test below treats that as empty.
    const Result shared = query(
        c,
        QStringLiteral("SELECT string_agg(d.datname, ', ' ORDER BY d.datname) FROM pg_database d, "
                       "aclexplode(d.datacl) a WHERE d.datname <> current_database() AND "
                       "a.grantee = (SELECT oid FROM pg_roles WHERE rolname = "
                       "vestrel_role_prefix() || '_clerk')"),
        {}, &error);
    if (!shared)
        return fail(error);
    // Installed before the two function calls so that the NOTICE messages they raise are printed.
    // It stays in effect for sayRoles too.
    PQsetNoticeProcessor(c, printNotice, nullptr);
    // When the roles are shared, vestrel_new_site_key() is called in place of
    // vestrel_apply_rights(). The restored copy then stops using the roles of the database it came
    // from.
    if (!firstValue(shared).isEmpty()) {
        if (!query(c, QStringLiteral("SELECT vestrel_new_site_key()"), {}, &error))
            return fail(
                QStringLiteral("the restored database's roles were not made: %1").arg(error));
        say(QStringLiteral("Its roles were those of %1 on this server: it has roles of its own "
                           "now, and its accounts keep their passwords.")
                .arg(firstValue(shared)));
    } else if (!query(c, QStringLiteral("SELECT vestrel_apply_rights()"), {}, &error)) {
        return fail(QStringLiteral("its roles and rights were not put in place: %1").arg(error));
    }
    sayRoles(c);
    return 0;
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
            // A failure of this listing is not fatal: the migration lines are just left out. The
            // result is cleared in every case.
            PGresult* r = PQexec(c.get(), "SELECT version, name, to_char(applied_at, "
                                          "'YYYY-MM-DD HH24:MI'), applied_by, program_version "
                                          "FROM schema_version ORDER BY version");
            // The version is zero-padded to four digits, matching the labels printed for pending
            // migrations.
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
        // A foreign database has no pending list worth showing. It ends with code 1 after its
        // shape and this program's version are printed.
        if (s.shape == schema::Shape::Foreign)
            return 1;
        // schema::inspect and pendingMigrations report problems by throwing UpgradeError. The
        // catch turns that into a failure message.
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
        // Only a versioned database with nothing pending stops here. An unversioned one with
        // nothing pending still goes on, so that upgrade records its version.
        if (pending.empty() && s.shape == schema::Shape::Versioned) {
            say(QStringLiteral("Nothing to do: the database is at schema version %1.")
                    .arg(s.version));
            return 0;
        }
        // The order matters. --no-backup wins over everything. An empty database or a version-only
        // change skips the dump. Every other case dumps, and a failed dump returns before anything
        // is touched.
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

        // These hooks only print progress. schema::upgrade decides when each one is called.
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
        // Throws UpgradeError on failure. The catch below stops there with the database left as
        // that exception describes.
        schema::upgrade(c.get(), QStringLiteral(VESTREL_VERSION), hooks);
        // The database is inspected again so that the version printed is the one now recorded.
        const schema::State now = schema::inspect(c.get());
        say(QStringLiteral("The database is at schema version %1.").arg(versionText(now.version)));
        sayRoles(c.get());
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
    // inspect's version goes into the backup's name. A negative one is written as "vnone".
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

// Double-quotes the name for SQL text, so CREATE and DROP DATABASE work with any database name,
// for example a name containing a space. libpq's buffer is released with PQfreemem.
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
    // Connects to the postgres database because the target may not exist yet.
    Conn server = connectTo(t, QStringLiteral("postgres"), &error);
    if (!server)
        return fail(error);
    const QByteArray name = t.database.toUtf8();
    const char* params[] = {name.constData()};
    PGresult* r = PQexecParams(server.get(), "SELECT 1 FROM pg_database WHERE datname = $1", 1,
                               nullptr, params, nullptr, nullptr, 0);
    // A failed lookup counts as "does not exist", so the code goes on to try CREATE DATABASE.
    const bool exists = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    PQclear(r);
    bool created = false;
    if (exists) {
        Conn target = connectTo(t, t.database, &error);
        if (!target)
            return fail(error);
        // Counts tables, partitioned tables, views, materialized views, foreign tables and
        // sequences outside the system schemas. Any of them makes the database count as in use.
        PGresult* n =
            PQexec(target.get(), "SELECT count(*) FROM pg_class c JOIN pg_namespace s ON s.oid = "
                                 "c.relnamespace WHERE s.nspname NOT IN ('pg_catalog', "
                                 "'information_schema', 'pg_toast') AND c.relkind IN "
                                 "('r', 'p', 'v', 'm', 'f', 'S')");
        // A failed count leaves empty false, so the restore is refused rather than risked.
        const bool empty =
            PQresultStatus(n) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(n, 0, 0)) == "0";
        PQclear(n);
        if (!empty)
            return fail(QStringLiteral("the database %1 is not empty: a backup is restored only "
                                       "into a new or empty database, never over one in use")
                            .arg(t.database));
    } else {
        // template0 starts the new database without anything added to template1. It is also the
        // template that allows choosing the UTF8 encoding.
        const QString sql = QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                                .arg(quotedIdentifier(server.get(), t.database));
        PGresult* c = PQexec(server.get(), sql.toUtf8().constData());
        const bool ok = PQresultStatus(c) == PGRES_COMMAND_OK;
        const QString why = QString::fromUtf8(PQresultErrorMessage(c)).trimmed();
        PQclear(c);
        if (!ok)
            return fail(
                QStringLiteral("the database %1 could not be made: %2").arg(t.database, why));
        // Remembered so that a failed restore drops only a database this run made, never an
        // existing empty one.
        created = true;
        say(QStringLiteral("Made the database %1.").arg(t.database));
    }
    // Ownership and rights are not taken from the backup: they name roles this server may not
    // have. The restored database gets them afterwards from its own vestrel_apply_rights().
    QStringList args{QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction"),
                     QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                     QStringLiteral("--dbname=") + t.database};
    // --exit-on-error with --single-transaction stops at the first error and rolls everything
    // back. An existing empty database therefore stays empty after a failure.
    args << file;
    say(QStringLiteral("Restoring %1 into %2...").arg(file, t.database));
    if (!runTool(QStringLiteral("pg_restore"), args, t, &error)) {
        if (created) {
            const QString drop =
                QStringLiteral("DROP DATABASE %1").arg(quotedIdentifier(server.get(), t.database));
            // The DROP's outcome is not checked. The failure message below is returned either way.
            PQclear(PQexec(server.get(), drop.toUtf8().constData()));
        }
        return fail(QStringLiteral("the restore failed and nothing was kept: %1").arg(error));
    }
    // A fresh connection to the restored database is needed for the inspection and the rights
    // below.
    Conn target = connectTo(t, t.database, &error);
    if (!target)
        return fail(error);
    // A failed inspection only leaves out the "Restored" line. The roles are still put in place.
    try {
        say(QStringLiteral("Restored: %1.").arg(describe(schema::inspect(target.get()))));
    } catch (const schema::UpgradeError&) {
    }
    return putRolesInPlace(target.get());
}

// Connects as the administrator to a database whose schema has the account roles (version 2 on).
Conn connectForAccounts(Target& t, QString* error) {
    // On each failure this returns an empty Conn, and *error has already been filled by connectTo,
    // query or the message below.
    Conn c = connectTo(t, t.database, error);
    if (!c)
        return nullptr;
    const Result r = query(c.get(),
                           QStringLiteral("SELECT to_regprocedure("
                                          "'public.vestrel_apply_rights()') IS NOT NULL"),
                           {}, error);
    if (!r)
        return nullptr;
    if (firstValue(r) != QLatin1String("t")) {
        *error = QStringLiteral("the database %1 has no account roles yet (schema version 2): "
                                "upgrade it first")
                     .arg(t.database);
        return nullptr;
    }
    return c;
}

// A new password: from the environment variable, or typed twice at the terminal. At least 8
// characters, and not `notEqualTo` in any letter case.
std::optional<QString> newPassword(const char* variable, const QString& whose,
                                   const QString& notEqualTo, QString* error) {
    QString password;
    // The variable wins even at a terminal. A variable that is set but empty is taken, and then
    // fails the length test.
    if (const char* env = std::getenv(variable)) {
        password = QString::fromUtf8(env);
    } else if (isatty(STDIN_FILENO)) {
        // The password is asked for twice. Two different answers end the command before any length
        // check.
        password = askHidden(QStringLiteral("New password of %1: ").arg(whose));
        if (askHidden(QStringLiteral("Again: ")) != password) {
            *error = QStringLiteral("the two passwords differ; nothing was changed");
            return std::nullopt;
        }
    } else {
        *error = QStringLiteral("no password: set %1 or run the command at a terminal")
                     .arg(QString::fromLatin1(variable));
        return std::nullopt;
    }
    // QString::size counts UTF-16 units, so a 7-character password is refused and an 8-character
    // one passes.
    if (password.size() < 8) {
        *error = QStringLiteral("a password has at least 8 characters; nothing was changed");
        return std::nullopt;
    }
    // With login "Anna@site" the password "anna@site" is refused. An empty notEqualTo, as passed
    // for the sign-in role, skips this test.
    if (!notEqualTo.isEmpty() && password.compare(notEqualTo, Qt::CaseInsensitive) == 0) {
        *error = QStringLiteral("the password must not be the log-in name; nothing was changed");
        return std::nullopt;
    }
    return password;
}

// The SCRAM-SHA-256 verifier of a password: only this reaches the server, never the text.
QString verifierOf(PGconn* c, const QString& password, QString* error) {
    // A SCRAM verifier does not include the role name, so an empty user is passed. The libpq call
    // computes the verifier on the client, using the connection only for its settings.
    char* v = PQencryptPasswordConn(c, password.toUtf8().constData(), "", "scram-sha-256");
    if (!v) {
        *error = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        return {};
    }
    // A SCRAM verifier is plain ASCII text. The empty string returned on failure is what callers
    // test with isEmpty().
    const QString out = QString::fromLatin1(v);
    PQfreemem(v);
    return out;
}

// Filled from the command line in main, which has already enforced an office above 0 and approver
// only with office 5.
struct NewAccount {
    QString login, first, last, designation;
    int office = 0;
    bool approver = false;
};

int addAccount(Target& t, const NewAccount& a) {
    QString error;
    Conn c = connectForAccounts(t, &error);
    if (!c)
        return fail(error);
    // The comparison ignores case, so "Anna@site" is taken when "anna@site" exists. It runs before
    // the password prompt, so a taken name fails without typing anything.
    const Result taken = query(c.get(),
                               QStringLiteral("SELECT EXISTS (SELECT 1 FROM end_user WHERE "
                                              "lower(usernames) = lower($1))"),
                               {a.login}, &error);
    if (!taken)
        return fail(error);
    if (firstValue(taken) == QLatin1String("t"))
        return fail(QStringLiteral("the log-in name %1 is taken").arg(a.login));
    // The login is also passed as the value the password must not equal.
    const auto password = newPassword("VESTREL_ACCOUNT_PASSWORD", a.login, a.login, &error);
    if (!password)
        return fail(error);
    const QString verifier = verifierOf(c.get(), *password, &error);
    if (verifier.isEmpty())
        return fail(error);
    // $6 becomes NULL for an ordinary account and 1 for an approver. The second column returns the
    // database role the new account logs in as.
    const Result made =
        query(c.get(),
              QStringLiteral("SELECT vestrel_create_account($1, $2, $3, $4, $5::integer, "
                             "nullif($6, '')::integer, $7), vestrel_login_role($1)"),
              {a.login, a.first, a.last, a.designation, QString::number(a.office),
               a.approver ? QStringLiteral("1") : QString(), verifier},
              &error);
    if (!made)
        return fail(QStringLiteral("the account was not made: %1").arg(error));
    // The first column, whatever vestrel_create_account returns, is printed as the account. The
    // role is read from column 1.
    say(QStringLiteral("Made account %1 \"%2\" of office %3%4; it logs in as the role %5.")
            .arg(firstValue(made), a.login, QString::number(a.office),
                 a.approver ? QStringLiteral(", an approver") : QString(),
                 QString::fromUtf8(PQgetvalue(made.get(), 0, 1))));
    return 0;
}

int signinRole(Target& t, bool setPassword) {
    QString error;
    Conn c = connectForAccounts(t, &error);
    if (!c)
        return fail(error);
    // The same name expression sayRoles uses.
    const Result r =
        query(c.get(), QStringLiteral("SELECT vestrel_role_prefix() || '_signin'"), {}, &error);
    if (!r)
        return fail(error);
    const QString role = firstValue(r);
    // Without --set-password only the name is printed, ready for vestrel-config --user.
    if (!setPassword) {
        say(role);
        return 0;
    }
    const auto password = newPassword("VESTREL_SIGNIN_PASSWORD", role, QString(), &error);
    if (!password)
        return fail(error);
    const QString verifier = verifierOf(c.get(), *password, &error);
    if (verifier.isEmpty())
        return fail(error);
    // ALTER ROLE takes no bind parameters, so the role is quoted as an identifier and the verifier
    // as a literal inside the SQL text. PostgreSQL stores a password given in SCRAM form as it is.
    char* name =
        PQescapeIdentifier(c.get(), role.toUtf8().constData(), size_t(role.toUtf8().size()));
    char* value =
        PQescapeLiteral(c.get(), verifier.toUtf8().constData(), size_t(verifier.toUtf8().size()));
    const QString sql = QStringLiteral("ALTER ROLE %1 PASSWORD %2")
                            .arg(QString::fromUtf8(name), QString::fromUtf8(value));
    PQfreemem(name);
    PQfreemem(value);
    if (!query(c.get(), sql, {}, &error))
        return fail(QStringLiteral("the password was not set: %1").arg(error));
    // The role's name is printed first on success, as the command without --set-password prints
    // it.
    say(role);
    say(QStringLiteral("Set the password of %1. Write it into each workstation with: "
                       "vestrel-config --user %1 --password ...")
            .arg(role));
    return 0;
}

int setPassword(Target& t, const QString& login) {
    QString error;
    Conn c = connectForAccounts(t, &error);
    if (!c)
        return fail(error);
    // Here the name must match exactly, unlike add-account's case-insensitive test. account_state
    // is read now, before the change, for the closing message.
    const Result found =
        query(c.get(), QStringLiteral("SELECT account_state FROM end_user WHERE usernames = $1"),
              {login}, &error);
    if (!found)
        return fail(error);
    if (PQntuples(found.get()) == 0)
        return fail(QStringLiteral("there is no account \"%1\"").arg(login));
    const auto password = newPassword("VESTREL_ACCOUNT_PASSWORD", login, login, &error);
    if (!password)
        return fail(error);
    const QString verifier = verifierOf(c.get(), *password, &error);
    if (verifier.isEmpty())
        return fail(error);
    if (!query(c.get(), QStringLiteral("SELECT vestrel_set_account_password($1, $2)"),
               {login, verifier}, &error))
        return fail(QStringLiteral("the password was not set: %1").arg(error));
    // Any state other than "active" is named in the message, since the new password alone does not
    // let that account log in.
    const QString state = firstValue(found);
    say(QStringLiteral("Set the password of \"%1\"%2.")
            .arg(login, state == QLatin1String("active")
                            ? QString()
                            : QStringLiteral(" (the account is %1 and does not log in until an "
                                             "approver changes that)")
                                  .arg(state)));
    return 0;
}

// Groups main's options so the replication commands can read them from the same parser.
struct ReplicationOptions {
    QCommandLineOption server, port, database, user, primary, dir, name, synchronous;
};

int runReplicationCommand(const QCommandLineParser& parser, const QStringList& args,
                          const ReplicationOptions& o) {
    // "failover" is one word. "standby create" and "replication status" are two, so "failover x"
    // has two words where one is expected and fails naming "x".
    const QString command = args.first();
    const int words = command == QLatin1String("failover") ? 1 : 2;
    if (args.size() != words)
        return fail(QStringLiteral("unexpected argument %1 (see --help)").arg(args.value(words)),
                    2);
    bool portOk = false;
    // --port has the default 5432, so a value is always there to parse. 0, 70000 and "abc" are all
    // refused with exit code 2.
    const int port = parser.value(o.port).toInt(&portOk);
    if (!portOk || port <= 0 || port > 65535)
        return fail(
            QStringLiteral("--port wants a port number, not \"%1\"").arg(parser.value(o.port)), 2);
    const bool create = command == QLatin1String("standby");
    const bool promote = command == QLatin1String("failover");
    // --primary is required for standby create and refused for the other two commands.
    if (parser.isSet(o.primary) != create)
        return fail(create ? QStringLiteral("standby create wants --primary (see --help)")
                           : QStringLiteral("--primary belongs to standby create"),
                    2);
    if (parser.isSet(o.dir) != (create || promote))
        return fail((create || promote) ? QStringLiteral("%1 wants --dir (see --help)").arg(command)
                                        : QStringLiteral("--dir belongs to standby create and "
                                                         "failover"),
                    2);
    if ((parser.isSet(o.name) || parser.isSet(o.synchronous)) && !create)
        return fail(QStringLiteral("--name and --synchronous belong to standby create"), 2);
    // failover may go without --server. Its Target then has an empty host, and failover finds the
    // server from the data directory.
    if (!create && !promote && !parser.isSet(o.server))
        return fail(QStringLiteral("replication status wants --server (see --help)"), 2);
    if (create && parser.isSet(o.server))
        return fail(QStringLiteral("standby create reaches the primary: give --primary, not "
                                   "--server"),
                    2);

    Target t;
    t.host = create ? parser.value(o.primary) : parser.value(o.server);
    t.port = QString::number(port);
    // Replication commands connect to postgres unless --database is given. The other commands
    // demand --database.
    t.database = parser.isSet(o.database) ? parser.value(o.database) : QStringLiteral("postgres");
    t.user = parser.value(o.user);
    if (create) {
        StandbyRequest request;
        request.dir = parser.value(o.dir);
        request.name = parser.value(o.name);
        request.synchronous = parser.isSet(o.synchronous);
        return standbyCreate(t, request);
    }
    if (promote)
        return failover(parser.value(o.dir), t);
    return replicationStatus(t);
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
        "  signin-role       prints the name of the role every workstation logs in as (for\n"
        "                    vestrel-config --user); with --set-password sets its password\n"
        "  add-account       makes an approved account: --login, --first, --last, --office,\n"
        "                    [--designation], [--approver] (office 5 only)\n"
        "  set-password      sets the password of the account --login (for one that forgot it,\n"
        "                    or whose old password the upgrade could not take over)\n"
        "  check             recomputes the month summaries and the Total Collection rows from\n"
        "                    the rows and lists every difference; --repair puts them right and\n"
        "                    records each repair in the history (exit code 1: a difference left)\n"
        "  standby create    copies the primary --primary HOST [--port N] into the new data\n"
        "                    directory --dir DIR as a standby named --name (its replication\n"
        "                    slot); with --synchronous the primary waits for it at every commit\n"
        "  failover          promotes the standby of data directory --dir DIR (after the primary\n"
        "                    has failed); it commits alone until a standby is made for it\n"
        "  replication status  a primary's standbys, slots and delays, or a standby's primary\n"
        "                    and how far it has replayed (--server HOST [--port N])\n"
        "The replication commands take --server (the server to reach, except for standby create\n"
        "and failover) and --database (default postgres); as root they run PostgreSQL's programs\n"
        "as the system user postgres, which then owns the standby's files.\n"
        "Run it as a superuser. Its own password comes from PGPASSWORD or ~/.pgpass, or is asked\n"
        "for at the terminal. A new password of an account is asked for twice at the terminal, or\n"
        "taken from VESTREL_ACCOUNT_PASSWORD (the sign-in role's: VESTREL_SIGNIN_PASSWORD); it "
        "has\n"
        "at least 8 characters and only its SCRAM-SHA-256 verifier reaches the server.\n"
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
    // The default is kept as text; it is parsed and range-checked only after the command is known.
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
    const QCommandLineOption loginOpt(QStringLiteral("login"),
                                      QStringLiteral("An account's log-in name (e-mail address or "
                                                     "mobile number), exactly as it is typed."),
                                      QStringLiteral("NAME"));
    const QCommandLineOption firstOpt(QStringLiteral("first"),
                                      QStringLiteral("The new account's first name."),
                                      QStringLiteral("NAME"));
    const QCommandLineOption lastOpt(QStringLiteral("last"),
                                     QStringLiteral("The new account's last name."),
                                     QStringLiteral("NAME"));
    const QCommandLineOption officeOpt(QStringLiteral("office"),
                                       QStringLiteral("The new account's office number."),
                                       QStringLiteral("N"));
    const QCommandLineOption designationOpt(QStringLiteral("designation"),
                                            QStringLiteral("The new account's position."),
                                            QStringLiteral("TEXT"));
    const QCommandLineOption approverOpt(
        QStringLiteral("approver"),
        QStringLiteral("The new account approves sign-ups and manages accounts (account type 1; "
                       "office 5 only)."));
    const QCommandLineOption setPasswordOpt(QStringLiteral("set-password"),
                                            QStringLiteral("signin-role: set its password."));
    const QCommandLineOption primaryOpt(
        QStringLiteral("primary"),
        QStringLiteral("standby create: the primary server (name, address or socket folder)."),
        QStringLiteral("HOST"));
    const QCommandLineOption dirOpt(QStringLiteral("dir"),
                                    QStringLiteral("standby create, failover: the standby's data "
                                                   "directory."),
                                    QStringLiteral("DIR"));
    // isSet stays false when only this default applies, so the default does not trip the "belongs
    // to standby create" checks.
    const QCommandLineOption nameOpt(
        QStringLiteral("name"),
        QStringLiteral("standby create: the standby's name (default standby1)."),
        QStringLiteral("NAME"), QStringLiteral("standby1"));
    const QCommandLineOption repairOpt(
        QStringLiteral("repair"),
        QStringLiteral("check: put the differences right (recorded in the history)."));
    const QCommandLineOption synchronousOpt(
        QStringLiteral("synchronous"),
        QStringLiteral("standby create: the primary waits for this standby at every commit."));
    parser.addOptions({serverOpt, portOpt, databaseOpt, userOpt, backupDirOpt, noBackupOpt,
                       loginOpt, firstOpt, lastOpt, officeOpt, designationOpt, approverOpt,
                       setPasswordOpt, primaryOpt, dirOpt, nameOpt, synchronousOpt, repairOpt});
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("status, upgrade, backup, restore FILE, signin-role, add-account, "
                       "set-password, check, standby create, failover or replication status"));
    // parse() is used instead of process(), so a bad option ends through fail with exit code 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"), 2);
    // showHelp and showVersion end the process themselves.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("say what to do: status, upgrade, backup, restore FILE, "
                                   "signin-role, add-account, set-password, standby create, "
                                   "failover or replication status (see --help)"),
                    2);
    const QString command = args.first();
    const QString subcommand = args.value(1);
    // "standby" without "create" is not a replication command. It falls through to the
    // unknown-command error below.
    const bool replicationCommand =
        (command == QLatin1String("standby") && subcommand == QLatin1String("create")) ||
        command == QLatin1String("failover") ||
        (command == QLatin1String("replication") && subcommand == QLatin1String("status"));
    // These four options are refused with every non-replication command. runReplicationCommand
    // checks which of the replication commands each one belongs to.
    for (const QCommandLineOption* o : {&primaryOpt, &dirOpt, &nameOpt, &synchronousOpt}) {
        if (parser.isSet(*o) && !replicationCommand)
            return fail(QStringLiteral("--%1 belongs to standby create or failover")
                            .arg(o->names().first()),
                        2);
    }
    // Replication commands leave here, before the --server and --database requirement of the other
    // commands.
    if (replicationCommand)
        return runReplicationCommand(parser, args,
                                     {serverOpt, portOpt, databaseOpt, userOpt, primaryOpt, dirOpt,
                                      nameOpt, synchronousOpt});
    const int expected = command == QLatin1String("restore") ? 2 : 1;
    const QStringList commands{QStringLiteral("status"),       QStringLiteral("upgrade"),
                               QStringLiteral("backup"),       QStringLiteral("restore"),
                               QStringLiteral("signin-role"),  QStringLiteral("add-account"),
                               QStringLiteral("set-password"), QStringLiteral("check")};
    // The name is checked before the argument count, so a misspelt command is reported as unknown,
    // not as having wrong arguments.
    if (!commands.contains(command))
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
    if (parser.isSet(repairOpt) && command != QLatin1String("check"))
        return fail(QStringLiteral("--repair belongs to check"), 2);
    if (parser.isSet(setPasswordOpt) && command != QLatin1String("signin-role"))
        return fail(QStringLiteral("--set-password belongs to signin-role"), 2);
    const bool accountCommand =
        command == QLatin1String("add-account") || command == QLatin1String("set-password");
    // --login is required by the two account commands and refused by every other one.
    if (parser.isSet(loginOpt) != accountCommand)
        return fail(accountCommand ? QStringLiteral("%1 wants --login (see --help)").arg(command)
                                   : QStringLiteral("--login belongs to add-account and "
                                                    "set-password"),
                    2);
    for (const QCommandLineOption* o :
         {&firstOpt, &lastOpt, &officeOpt, &designationOpt, &approverOpt}) {
        if (parser.isSet(*o) && command != QLatin1String("add-account"))
            return fail(QStringLiteral("--%1 belongs to add-account").arg(o->names().first()), 2);
    }
    NewAccount account;
    if (command == QLatin1String("add-account")) {
        account.login = parser.value(loginOpt);
        // The names are trimmed, but the login is kept exactly as typed. Only a login that is
        // blank after trimming is refused.
        account.first = parser.value(firstOpt).trimmed();
        account.last = parser.value(lastOpt).trimmed();
        account.designation = parser.value(designationOpt).trimmed();
        account.approver = parser.isSet(approverOpt);
        bool officeOk = false;
        account.office = parser.value(officeOpt).toInt(&officeOk);
        if (account.login.trimmed().isEmpty() || account.first.isEmpty() ||
            account.last.isEmpty() || !parser.isSet(officeOpt))
            return fail(QStringLiteral("add-account wants --login, --first, --last and --office "
                                       "(see --help)"),
                        2);
        // toInt fails on text such as "five". Zero and negative numbers are refused as well.
        if (!officeOk || account.office <= 0)
            return fail(QStringLiteral("--office wants an office number, not \"%1\"")
                            .arg(parser.value(officeOpt)),
                        2);
        // An approver is tied to office 5 here, before any connection is made.
        if (account.approver && account.office != 5)
            return fail(QStringLiteral("--approver belongs to an account of office 5"), 2);
    }
    // Parsed again here because the replication commands returned earlier with their own check.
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

    // Each command opens its own connection. Its return value, 0 or 1, becomes the exit code.
    if (command == QLatin1String("status"))
        return status(t);
    if (command == QLatin1String("upgrade"))
        return upgradeDatabase(t, parser.value(backupDirOpt), parser.isSet(noBackupOpt));
    if (command == QLatin1String("backup"))
        return backupOnly(t, parser.value(backupDirOpt));
    if (command == QLatin1String("signin-role"))
        return signinRole(t, parser.isSet(setPasswordOpt));
    if (command == QLatin1String("add-account"))
        return addAccount(t, account);
    if (command == QLatin1String("set-password"))
        return setPassword(t, parser.value(loginOpt));
    if (command == QLatin1String("check"))
        return checkSummaries(t, parser.isSet(repairOpt));
    // restore is the only command left. Its file exists as args.at(1) because the count check
    // demanded two words for it.
    return restore(t, args.at(1));
}
