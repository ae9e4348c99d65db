#include "data/PgSession.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <string_view>
#include <vector>

namespace {

std::string sqlStateOf(const PGresult* r) {
    const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

std::string trimmed(const char* s) {
    std::string out = s ? s : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The server session is gone: a connection failure, the server ending the session (admin
// shutdown, crash shutdown, cannot connect now), or a failure libpq reports without any SQLSTATE,
// which only the client side produces (a broken socket, "server closed the connection
// unexpectedly").
bool sessionGone(PGconn* conn, const std::string& sqlState) {
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    if (sqlState.empty())
        return true;
    if (sqlState.compare(0, 2, "08") == 0)
        return true;
    return sqlState == "57P01" || sqlState == "57P02" || sqlState == "57P03";
}

} // namespace

const char* const PgSession::CommitLostText =
    "The connection to the database server was lost while the change was being saved, so it "
    "may not have been saved; please check the entry before entering it again.";
const char* const PgSession::CommitUnconfirmedText =
    "The database server did not confirm that the change reached its standby server, so it may "
    "not have been saved; please check the entry before entering it again.";

PgSession::PgSession() = default;
PgSession::~PgSession() = default;

void PgSession::open(const ConnectionSettings& settings) {
    settings_ = settings;
    retryCount_ = 0;
    connectNow();
}

void PgSession::adopt(PgSession& other) {
    const std::scoped_lock lock(mutex_, other.mutex_);
    conn_ = std::move(other.conn_);
    prepared_ = std::move(other.prepared_);
    preparedCount_ = other.preparedCount_;
    other.forgetPrepared();
    settings_ = other.settings_;
    sessionPid_ = other.sessionPid_;
    other.settings_.password.clear();
    if (conn_)
        PQsetNoticeReceiver(conn_.get(), &PgSession::receiveNotice, this);
}

void PgSession::receiveNotice(void* self, const PGresult* notice) {
    auto* session = static_cast<PgSession*>(self);
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    // Only what the server says during COMMIT matters; any other notice is dropped, as before.
    if (session->committing_ && severity && std::string_view(severity) == "WARNING")
        session->commitWarned_ = true;
}

QByteArray PgSession::encryptPassword(const QString& password, const QString& role) {
    const std::lock_guard lock(mutex_);
    if (!conn_)
        throw DbError("The database connection is not open.", "08003",
                      DbError::Kind::ConnectionLost);
    const QByteArray pass = password.toUtf8();
    const QByteArray user = role.toUtf8();
    char* verifier =
        PQencryptPasswordConn(conn_.get(), pass.constData(), user.constData(), "scram-sha-256");
    if (!verifier)
        throw DbError(trimmed(PQerrorMessage(conn_.get())));
    QByteArray out(verifier);
    PQfreemem(verifier);
    return out;
}

void PgSession::connectNow(int timeoutSeconds) {
    const QByteArray host = settings_.host.toUtf8();
    const QByteArray port = settings_.port.toUtf8();
    const QByteArray db = settings_.database.toUtf8();
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray pass = settings_.password.toUtf8();
    const QByteArray app = settings_.applicationName.toUtf8();
    // libpq waits this long for each host of the list in turn
    const QByteArray timeout = QByteArray::number(
        std::max(2, timeoutSeconds > 0 ? timeoutSeconds : settings_.connectTimeoutSeconds));
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "application_name",
                          "connect_timeout",
                          "client_encoding",
                          "target_session_attrs",
                          nullptr};
    const char* values[] = {
        host.constData(), port.constData(),    db.constData(), user.constData(), pass.constData(),
        app.constData(),  timeout.constData(), "UTF8",         "read-write",     nullptr};
    forgetPrepared();
    conn_.reset(PQconnectdbParams(keys, values, 0));
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        const std::string msg = trimmed(PQerrorMessage(conn_.get()));
        conn_.reset();
        throw DbError(msg);
    }
    PQsetNoticeReceiver(conn_.get(), &PgSession::receiveNotice, this);
    // kept apart from the connection, which may forget it once the session is lost
    sessionPid_ = PQbackendPID(conn_.get());
    if (sessionSetup_)
        sessionSetup_(*this);
}

void PgSession::close() {
    const std::lock_guard lock(mutex_);
    if (!conn_)
        return;
    if (beforeDisconnect_)
        beforeDisconnect_();
    conn_.reset();
    forgetPrepared();
}

bool PgSession::isOpen() const {
    return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

int PgSession::backendPid() const {
    return conn_ ? PQbackendPID(conn_.get()) : 0;
}

QString PgSession::parameterStatus(const char* name) const {
    const char* v = conn_ ? PQparameterStatus(conn_.get(), name) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

namespace {

// Whether the statement's first word is one of the keywords, whatever its letter case: the
// word starts after any white space and ends before anything but a letter, digit or "_".
template <typename View>
bool startsWithKeyword(View sql, std::initializer_list<QLatin1StringView> keywords) {
    qsizetype start = 0;
    while (start < sql.size() && QChar(sql.at(start)).isSpace())
        ++start;
    qsizetype end = start;
    while (end < sql.size() &&
           (QChar(sql.at(end)).isLetterOrNumber() || QChar(sql.at(end)) == u'_'))
        ++end;
    const View word = sql.sliced(start, end - start);
    return std::any_of(keywords.begin(), keywords.end(), [&](QLatin1StringView keyword) {
        return word.compare(keyword, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

bool PgSession::isRead(const QString& sql) {
    using namespace Qt::StringLiterals;
    return startsWithKeyword(QStringView(sql), {"SELECT"_L1, "SHOW"_L1, "SET"_L1, "VALUES"_L1});
}

namespace {

// A statement as the server gets it: $n placeholders and the texts of its parameters.
struct BoundStatement {
    PreparedSql prepared;
    std::vector<std::optional<QByteArray>> texts;
    std::vector<const char*> values;
};

BoundStatement bind(const QString& sql, const SqlParams& params) {
    BoundStatement b{prepareNamed(sql), {}, {}};
    b.texts.reserve(b.prepared.order.size());
    for (const QString& name : b.prepared.order) {
        auto it = std::find_if(params.begin(), params.end(),
                               [&](const auto& p) { return p.first == name; });
        b.texts.push_back(it == params.end() ? std::nullopt : paramText(it->second));
    }
    b.values.reserve(b.texts.size());
    for (const auto& t : b.texts)
        b.values.push_back(t ? t->constData() : nullptr);
    return b;
}

bool succeeded(const PGresult* raw) {
    const ExecStatusType st = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
}

DbError failureOf(PGconn* conn, const PGresult* raw) {
    const std::string message = trimmed(raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn));
    const std::string state = sqlStateOf(raw);
    if (sessionGone(conn, state))
        return DbError(message.empty() ? "The connection to the database server was lost."
                                       : message,
                       state, DbError::Kind::ConnectionLost);
    return DbError(message, state);
}

DbError lostConnection() {
    return DbError("The connection to the database server was lost.", "08006",
                   DbError::Kind::ConnectionLost);
}

} // namespace

const char* PgSession::preparedName(const QByteArray& text, int paramCount, bool atFirstSend) {
    // Only statements the planner plans; BEGIN, COMMIT, SET and their kind gain nothing.
    using namespace Qt::StringLiterals;
    constexpr int kMostPrepared = 256;
    auto it = prepared_.find(text);
    if (it != prepared_.end() && !it->name.isEmpty())
        return it->name.constData();
    if (it == prepared_.end()) {
        if (prepared_.size() >= 4 * kMostPrepared ||
            !startsWithKeyword(QLatin1StringView(text), {"SELECT"_L1, "INSERT"_L1, "UPDATE"_L1,
                                                         "DELETE"_L1, "WITH"_L1, "VALUES"_L1}))
            return nullptr;
        it = prepared_.insert(text, PreparedEntry{{}, 0});
    }
    if (++it->uses < (atFirstSend ? 1 : 2) || preparedCount_ >= kMostPrepared)
        return nullptr;
    const QByteArray name = "vd_" + QByteArray::number(++preparedCount_);
    PGresult* raw = PQprepare(conn_.get(), name.constData(), text.constData(), paramCount, nullptr);
    const PgResult kept(raw);
    if (!succeeded(raw))
        throw failureOf(conn_.get(), raw);
    it->name = name;
    return it->name.constData();
}

void PgSession::forgetPrepared() {
    prepared_.clear();
    preparedCount_ = 0;
}

PgResult PgSession::execRaw(const QString& sql, const SqlParams& params) {
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw lostConnection();

    if (beginPending_)
        return std::move(execTogetherRaw({{sql, params}}).front());
    const BoundStatement b = bind(sql, params);
    if (statementObserver_)
        statementObserver_(b.prepared.text, b.texts, false);
    const int n = int(b.values.size());
    const char* name = preparedName(b.prepared.text, n);
    PGresult* raw = name
                        ? PQexecPrepared(conn_.get(), name, n, b.values.data(), nullptr, nullptr, 0)
                        : PQexecParams(conn_.get(), b.prepared.text.constData(), n, nullptr,
                                       b.values.data(), nullptr, nullptr, 0);
    PgResult result(raw);
    if (succeeded(raw))
        return result;
    throw failureOf(conn_.get(), raw);
}

void PgSession::commitWithin(int waitMs) {
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw lostConnection();
    PGconn* c = conn_.get();
    if (statementObserver_)
        statementObserver_(QByteArrayLiteral("COMMIT"), {}, false);
    if (PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
        throw failureOf(c, nullptr);
    // The server's statement time-out ends before a COMMIT waits for the synchronous standby,
    // so without this limit a save would wait for a standby that is down as long as it stays
    // down. Cancelled, the server commits on its own and warns, which makes it CommitUnknown.
    QElapsedTimer clock;
    clock.start();
    bool cancelled = false;
    while (PQisBusy(c)) {
        const qint64 left = waitMs - clock.elapsed();
        if (left <= 0 && !cancelled) {
            cancelled = true;
            if (PGcancel* cancel = PQgetCancel(c)) {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
        }
        pollfd wait{PQsocket(c), POLLIN, 0};
        if (poll(&wait, 1, cancelled ? 1000 : int(std::min<qint64>(left, 1000))) < 0 &&
            errno != EINTR)
            break;
        if (PQconsumeInput(c) != 1)
            break;
    }
    std::optional<DbError> failure;
    while (PGresult* raw = PQgetResult(c)) {
        PgResult r(raw);
        if (!failure && !succeeded(raw))
            failure = failureOf(c, raw);
        if (PQstatus(c) == CONNECTION_BAD)
            break;
    }
    if (failure)
        throw *failure;
    if (PQstatus(c) == CONNECTION_BAD)
        throw lostConnection();
}

std::vector<PgResult> PgSession::execTogetherRaw(const std::vector<Statement>& statements) {
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw lostConnection();
    PGconn* c = conn_.get();
    std::vector<BoundStatement> bound;
    bound.reserve(statements.size() + 1);
    std::vector<const char*> names;
    // a transaction's BEGIN goes ahead of its first statements, in the same round trip
    const bool begin = beginPending_;
    if (begin) {
        bound.push_back(bind(QStringLiteral("BEGIN"), {}));
        names.push_back(nullptr);
    }
    for (const Statement& st : statements) {
        bound.push_back(bind(st.sql, st.params));
        names.push_back(preparedName(bound.back().prepared.text, int(bound.back().values.size()),
                                     st.prepareAtFirstSend));
    }

    if (PQenterPipelineMode(c) != 1)
        throw failureOf(c, nullptr);
    bool sent = true;
    for (size_t i = 0; i < bound.size() && sent; ++i) {
        if (statementObserver_)
            statementObserver_(bound[i].prepared.text, bound[i].texts, i > 0);
        const int n = int(bound[i].values.size());
        sent = (names[i] ? PQsendQueryPrepared(c, names[i], n, bound[i].values.data(), nullptr,
                                               nullptr, 0)
                         : PQsendQueryParams(c, bound[i].prepared.text.constData(), n, nullptr,
                                             bound[i].values.data(), nullptr, nullptr, 0)) == 1;
    }
    if (!sent || PQpipelineSync(c) != 1) {
        // a connection that could not take the statements is in no known state: it is
        // given up, and the loss handling connects anew
        conn_.reset();
        throw lostConnection();
    }
    // from here on the server has the BEGIN: a failure leaves a transaction to roll back
    beginPending_ = false;

    // Every answer is read, up to the sync point, so the connection is left ready for the next
    // statement whatever happened; the first failure is thrown afterwards.
    std::vector<PgResult> out;
    out.reserve(bound.size());
    std::optional<DbError> failure;
    for (size_t i = 0; i < bound.size(); ++i) {
        PgResult kept;
        while (PGresult* raw = PQgetResult(c)) {
            PgResult r(raw);
            if (!failure && !succeeded(raw) && PQresultStatus(raw) != PGRES_PIPELINE_ABORTED)
                failure = failureOf(c, raw);
            else if (kept.isNull())
                kept = std::move(r);
            if (PQstatus(c) == CONNECTION_BAD)
                throw failure ? *failure : lostConnection();
        }
        out.push_back(std::move(kept));
        if (PQstatus(c) == CONNECTION_BAD)
            throw failure ? *failure : lostConnection();
    }
    bool synced = false;
    while (PGresult* raw = PQgetResult(c)) {
        synced = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
        PQclear(raw);
        if (synced || PQstatus(c) == CONNECTION_BAD)
            break;
    }
    if (!synced || PQexitPipelineMode(c) != 1) {
        conn_.reset();
        throw failure ? *failure : lostConnection();
    }
    if (failure)
        throw *failure;
    if (begin)
        out.erase(out.begin());
    return out;
}

std::vector<PgResult> PgSession::execTogether(const std::vector<Statement>& statements) {
    const std::lock_guard lock(mutex_);
    const bool allReads = std::all_of(statements.begin(), statements.end(),
                                      [](const Statement& st) { return isRead(st.sql); });
    if (!allReads || statements.size() < 2) {
        std::vector<PgResult> out;
        for (const Statement& st : statements)
            out.push_back(exec(st.sql, st.params));
        return out;
    }
    if (inTransaction_)
        return execTogetherRaw(statements);
    for (;;) {
        try {
            return execTogetherRaw(statements);
        } catch (const DbError& e) {
            if (!e.connectionLost())
                throw;
            handleLoss(e);
        }
    }
}

PgResult PgSession::exec(const QString& sql, const SqlParams& params) {
    const std::lock_guard lock(mutex_);
    if (inTransaction_)
        return execRaw(sql, params);
    if (!isRead(sql)) {
        PgResult out;
        transaction([&] { out = execRaw(sql, params); });
        return out;
    }
    for (;;) {
        try {
            return execRaw(sql, params);
        } catch (const DbError& e) {
            if (!e.connectionLost())
                throw;
            handleLoss(e);
        }
    }
}

bool PgSession::endFailedTransaction() {
    inTransaction_ = false;
    const bool begun = !beginPending_;
    beginPending_ = false;
    return begun;
}

void PgSession::transaction(const std::function<void()>& body) {
    const std::lock_guard lock(mutex_);
    if (inTransaction_) {
        body();
        return;
    }
    for (;;) {
        try {
            beginPending_ = true;
            inTransaction_ = true;
            body();
            inTransaction_ = false;
            if (beginPending_) {
                // the body sent nothing: there is no transaction to end
                beginPending_ = false;
                return;
            }
            committing_ = true;
            commitWarned_ = false;
            try {
                commitWithin(commitWaitMs_);
                committing_ = false;
            } catch (const DbError& e) {
                committing_ = false;
                if (!e.connectionLost())
                    throw;
                throw DbError(CommitLostText, e.sqlState(), DbError::Kind::CommitUnknown);
            }
            // The server committed but warned: it stopped waiting for the synchronous standby
            // (a cancel or a time-out), so the change may be on this server alone and would be
            // gone after a failover.
            if (commitWarned_)
                throw DbError(CommitUnconfirmedText, "01000", DbError::Kind::CommitUnknown);
            return;
        } catch (const DbError& e) {
            const bool begun = endFailedTransaction();
            if (e.connectionLost()) {
                handleLoss(e);
                continue;
            }
            if (begun && isOpen())
                PQclear(PQexec(conn_.get(), "ROLLBACK"));
            throw;
        } catch (...) {
            if (endFailedTransaction() && isOpen())
                PQclear(PQexec(conn_.get(), "ROLLBACK"));
            throw;
        }
    }
}

void PgSession::reconnectWithBackoff() {
    QElapsedTimer clock;
    clock.start();
    int pauseMs = 100;
    // A server that is restarting refuses connections for a moment; after a failover the old
    // primary is gone and the standby takes writes only once it has been promoted. The pauses
    // stay short (at most a second), so the promoted server is found soon after it is ready.
    // A host that does not answer at all costs at most a few seconds per attempt.
    for (;;) {
        if (onReconnecting_)
            onReconnecting_(true);
        try {
            const qint64 left = reconnectWindowMs_ - clock.elapsed();
            connectNow(int(std::clamp<qint64>(left / 1000, 2, 5)));
            return;
        } catch (const DbError&) {
            const qint64 left = reconnectWindowMs_ - clock.elapsed();
            if (left <= 0)
                throw;
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pauseMs, left)));
            pauseMs = std::min(pauseMs * 2, 1000);
        }
    }
}

void PgSession::handleLoss(const DbError& e) {
    if (retryCount_ < 1) {
        ++retryCount_;
        const int lostPid = sessionPid_;
        try {
            reconnectWithBackoff();
            if (onReconnecting_)
                onReconnecting_(false);
        } catch (const DbError& again) {
            if (onReconnecting_)
                onReconnecting_(false);
            retryCount_ = 0;
            if (onFinalLoss_)
                onFinalLoss_();
            throw DbError(again.what(), again.sqlState(), DbError::Kind::ConnectionLost);
        }
        if (onReconnected_)
            onReconnected_(*this, lostPid);
        return;
    }
    retryCount_ = 0;
    if (onFinalLoss_)
        onFinalLoss_();
    throw e;
}
