/*
 * Creates, promotes and reports on PostgreSQL streaming standbys for vestrel-admin. standbyCreate
 * checks the request and logs in on the primary, dropping an unused replication slot of the same
 * name. It copies the primary with pg_basebackup through a temporary password file, leaves a
 * lasting password file and a rewritten primary_conninfo in the new data directory, and can make
 * the primary wait for the standby. failover promotes a standby with pg_ctl and clears its
 * synchronous_standby_names, and replicationStatus prints either side's view. As root, server
 * programs run through runuser as postgres, and written files are given to that user.
 */
#include "Replication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace admin {

namespace {

// The standby's lasting password file sits inside its data directory, and primary_conninfo's
// passfile names it.
const QString PassFileName = QStringLiteral("vestrel-replication.pgpass");

// As root, the server's files and programs belong to the system user "postgres", as Debian's
// packages have it; PostgreSQL's programs refuse to run as root.
bool asRoot() {
    return geteuid() == 0;
}

// As an ordinary user the file is left alone. As root it goes to postgres's user and group, so the
// server programs started through runuser can read it.
bool giveToServerUser(const QString& path, QString* error) {
    if (!asRoot())
        return true;
    const passwd* pw = getpwnam("postgres");
    if (!pw) {
        *error = QStringLiteral("running as root, but there is no system user postgres to own "
                                "the server's files");
        return false;
    }
    if (chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0) {
        *error = QStringLiteral("%1 could not be given to the user postgres").arg(path);
        return false;
    }
    return true;
}

// A PostgreSQL program of the installed server's version when there is one, else from PATH.
QString pgProgram(const QString& name) {
    // Tried in order: the fixed folder, then each folder under /usr/lib/postgresql in name order,
    // then PATH. The first executable found wins.
    QStringList dirs{QStringLiteral("/usr/lib/postgresql/15/bin")};
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        dirs.append(versions.filePath(v + QStringLiteral("/bin")));
    for (const QString& d : dirs) {
        const QFileInfo f(QDir(d).filePath(name));
        if (f.isExecutable())
            return f.filePath();
    }
    const QString found = QStandardPaths::findExecutable(name);
    // When found nowhere, the bare name is returned, and starting it then fails with an error
    // naming it.
    return found.isEmpty() ? name : found;
}

// Runs a PostgreSQL program to its end (as the user postgres when this tool runs as root).
bool runServerProgram(const QString& name, const QStringList& args, const QProcessEnvironment& env,
                      QString* error) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QString program = pgProgram(name);
    // The program and its arguments follow runuser's --, so none of them is read as an option of
    // runuser.
    if (asRoot())
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                            program} +
                    args);
    else
        p.start(program, args);
    if (!p.waitForStarted()) {
        *error = QStringLiteral("%1 could not be started").arg(program);
        return false;
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2")
                     .arg(name, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// The server's programs reach the primary with the password file, never PGPASSWORD.
QProcessEnvironment passFileEnvironment(const QString& passFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited PGPASSWORD is removed so it cannot take the place of the password file.
    env.remove(QStringLiteral("PGPASSWORD"));
    // With no file given, libpq falls back to its default password file.
    if (!passFile.isEmpty())
        env.insert(QStringLiteral("PGPASSFILE"), passFile);
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("vestrel-admin"));
    return env;
}

// One line of a libpq password file for any host, port and database: the file serves the one
// replication connection it was written for.
QByteArray passFileLine(const QString& user, const QString& password) {
    // Backslashes are doubled before colons are escaped, so the backslash added before a colon is
    // not doubled again. User ad:m with password p\w gives *:*:*:ad\:m:p\\w.
    auto escaped = [](QString s) {
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        s.replace(QLatin1Char(':'), QStringLiteral("\\:"));
        return s;
    };
    return (QStringLiteral("*:*:*:") + escaped(user) + QLatin1Char(':') + escaped(password) +
            QLatin1Char('\n'))
        .toUtf8();
}

bool writePrivateFile(QFileDevice& f, const QByteArray& content, QString* error) {
    // Owner-only permissions are set before anything is written, because libpq ignores a password
    // file that others can read.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(content) != content.size() || !f.flush()) {
        *error = QStringLiteral("%1 could not be written").arg(f.fileName());
        return false;
    }
    return giveToServerUser(f.fileName(), error);
}

// A value of a libpq connection string, quoted.
QString conninfoValue(const QString& v) {
    // Backslash first, then quote, so the added backslashes are not escaped again: it's becomes
    // 'it\'s'.
    QString s = v;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// A string setting as postgresql.auto.conf holds it.
QString settingValue(const QString& v) {
    // Quotes are doubled here, not backslashed. Wrapped around a conninfo, host='db1' comes out as
    // 'host=''db1'''.
    QString s = v;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// pg_basebackup -R wrote a primary_conninfo naming the temporary password file, and the copy
// keeps the primary's own synchronous_standby_names, which would make the standby, once promoted,
// wait for a standby of its own name. Both are replaced.
bool rewriteStandbySettings(const QString& dir, const QString& conninfo, QString* error) {
    QFile f(QDir(dir).filePath(QStringLiteral("postgresql.auto.conf")));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 could not be read").arg(f.fileName());
        return false;
    }
    QStringList kept;
    // A line counts as one of the two settings when its name, after optional leading blanks, is
    // followed by optional blanks and =.
    static const QRegularExpression replaced(
        QStringLiteral("^\\s*(primary_conninfo|synchronous_standby_names)\\s*="));
    // All other lines keep their order, while empty lines are dropped.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!replaced.match(line).hasMatch() && !line.isEmpty())
            kept.append(line);
    f.close();
    // Only primary_conninfo is written back, so the primary's synchronous_standby_names copied
    // into this file no longer applies.
    kept.append(QStringLiteral("primary_conninfo = ") + settingValue(conninfo));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write((kept.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0) {
        *error = QStringLiteral("%1 could not be written").arg(f.fileName());
        return false;
    }
    f.close();
    return giveToServerUser(f.fileName(), error);
}

} // namespace

bool validStandbyName(const QString& name) {
    // One to 63 characters: a lower-case letter, then lower-case letters, digits or _. standby_2
    // passes; 2nd and Standby do not.
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9_]{0,62}$"));
    return shape.match(name).hasMatch();
}

int standbyCreate(Target& primary, const StandbyRequest& request) {
    // Mistakes in the request end with exit code 2 before anything is touched; later failures use
    // fail's default code.
    if (!validStandbyName(request.name))
        return fail(QStringLiteral("--name wants lower-case letters, digits and _, starting with "
                                   "a letter (at most 63), not \"%1\"")
                        .arg(request.name),
                    2);
    if (primary.host.contains(QLatin1Char(',')))
        return fail(QStringLiteral("--primary wants the one primary server, not a list"), 2);
    const QString dir = QFileInfo(request.dir).absoluteFilePath();
    // A folder that exists but is empty is accepted. One that does not exist yet is created by
    // pg_basebackup, so only its parent must exist.
    if (QDir(dir).exists() && !QDir(dir).isEmpty())
        return fail(QStringLiteral("%1 is not empty: a standby is made in a new or empty folder "
                                   "(move an old data directory away first)")
                        .arg(dir));
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QFileInfo(parent).isDir())
        return fail(QStringLiteral("the folder %1 does not exist").arg(parent));

    QString error;
    Conn c = connectTo(primary, primary.database, &error);
    if (!c)
        return fail(error);
    // Anything but false stops here. A failed query leaves a message in error, while true leaves
    // none and gets the standby message.
    if (firstValue(query(c.get(), QStringLiteral("SELECT pg_is_in_recovery()::text"), {},
                         &error)) != QLatin1String("false"))
        return fail(
            error.isEmpty()
                ? QStringLiteral("%1 is a standby itself: give the primary").arg(primary.host)
                : error);
    const Result slot = query(
        c.get(), QStringLiteral("SELECT active FROM pg_replication_slots WHERE slot_name = $1"),
        {request.name}, &error);
    if (!slot)
        return fail(error);
    // Slot names are unique, so one row means a slot of this name exists. Its plain bool prints as
    // t while a standby reads from it.
    if (PQntuples(slot.get()) == 1) {
        if (firstValue(slot) == QLatin1String("t"))
            return fail(QStringLiteral("a standby named %1 is replicating from this primary now; "
                                       "give the new one another --name")
                            .arg(request.name));
        // a slot nobody reads keeps every WAL file since its standby went: it goes
        if (!query(c.get(), QStringLiteral("SELECT pg_drop_replication_slot($1)"), {request.name},
                   &error))
            return fail(error);
        say(QStringLiteral("Dropped the unused replication slot %1 of an earlier standby.")
                .arg(request.name));
    }

    // the role and password this connection used, wherever libpq found them
    const QString user = QString::fromUtf8(PQuser(c.get()));
    // PQpass gives the password this connection used, including one typed at connectTo's prompt.
    // With none, no password file is made.
    const QString password = QString::fromUtf8(PQpass(c.get()) ? PQpass(c.get()) : "");

    // pg_basebackup wants an empty target, so its password file lives beside it meanwhile
    QTemporaryFile tempPass(QDir(parent).filePath(QStringLiteral(".vestrel-XXXXXX.pgpass")));
    // The temporary file sits in the target's parent folder. It is removed when tempPass goes out
    // of scope, after success and after each early return alike.
    if (!password.isEmpty()) {
        if (!tempPass.open() || !writePrivateFile(tempPass, passFileLine(user, password), &error))
            return fail(error.isEmpty()
                            ? QStringLiteral("no password file could be made in %1").arg(parent)
                            : error);
    }
    say(QStringLiteral("Copying %1 into %2...").arg(primary.host, dir));
    // --no-password keeps pg_basebackup from prompting, so it gets the password only from the
    // temporary file. --write-recovery-conf and --create-slot make the copy start as a standby
    // that reads through a new slot with the standby's name.
    if (!runServerProgram(
            QStringLiteral("pg_basebackup"),
            {QStringLiteral("--host=") + primary.host, QStringLiteral("--port=") + primary.port,
             QStringLiteral("--username=") + user, QStringLiteral("--pgdata=") + dir,
             QStringLiteral("--wal-method=stream"), QStringLiteral("--write-recovery-conf"),
             QStringLiteral("--create-slot"), QStringLiteral("--slot=") + request.name,
             QStringLiteral("--checkpoint=fast"), QStringLiteral("--no-password")},
            passFileEnvironment(password.isEmpty() ? QString() : tempPass.fileName()), &error))
        return fail(error);

    // application_name is the validated name without quoting. It is the name
    // synchronous_standby_names refers to when the primary waits for this standby.
    QString conninfo = QStringLiteral("host=%1 port=%2 user=%3 application_name=%4")
                           .arg(conninfoValue(primary.host), conninfoValue(primary.port),
                                conninfoValue(user), request.name);
    if (!password.isEmpty()) {
        // This lasting file replaces the temporary one, whose path pg_basebackup wrote into
        // primary_conninfo.
        QFile pass(QDir(dir).filePath(PassFileName));
        if (!pass.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !writePrivateFile(pass, passFileLine(user, password), &error))
            return fail(error.isEmpty()
                            ? QStringLiteral("%1 could not be written").arg(pass.fileName())
                            : error);
        conninfo += QStringLiteral(" passfile=") + conninfoValue(pass.fileName());
    }
    if (!rewriteStandbySettings(dir, conninfo, &error))
        return fail(error);
    say(QStringLiteral("Made the standby %1 in %2, streaming from %3 through the replication slot "
                       "%1.")
            .arg(request.name, dir, primary.host));

    if (request.synchronous) {
        // the name was checked above: letters, digits and '_' only
        const QString names = QStringLiteral("ANY 1 (\"%1\")").arg(request.name);
        if (!query(c.get(),
                   QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = ") +
                       settingValue(names),
                   {}, &error) ||
            !query(c.get(), QStringLiteral("SELECT pg_reload_conf()"), {}, &error))
            return fail(QStringLiteral("the primary does not wait for the standby: %1").arg(error));
        say(QStringLiteral("The primary now waits at every commit until %1 has the change "
                           "(synchronous_standby_names = '%2'): start the standby now, since "
                           "saves wait for it until it runs.")
                .arg(request.name, names));
    }
    return 0;
}

int failover(const QString& dirArg, Target& t) {
    const QString dir = QFileInfo(dirArg).absoluteFilePath();
    // A data directory holding standby.signal starts as a standby.
    if (!QFile::exists(QDir(dir).filePath(QStringLiteral("standby.signal"))))
        return fail(QStringLiteral("%1 is not the data directory of a standby (it has no "
                                   "standby.signal)")
                        .arg(dir));
    // With no host given, the running standby's postmaster.pid tells where it listens.
    if (t.host.isEmpty()) {
        // lines 4 and 5 of postmaster.pid: the port and the first socket folder
        QFile pid(QDir(dir).filePath(QStringLiteral("postmaster.pid")));
        if (!pid.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("the standby in %1 is not running").arg(dir));
        const QStringList lines = QString::fromUtf8(pid.readAll()).split(QLatin1Char('\n'));
        if (lines.size() < 5)
            return fail(QStringLiteral("%1 is not readable").arg(pid.fileName()));
        // Indexes 3 and 4 hold the fourth and fifth lines. When no socket folder is listed,
        // localhost over TCP is used.
        t.port = lines.at(3).trimmed();
        t.host =
            lines.at(4).trimmed().isEmpty() ? QStringLiteral("localhost") : lines.at(4).trimmed();
    }
    QString error;
    say(QStringLiteral("Promoting the standby in %1...").arg(dir));
    // --wait with --timeout=60 makes pg_ctl return only after the promotion finished or 60 seconds
    // passed. pg_ctl works on the data directory, so the plain environment is enough.
    if (!runServerProgram(QStringLiteral("pg_ctl"),
                          {QStringLiteral("promote"), QStringLiteral("--wait"),
                           QStringLiteral("--timeout=60"), QStringLiteral("--pgdata=") + dir},
                          QProcessEnvironment::systemEnvironment(), &error))
        return fail(error);
    // The connection then checks on the server itself that recovery has ended.
    Conn c = connectTo(t, t.database, &error);
    if (!c)
        return fail(QStringLiteral("promoted, but not reachable to finish: %1").arg(error));
    if (firstValue(query(c.get(), QStringLiteral("SELECT pg_is_in_recovery()::text"), {},
                         &error)) != QLatin1String("false"))
        return fail(QStringLiteral("the server at %1 is still a standby").arg(t.host));
    // Until a standby of its own runs, the new primary commits alone: waiting for one would stop
    // every save.
    if (!query(c.get(), QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = ''"), {},
               &error) ||
        !query(c.get(), QStringLiteral("SELECT pg_reload_conf()"), {}, &error))
        return fail(QStringLiteral("promoted, but synchronous_standby_names was not cleared: %1")
                        .arg(error));
    say(QStringLiteral("The standby in %1 is the primary now, committing without a synchronous "
                       "standby. Workstations whose --server lists it reconnect to it by "
                       "themselves. Make the old primary its standby (move its data directory "
                       "away, then vestrel-admin standby create --primary %2 --synchronous ...).")
            .arg(dir, t.host));
    return 0;
}

int replicationStatus(Target& t) {
    QString error;
    Conn c = connectTo(t, t.database, &error);
    if (!c)
        return fail(error);
    const QString recovery =
        firstValue(query(c.get(), QStringLiteral("SELECT pg_is_in_recovery()::text"), {}, &error));
    // A working query yields true or false as text, so an empty answer means it failed.
    if (recovery.isEmpty())
        return fail(error);
    if (recovery == QLatin1String("true")) {
        // One row of four text columns, each coalesced so none is NULL. They are the receiver's
        // status, sender and slot (or not receiving without a receiver), the received and replayed
        // WAL positions, and the age of the last replayed commit, to the second.
        const Result r = query(
            c.get(),
            QStringLiteral(
                "SELECT coalesce((SELECT status || ' from ' || coalesce(sender_host, '?') || ':' "
                "|| coalesce(sender_port::text, '?') || ' (slot ' || coalesce(slot_name, 'none') "
                "|| ')' FROM pg_stat_wal_receiver), 'not receiving'), "
                "coalesce(pg_last_wal_receive_lsn()::text, '-'), "
                "coalesce(pg_last_wal_replay_lsn()::text, '-'), "
                "coalesce(date_trunc('second', now() - pg_last_xact_replay_timestamp())::text, "
                "'-')"),
            {}, &error);
        if (!r)
            return fail(error);
        say(QStringLiteral("%1 is a standby: %2.")
                .arg(t.host, QString::fromUtf8(PQgetvalue(r.get(), 0, 0))));
        say(QStringLiteral("  received up to %1, replayed up to %2; the last replayed commit is "
                           "%3 old.")
                .arg(QString::fromUtf8(PQgetvalue(r.get(), 0, 1)),
                     QString::fromUtf8(PQgetvalue(r.get(), 0, 2)),
                     QString::fromUtf8(PQgetvalue(r.get(), 0, 3))));
        return 0;
    }
    const QString names = firstValue(
        query(c.get(), QStringLiteral("SELECT current_setting('synchronous_standby_names')"), {},
              &error));
    say(QStringLiteral("%1 is a primary; synchronous_standby_names = '%2'%3.")
            .arg(t.host, names,
                 names.isEmpty() ? QStringLiteral(" (a commit waits for no standby)") : QString()));
    // One line per connected standby, in name order. A missing client address shows as local
    // socket, and a missing replay lag as 0.
    const Result standbys = query(
        c.get(),
        QStringLiteral("SELECT application_name, coalesce(host(client_addr), 'local socket'), "
                       "state, sync_state, coalesce(replay_lag::text, '0') FROM "
                       "pg_stat_replication ORDER BY application_name"),
        {}, &error);
    if (!standbys)
        return fail(error);
    // When no standby is connected but names are set, every save waits, and the message says so.
    if (PQntuples(standbys.get()) == 0)
        say(QStringLiteral("  No standby is connected%1.")
                .arg(names.isEmpty() ? QString()
                                     : QStringLiteral(": every save waits until one named in "
                                                      "synchronous_standby_names connects")));
    for (int i = 0; i < PQntuples(standbys.get()); ++i)
        say(QStringLiteral("  standby %1 (%2): %3, %4, replay lag %5")
                .arg(QString::fromUtf8(PQgetvalue(standbys.get(), i, 0)),
                     QString::fromUtf8(PQgetvalue(standbys.get(), i, 1)),
                     QString::fromUtf8(PQgetvalue(standbys.get(), i, 2)),
                     QString::fromUtf8(PQgetvalue(standbys.get(), i, 3)),
                     QString::fromUtf8(PQgetvalue(standbys.get(), i, 4))));
    // For each slot, the WAL it holds back is the distance from the current WAL position to its
    // restart_lsn, or - when it has none.
    const Result replicationSlots = query(
        c.get(),
        QStringLiteral("SELECT slot_name, active::text, coalesce(pg_size_pretty(pg_wal_lsn_diff("
                       "pg_current_wal_lsn(), restart_lsn)), '-') FROM pg_replication_slots "
                       "ORDER BY slot_name"),
        {}, &error);
    if (!replicationSlots)
        return fail(error);
    for (int i = 0; i < PQntuples(replicationSlots.get()); ++i) {
        // active was cast to text, which gives true or false rather than the t of a plain bool.
        const bool active = QByteArray(PQgetvalue(replicationSlots.get(), i, 1)) == "true";
        say(QStringLiteral("  slot %1: %2, keeps %3 of WAL%4")
                .arg(QString::fromUtf8(PQgetvalue(replicationSlots.get(), i, 0)),
                     active ? QStringLiteral("in use") : QStringLiteral("unused"),
                     QString::fromUtf8(PQgetvalue(replicationSlots.get(), i, 2)),
                     active ? QString()
                            : QStringLiteral(" (it grows until its standby returns; drop it "
                                             "with pg_drop_replication_slot if it will not)")));
    }
    return 0;
}

} // namespace admin
