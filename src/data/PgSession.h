#pragma once

#include "data/DbError.h"
#include "data/PgResult.h"
#include "data/SqlParams.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct ConnectionSettings {
    // A server name or address, or a Unix-socket folder; or several, separated by commas, which
    // libpq tries in turn until one of them is a primary that takes writes.
    QString host;
    // One port for every host, or one per host in the same order ("5432,5433").
    QString port = QStringLiteral("5432");
    QString database;
    QString user = QStringLiteral("postgres");
    QString password;
    QString applicationName = QStringLiteral("VestrelDesk");
    int connectTimeoutSeconds = 12;
};

// The program's one database session. Every statement runs here with bound parameters. A
// statement sent a second time is prepared on the server session and from then on run by name,
// so the server does not parse and plan it again (the plans of the row policies included).
//
// A lost connection is survived once per run: the session reconnects, applies its session
// settings again, tells its owner (so a logged-in user's new server session is recorded) and
// runs the failed work again. Reads are simply run again. Writes never run twice: each write
// runs inside a transaction, and a loss before COMMIT was sent re-runs the whole transaction
// (the server rolled it back), while a loss during COMMIT is reported as DbError::CommitUnknown
// and not replayed. The second loss of a run is final: the owner is told to end the program and
// the error goes on.
//
// One statement, pipeline or transaction at a time: a worker thread (the update check at start-up)
// and the main thread may both use the session, and libpq's connection is not theirs to share
// at once (a read sent while the other thread's pipeline is open fails as if the connection were
// lost, and would use up the run's one reconnect). The calls of another thread wait.
//
// A loss is any failure that means the server session is gone: a connection-class SQLSTATE
// (08xxx), the server shutting the session down (57P01-57P03), or a failure without a SQLSTATE
// (a broken socket), whatever PQstatus still says. The one reconnect keeps trying for a few
// seconds with growing pauses, so a server restart during a save does not end the program.
//
// Every connection asks for a primary (target_session_attrs=read-write): with several servers
// listed, a standby that is still read-only is passed over, so after a failover the reconnect
// keeps trying the list until the promoted standby takes writes, or the window ends. A COMMIT that
// the server answers with a warning (it stopped waiting for the synchronous standby, because
// the COMMIT waited longer than the commit wait and was cancelled) is reported as
// DbError::CommitUnknown too: it was not confirmed on a second server.
class PgSession {
public:
    PgSession();
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // Throws DbError when the server cannot be reached or refuses the log-in.
    void open(const ConnectionSettings& settings);
    // Takes over `other`'s server session and settings (the account's own log-in replacing the
    // sign-in session); `other` is left closed. This session's hooks and retry count stay.
    void adopt(PgSession& other);
    const ConnectionSettings& settings() const { return settings_; }
    // A new password as the server stores it (a SCRAM-SHA-256 verifier), computed here: the
    // password's text never travels. Throws DbError when the session is not open.
    QByteArray encryptPassword(const QString& password, const QString& role);
    // An explicit disconnect: the before-disconnect hook runs first.
    void close();
    bool isOpen() const;

    PgResult exec(const QString& sql, const SqlParams& params = {});

    // Reads sent together and answered together: one round trip for all of them (libpq's
    // pipeline mode), each result as exec() would give it, in order. When one fails, the ones
    // after it are not run and its error is thrown once every answer has been read. A lost
    // connection is survived as for a read run alone: after the reconnect all of them run again.
    // Statements that are not reads run one by one through exec().
    struct Statement {
        QString sql;
        SqlParams params;
        // prepared the first time it is sent instead of the second: for a statement whose plan
        // costs more than its run and that is sent again soon (a list read page by page)
        bool prepareAtFirstSend = false;
    };
    std::vector<PgResult> execTogether(const std::vector<Statement>& statements);

    // Runs body's statements in one transaction: all land or none. Nested calls join the outer
    // transaction. The body may run twice after a lost connection, so it must do database work
    // only.
    void transaction(const std::function<void()>& body);
    bool inTransaction() const { return inTransaction_; }

    int backendPid() const;
    // A setting the server reports to the client by itself ("is_superuser",
    // "session_authorization", "server_version"); empty when unknown. No round trip.
    QString parameterStatus(const char* name) const;
    int retryCount() const { return retryCount_; }

    // The texts of DbError::CommitUnknown: the connection went during COMMIT, or the server
    // committed without the synchronous standby's confirmation.
    static const char* const CommitLostText;
    static const char* const CommitUnconfirmedText;

    // Statements every new server session needs ("set enable_sort to off").
    void setSessionSetup(std::function<void(PgSession&)> f) { sessionSetup_ = std::move(f); }
    // Runs after a successful reconnect, once the session setup has run, with the server process
    // id of the session that was lost. It may throw to refuse going on; the failed work is then
    // not run again.
    void setOnReconnected(std::function<void(PgSession&, int lostPid)> f) {
        onReconnected_ = std::move(f);
    }
    // How long the one reconnect keeps trying before the loss counts as final.
    void setReconnectWindowMs(int ms) { reconnectWindowMs_ = ms; }
    static constexpr int DefaultReconnectWindowMs = 30000;
    // How long a COMMIT may wait (for the synchronous standby) before it is cancelled.
    void setCommitWaitMs(int ms) { commitWaitMs_ = ms; }
    static constexpr int DefaultCommitWaitMs = 30000;
    // Told true when a reconnect starts and false when it ends (either way), and true again
    // before each further attempt, so a window that cannot run its event loop meanwhile can
    // still repaint what it shows. Runs on the thread of the failed statement.
    void setOnReconnecting(std::function<void(bool)> f) { onReconnecting_ = std::move(f); }
    // The second lost connection of the run: the program must end.
    void setOnFinalLoss(std::function<void()> f) { onFinalLoss_ = std::move(f); }
    void setBeforeDisconnect(std::function<void()> f) { beforeDisconnect_ = std::move(f); }
    // Told every statement just before it is sent, as the server gets it ($n placeholders) with
    // its parameter texts (nullopt for NULL), and whether it shares the round trip of the
    // statement before it (sent together by execTogether). For benchmarks.
    using StatementObserver = std::function<void(
        const QByteArray& text, const std::vector<std::optional<QByteArray>>&, bool sameRoundTrip)>;
    void setStatementObserver(StatementObserver f) { statementObserver_ = std::move(f); }

    // Whether a statement only reads (SELECT, SHOW, SET, VALUES first): a read is sent again after
    // a lost connection, anything else runs in a transaction of its own and is sent once.
    static bool isRead(const QString& sql);

private:
    struct ConnDeleter {
        void operator()(PGconn* c) const { PQfinish(c); }
    };

    // The name under which this connection has prepared a statement's text ($n placeholders),
    // or nullptr to send it unprepared: a statement is prepared the second time it is sent, so
    // that from then on the server neither parses nor plans it again for each run.
    const char* preparedName(const QByteArray& text, int paramCount, bool atFirstSend = false);
    void forgetPrepared();

    PgResult execRaw(const QString& sql, const SqlParams& params);
    // Leaves the transaction state after a failure; whether the server had its BEGIN (and so a
    // transaction to roll back).
    bool endFailedTransaction();
    void commitWithin(int waitMs);
    std::vector<PgResult> execTogetherRaw(const std::vector<Statement>& statements);
    void connectNow(int timeoutSeconds = 0);
    void reconnectWithBackoff();
    void handleLoss(const DbError& e);
    static void receiveNotice(void* self, const PGresult* notice);

    std::unique_ptr<PGconn, ConnDeleter> conn_;
    // recursive: a transaction's body runs its statements through exec()
    mutable std::recursive_mutex mutex_;
    ConnectionSettings settings_;
    int retryCount_ = 0;
    bool inTransaction_ = false;
    // BEGIN is sent with the transaction's first statement, in one round trip
    bool beginPending_ = false;
    std::function<void(PgSession&)> sessionSetup_;
    std::function<void(PgSession&, int)> onReconnected_;
    int reconnectWindowMs_ = DefaultReconnectWindowMs;
    std::function<void(bool)> onReconnecting_;
    int commitWaitMs_ = DefaultCommitWaitMs;
    bool committing_ = false;
    bool commitWarned_ = false; // a WARNING arrived while COMMIT ran
    int sessionPid_ = 0;        // server process id of the session last opened
    std::function<void()> onFinalLoss_;
    std::function<void()> beforeDisconnect_;
    StatementObserver statementObserver_;
    struct PreparedEntry {
        QByteArray name; // empty until prepared
        int uses = 0;
    };
    // of the connection in conn_, emptied whenever another connection takes its place
    QHash<QByteArray, PreparedEntry> prepared_;
    int preparedCount_ = 0;
};
