/*
 * Brings a PostgreSQL database's schema up to the migrations bundled as Qt resources, one
 * transaction per migration. bundledMigrations reads the numbered SQL files once; inspect
 * classifies the database as empty, foreign, unversioned or versioned and finds its version;
 * pendingMigrations picks the migrations above that version, refusing foreign or newer databases.
 * upgrade ties these together under a session advisory lock and reports server notices and
 * progress through UpgradeHooks. It records each applied migration in schema_version inside that
 * migration's own transaction, so a failed one leaves neither its changes nor its record.
 */
#include "schema/SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <memory>

// The migrations live in a static library's resource: it is registered on first use.
static void initMigrationResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function sits at file scope;
    // bundledMigrations calls it once before reading ":/migrations".
    Q_INIT_RESOURCE(vestrel_migrations);
}

namespace schema {

namespace {

// Lets Result free a libpq result with PQclear on every path, including when run throws.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Made in the transaction of the first migration a database receives.
const char* const SchemaVersionTable = R"(CREATE TABLE IF NOT EXISTS schema_version (
    version integer PRIMARY KEY,
    name text NOT NULL,
    applied_at timestamptz NOT NULL DEFAULT now(),
    applied_by text NOT NULL DEFAULT session_user,
    program_version text NOT NULL
))";

QString serverMessage(PGconn* conn, const PGresult* r) {
    // Prefers the result's message; when there is no result, or its message is blank, the
    // connection's last error is used.
    QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn));
    if (text.trimmed().isEmpty())
        text = QString::fromUtf8(PQerrorMessage(conn));
    return text.trimmed();
}

Result run(PGconn* conn, const QString& sql, const std::vector<QByteArray>& params = {},
           int migration = -1) {
    std::vector<const char*> values;
    for (const auto& p : params)
        values.push_back(p.constData());
    const QByteArray text = sql.toUtf8();
    // Without parameters PQexec is used, which accepts several statements in one string, as a
    // migration file holds; PQexecParams sends every parameter as text and lets the server infer
    // its type. The pointers in values stay valid because params outlives the call.
    Result r(params.empty() ? PQexec(conn, text.constData())
                            : PQexecParams(conn, text.constData(), int(values.size()), nullptr,
                                           values.data(), nullptr, nullptr, 0));
    // A null result counts as a fatal error, and any status but "command ok" or "rows returned"
    // throws, tagged with the migration number (-1 outside a migration).
    const auto st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw UpgradeError(serverMessage(conn, r.get()).toStdString(), migration);
    return r;
}

// A missing row or SQL NULL reads as an empty string; booleans arrive as text, "t" for true, which
// callers compare against.
QString value(const Result& r, int row = 0, int col = 0) {
    if (PQntuples(r.get()) <= row || PQgetisnull(r.get(), row, col))
        return {};
    return QString::fromUtf8(PQgetvalue(r.get(), row, col));
}

// Passed to libpq as the receiver's argument; hooks points at upgrade's hooks for as long as the
// NoticeScope lives.
struct NoticeContext {
    const UpgradeHooks* hooks = nullptr;
};

void noticeReceiver(void* arg, const PGresult* r) {
    auto* ctx = static_cast<NoticeContext*>(arg);
    if (!ctx || !ctx->hooks || !ctx->hooks->notice)
        return;
    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
    // the server's own chatter ("table does not exist, skipping") is not a mend
    if (!primary || (severity && QByteArray(severity) != "NOTICE" &&
                     QByteArray(severity) != "WARNING" && QByteArray(severity) != "INFO"))
        return;
    // nor are the server's "does not exist, skipping" of a DROP ... IF EXISTS
    const QString text = QString::fromUtf8(primary);
    if (text.endsWith(QLatin1String(", skipping")))
        return;
    ctx->hooks->notice(text);
}

// Restores the connection's notice receiver when the upgrade ends.
class NoticeScope {
public:
    // Installs the receiver and keeps the one it replaces; ctx must outlive the scope, which
    // upgrade ensures by declaring ctx first so it is destroyed last.
    NoticeScope(PGconn* conn, NoticeContext* ctx) : conn_(conn) {
        previous_ = PQsetNoticeReceiver(conn, noticeReceiver, ctx);
    }
    // libpq's own receiver does not use its argument
    ~NoticeScope() { PQsetNoticeReceiver(conn_, previous_, nullptr); }

private:
    PGconn* conn_;
    PQnoticeReceiver previous_ = nullptr;
};

// The unversioned shapes: a database made by db/schema.sql of version 1 whose schema_version
// went missing holds every one of these; one made by an older db/schema.sql, or the
// organisation's first database, lacks some and is version 0, which 0001 brings on.
const char* const CurrentShapeCheck = R"(SELECT
    to_regclass('public.change_history') IS NOT NULL
    AND to_regclass('public.closed_month') IS NOT NULL
    AND to_regclass('public.op_collection_month') IS NOT NULL
    AND to_regclass('public.op_transation_month') IS NOT NULL
    AND to_regclass('public.upgrade_set_aside') IS NOT NULL
    AND EXISTS (SELECT 1 FROM information_schema.columns
                WHERE table_schema = 'public' AND table_name = 'end_user'
                  AND column_name = 'workstation'))";

} // namespace

const std::vector<Migration>& bundledMigrations() {
    // Built once, on the first call, as a function-local static; later calls return the same list.
    static const std::vector<Migration> chain = [] {
        initMigrationResources();
        std::vector<Migration> list;
        // Files come in name order, which the four-digit prefix makes numeric order, e.g.
        // "0007_office_codes.sql" gives number 7 and name "office_codes"; files whose names don't
        // match, or that can't be opened, are skipped.
        static const QRegularExpression pattern(QStringLiteral("^(\\d{4})_(\\w+)\\.sql$"));
        const QDir dir(QStringLiteral(":/migrations"));
        for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
            const auto m = pattern.match(file);
            if (!m.hasMatch())
                continue;
            QFile f(dir.filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            list.push_back({m.captured(1).toInt(), m.captured(2), f.readAll()});
        }
        return list;
    }();
    return chain;
}

int programSchemaVersion() {
    const auto& chain = bundledMigrations();
    // -1 when no migration is bundled.
    return chain.empty() ? -1 : chain.back().number;
}

State inspect(PGconn* conn) {
    State s;
    // One round trip answers three questions: whether schema_version exists, whether offices
    // exists, and how many tables, views, materialized views and foreign tables the public schema
    // holds.
    const Result versioned = run(
        conn, QStringLiteral(
                  "SELECT to_regclass('public.schema_version') IS NOT NULL, "
                  "to_regclass('public.offices') IS NOT NULL, "
                  "(SELECT count(*) FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace "
                  "AND c.relkind IN ('r', 'p', 'v', 'm', 'f'))"));
    const bool hasVersions = value(versioned, 0, 0) == QLatin1String("t");
    const bool hasOffices = value(versioned, 0, 1) == QLatin1String("t");
    const int relations = value(versioned, 0, 2).toInt();
    if (hasVersions) {
        s.shape = Shape::Versioned;
        const Result v = run(conn, QStringLiteral("SELECT max(version) FROM schema_version"));
        const QString text = value(v);
        // An empty schema_version makes max() NULL, read as -1, so every bundled migration is
        // pending.
        s.version = text.isEmpty() ? -1 : text.toInt();
        return s;
    }
    if (!hasOffices) {
        // Without offices, an empty public schema is Empty and anything else is Foreign, which
        // pendingMigrations refuses.
        s.shape = relations == 0 ? Shape::Empty : Shape::Foreign;
        return s;
    }
    s.shape = Shape::Unversioned;
    if (value(run(conn, QString::fromLatin1(CurrentShapeCheck))) == QLatin1String("t")) {
        s.version = 1;
        s.recognisedAs = QStringLiteral("made by db/schema.sql before versions were recorded");
    } else {
        s.version = 0;
        s.recognisedAs = QStringLiteral("the organisation's first database, or one made by an "
                                        "older db/schema.sql");
    }
    return s;
}

std::vector<Migration> pendingMigrations(const State& state, const std::vector<Migration>& chain) {
    if (state.shape == Shape::Foreign)
        throw UpgradeError("This database is not a Vestrel Desk database: it has tables but no "
                           "\"offices\" table. Nothing was changed.");
    const int last = chain.empty() ? -1 : chain.back().number;
    // E.g. version 5 against a chain ending at 4 throws before anything runs.
    if (state.version > last)
        throw UpgradeError(
            QStringLiteral("The database is at schema version %1, newer than this program's %2. "
                           "Nothing was changed; use the newer program's vestrel-admin.")
                .arg(state.version)
                .arg(last)
                .toStdString());
    std::vector<Migration> pending;
    // E.g. version 1 with migrations 1 to 4 yields 2, 3 and 4, in chain order.
    for (const auto& m : chain)
        if (m.number > state.version)
            pending.push_back(m);
    return pending;
}

int upgrade(PGconn* conn, const QString& programVersion, const UpgradeHooks& hooks,
            const std::vector<Migration>& chain) {
    NoticeContext ctx{&hooks};
    NoticeScope notices(conn, &ctx);
    // So NOTICE-level messages are sent to the client and reach noticeReceiver.
    run(conn, QStringLiteral("SET client_min_messages = notice"));

    const QByteArray key = QByteArray::number(UpgradeLockKey);
    // The try succeeds at once when no other session holds the key; otherwise waitingForLock is
    // told before the blocking pg_advisory_lock waits for the other session to release it.
    if (value(run(conn, QStringLiteral("SELECT pg_try_advisory_lock($1::bigint)"), {key})) !=
        QLatin1String("t")) {
        if (hooks.waitingForLock)
            hooks.waitingForLock();
        run(conn, QStringLiteral("SELECT pg_advisory_lock($1::bigint)"), {key});
    }
    struct Unlock {
        PGconn* conn;
        QByteArray key;
        // Releases the lock on every exit, including a throw; with the connection gone nothing is
        // sent, as a session's advisory locks end with the session. The key is a decimal number,
        // so it is written into the SQL directly.
        ~Unlock() {
            if (PQstatus(conn) != CONNECTION_OK)
                return;
            const QByteArray sql = "SELECT pg_advisory_unlock(" + key + ")";
            PQclear(PQexec(conn, sql.constData()));
        }
    } unlock{conn, key};

    // Read under the lock: an upgrade that ran meanwhile has left nothing to do.
    const State state = inspect(conn);
    const std::vector<Migration> pending = pendingMigrations(state, chain);
    const QByteArray program = programVersion.toUtf8();

    // recorded tells whether schema_version already exists; if not, it is made in the first
    // migration's transaction, so a failed first migration leaves no table behind.
    bool recorded = state.shape == Shape::Versioned;
    int applied = 0;
    for (const Migration& m : pending) {
        if (hooks.starting)
            hooks.starting(m);
        try {
            run(conn, QStringLiteral("BEGIN"), {}, m.number);
            if (!recorded) {
                // E.g. an unversioned database recognised as 0 with migrations 1 to 3: the first
                // transaction makes the table, writes a row for version 0, runs 0001 and writes
                // version 1; max(version) ends at 3.
                run(conn, QString::fromLatin1(SchemaVersionTable), {}, m.number);
                // an unversioned database is recorded as the version it was recognised as
                if (state.shape == Shape::Unversioned)
                    run(conn,
                        QStringLiteral("INSERT INTO schema_version (version, name, "
                                       "program_version) VALUES ($1, $2, $3)"),
                        {QByteArray::number(state.version),
                         ("recognised: " + state.recognisedAs).toUtf8(), program},
                        m.number);
            }
            run(conn, QString::fromUtf8(m.sql), {}, m.number);
            run(conn,
                QStringLiteral("INSERT INTO schema_version (version, name, program_version) "
                               "VALUES ($1, $2, $3)"),
                {QByteArray::number(m.number), m.name.toUtf8(), program}, m.number);
            run(conn, QStringLiteral("COMMIT"), {}, m.number);
        } catch (const UpgradeError& e) {
            // ROLLBACK is sent only while the connection is up, and its result is freed unread;
            // the message carries the padded number, e.g. migration 3 named x reads "Migration
            // 0003 (x) failed and was rolled back: ...".
            if (PQstatus(conn) == CONNECTION_OK)
                PQclear(PQexec(conn, "ROLLBACK"));
            throw UpgradeError(QStringLiteral("Migration %1 (%2) failed and was rolled back: %3")
                                   .arg(m.number, 4, 10, QLatin1Char('0'))
                                   .arg(m.name, QString::fromUtf8(e.what()))
                                   .toStdString(),
                               m.number);
        }
        recorded = true;
        ++applied;
        if (hooks.applied)
            hooks.applied(m);
    }
    // Nothing pending but not yet recorded: record the recognised version on its own.
    if (!recorded && state.shape == Shape::Unversioned) {
        // E.g. an unversioned database recognised as version 1 with a chain ending at 1: nothing
        // is pending, so this transaction makes the table and records version 1 alone. An Empty
        // database with nothing pending records nothing.
        run(conn, QStringLiteral("BEGIN"));
        try {
            run(conn, QString::fromLatin1(SchemaVersionTable));
            run(conn,
                QStringLiteral("INSERT INTO schema_version (version, name, program_version) "
                               "VALUES ($1, $2, $3)"),
                {QByteArray::number(state.version), ("recognised: " + state.recognisedAs).toUtf8(),
                 program});
            run(conn, QStringLiteral("COMMIT"));
        } catch (...) {
            // Any failure, not only UpgradeError, rolls back and is rethrown unchanged.
            if (PQstatus(conn) == CONNECTION_OK)
                PQclear(PQexec(conn, "ROLLBACK"));
            throw;
        }
    }
    // The count leaves out the recognised-version row.
    return applied;
}

} // namespace schema
