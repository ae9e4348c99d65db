#pragma once

// What the commands of vestrel-admin share: the server they work on, its connection, statements
// with text parameters, what the tool says, and the programs of PostgreSQL it runs.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <libpq-fe.h>

#include <memory>

namespace admin {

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

// Writes "vestrel-admin: message" to standard error; returns `code`.
int fail(const QString& message, int code = 1);
// One line to standard output, flushed.
void say(const QString& line);

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Runs a statement with text parameters; on failure `error` holds the server's message and
// `state` its SQLSTATE, and the result is null.
Result query(PGconn* c, const QString& sql, const QStringList& params, QString* error,
             QString* state = nullptr);
QString firstValue(const Result& r);

// A line typed at the terminal without echo; empty without a terminal.
QString askHidden(const QString& prompt);

// Connects with libpq's usual sources for what is not given (PGPASSWORD, ~/.pgpass, PGUSER);
// asks for the password at the terminal when the server wants one and none was found.
Conn connectTo(Target& t, const QString& database, QString* error);

// The environment of a PostgreSQL program that reaches the server as this tool does: the
// password, when there is one, travels in the child's environment only.
QProcessEnvironment childEnvironment(const Target& t);
// Runs a PostgreSQL program to its end; false with its error output in `error` when it fails.
bool runTool(const QString& program, const QStringList& args, const Target& t, QString* error);

} // namespace admin
