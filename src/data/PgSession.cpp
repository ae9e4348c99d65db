#include "data/PgSession.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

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

PgSession::PgSession() = default;
PgSession::~PgSession() = default;

void PgSession::open(const ConnectionSettings& settings) {
    settings_ = settings;
    retryCount_ = 0;
    connectNow();
}

void PgSession::connectNow() {
    const QByteArray host = settings_.host.toUtf8();
    const QByteArray port = QByteArray::number(settings_.port);
    const QByteArray db = settings_.database.toUtf8();
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray pass = settings_.password.toUtf8();
    const QByteArray app = settings_.applicationName.toUtf8();
    const QByteArray timeout = QByteArray::number(std::max(2, settings_.connectTimeoutSeconds));
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "application_name",
                          "connect_timeout",
                          "client_encoding",
                          nullptr};
    const char* values[] = {host.constData(),    port.constData(), db.constData(),
                            user.constData(),    pass.constData(), app.constData(),
                            timeout.constData(), "UTF8",           nullptr};
    conn_.reset(PQconnectdbParams(keys, values, 0));
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        const std::string msg = trimmed(PQerrorMessage(conn_.get()));
        conn_.reset();
        throw DbError(msg);
    }
    PQsetNoticeProcessor(
        conn_.get(), [](void*, const char*) {}, nullptr);
    // kept apart from the connection, which may forget it once the session is lost
    sessionPid_ = PQbackendPID(conn_.get());
    if (sessionSetup_)
        sessionSetup_(*this);
}

void PgSession::close() {
    if (!conn_)
        return;
    if (beforeDisconnect_)
        beforeDisconnect_();
    conn_.reset();
}

bool PgSession::isOpen() const {
    return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

int PgSession::backendPid() const {
    return conn_ ? PQbackendPID(conn_.get()) : 0;
}

bool PgSession::isRead(const QString& sql) {
    static const QRegularExpression first(QStringLiteral("^\\s*([A-Za-z]+)"));
    const QString word = first.match(sql).captured(1).toUpper();
    return word == QLatin1String("SELECT") || word == QLatin1String("SHOW") ||
           word == QLatin1String("SET") || word == QLatin1String("VALUES");
}

PgResult PgSession::execRaw(const QString& sql, const SqlParams& params) {
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw DbError("The connection to the database server was lost.", "08006",
                      DbError::Kind::ConnectionLost);

    const PreparedSql prepared = prepareNamed(sql);
    std::vector<std::optional<QByteArray>> texts;
    texts.reserve(prepared.order.size());
    for (const QString& name : prepared.order) {
        auto it = std::find_if(params.begin(), params.end(),
                               [&](const auto& p) { return p.first == name; });
        texts.push_back(it == params.end() ? std::nullopt : paramText(it->second));
    }
    std::vector<const char*> values;
    values.reserve(texts.size());
    for (const auto& t : texts)
        values.push_back(t ? t->constData() : nullptr);

    if (statementObserver_)
        statementObserver_(prepared.text, texts);
    PGresult* raw = PQexecParams(conn_.get(), prepared.text.constData(), int(values.size()),
                                 nullptr, values.data(), nullptr, nullptr, 0);
    PgResult result(raw);
    const ExecStatusType st = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY)
        return result;
    const std::string message =
        trimmed(raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn_.get()));
    const std::string state = sqlStateOf(raw);
    if (sessionGone(conn_.get(), state))
        throw DbError(message.empty() ? "The connection to the database server was lost." : message,
                      state, DbError::Kind::ConnectionLost);
    throw DbError(message, state);
}

PgResult PgSession::exec(const QString& sql, const SqlParams& params) {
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

void PgSession::transaction(const std::function<void()>& body) {
    if (inTransaction_) {
        body();
        return;
    }
    for (;;) {
        try {
            execRaw(QStringLiteral("BEGIN"), {});
            inTransaction_ = true;
            body();
            inTransaction_ = false;
            try {
                execRaw(QStringLiteral("COMMIT"), {});
            } catch (const DbError& e) {
                if (!e.connectionLost())
                    throw;
                throw DbError("The connection to the database server was lost while the change "
                              "was being saved, so it is not known whether it was stored. "
                              "Please check the entry before entering it again.",
                              e.sqlState(), DbError::Kind::CommitUnknown);
            }
            return;
        } catch (const DbError& e) {
            inTransaction_ = false;
            if (e.connectionLost()) {
                handleLoss(e);
                continue;
            }
            if (isOpen())
                PQclear(PQexec(conn_.get(), "ROLLBACK"));
            throw;
        } catch (...) {
            inTransaction_ = false;
            if (isOpen())
                PQclear(PQexec(conn_.get(), "ROLLBACK"));
            throw;
        }
    }
}

void PgSession::reconnectWithBackoff() {
    QElapsedTimer clock;
    clock.start();
    int pauseMs = 100;
    for (;;) {
        try {
            connectNow();
            return;
        } catch (const DbError&) {
            // a server that is restarting refuses connections for a moment
            const qint64 left = reconnectWindowMs_ - clock.elapsed();
            if (left <= 0)
                throw;
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pauseMs, left)));
            pauseMs = std::min(pauseMs * 2, 2000);
        }
    }
}

void PgSession::handleLoss(const DbError& e) {
    if (retryCount_ < 1) {
        ++retryCount_;
        const int lostPid = sessionPid_;
        try {
            reconnectWithBackoff();
        } catch (const DbError& again) {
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
