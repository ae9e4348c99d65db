#pragma once

#include <QByteArray>
#include <QString>
#include <libpq-fe.h>

#include <functional>
#include <stdexcept>
#include <vector>

// The database's schema version and the migrations that bring it forward.
//
// db/migrations/NNNN_short_name.sql are embedded in the build; each is plain SQL applied in its
// own transaction and recorded in schema_version. 0000 lays down the tables the organisation
// had before versions were kept (a fresh install starts there); 0001 brings such a database, or
// one made by an older db/schema.sql, to the current tables and mends rows that the current
// keys would refuse.
namespace schema {

struct Migration {
    int number = 0;
    QString name; // "legacy_base": the file name without number and ".sql"
    QByteArray sql;
};

// The migrations this build carries, in order.
const std::vector<Migration>& bundledMigrations();
// The schema version the program needs: the number of the last bundled migration.
int programSchemaVersion();

enum class Shape {
    Empty,       // no table at all: a fresh install runs the whole chain
    Unversioned, // the program's tables without schema_version (the version is recognised)
    Versioned,   // schema_version present
    Foreign,     // tables, but not the program's
};

struct State {
    Shape shape = Shape::Empty;
    // the database's version; -1 for an empty or foreign database
    int version = -1;
    // for an unversioned database: what it was recognised as
    QString recognisedAs;
};

// A migration that failed: the database is left at the version before it.
class UpgradeError : public std::runtime_error {
public:
    UpgradeError(const std::string& what, int migration = -1)
        : std::runtime_error(what), migration_(migration) {}
    int migration() const { return migration_; }

private:
    int migration_;
};

// Reads which schema a database holds. Writes nothing.
State inspect(PGconn* conn);

// The migrations of `chain` that a database at `state` still needs, in order. Throws
// UpgradeError for a foreign database and one newer than the chain.
std::vector<Migration> pendingMigrations(const State& state, const std::vector<Migration>& chain);

// The session advisory lock an upgrade holds while it runs.
constexpr long long UpgradeLockKey = 7300999000001LL;

struct UpgradeHooks {
    std::function<void(const Migration&)> starting; // before a migration's transaction
    std::function<void(const Migration&)> applied;  // after its COMMIT
    std::function<void(const QString&)> notice;     // a notice the migration raised
    std::function<void()> waitingForLock;           // another upgrade holds the lock
};

// Brings the database to the last migration of `chain`. Two upgrades of one database never run
// at once: the second waits for the first (a session advisory lock) and then finds nothing to do.
// Each migration runs in its own transaction with its schema_version row; a failure rolls that
// migration back, leaves the ones before it in place and throws UpgradeError naming it.
// Returns the number of migrations applied.
int upgrade(PGconn* conn, const QString& programVersion, const UpgradeHooks& hooks = {},
            const std::vector<Migration>& chain = bundledMigrations());

} // namespace schema
