/*
 * Shared helpers of vestrel-admin: messages to standard error and output, libpq statements whose
 * results Result owns and whose failures come back as a message and SQLSTATE, and connections that
 * ask for a missing password at the terminal. connectTo writes a prompted user and password back
 * into the Target. A later childEnvironment or runTool for the same Target therefore reaches the
 * server with those credentials without asking again.
 */
#include "AdminSupport.h"

#include <QProcess>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace admin {

int fail(const QString& message, int code) {
    std::fprintf(stderr, "vestrel-admin: %s\n", qPrintable(message));
    return code;
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Runs a statement with text parameters; on failure `error` holds the server's message and
// `state` its SQLSTATE.
Result query(PGconn* c, const QString& sql, const QStringList& params, QString* error,
             QString* state) {
    // All UTF-8 copies are made before any pointer is taken, and they live until the call returns,
    // so every parameter pointer stays valid while PQexecParams reads it.
    std::vector<QByteArray> raw;
    for (const QString& p : params)
        raw.push_back(p.toUtf8());
    std::vector<const char*> values;
    for (const QByteArray& p : raw)
        values.push_back(p.constData());
    // Null types let the server infer each parameter's type. Null lengths and formats send every
    // parameter as text, and the final 0 asks for text results.
    Result r(PQexecParams(c, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0));
    const auto st = PQresultStatus(r.get());
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
        return r;
    const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
    *error = QString::fromUtf8(primary ? primary : PQerrorMessage(c)).trimmed();
    if (state) {
        const char* code = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        *state = QString::fromLatin1(code ? code : "");
    }
    return nullptr;
}

QString firstValue(const Result& r) {
    // An empty string stands for a failed query, no rows and SQL NULL alike. Callers tell a
    // failure apart by the message query left in error.
    return r && PQntuples(r.get()) > 0 && !PQgetisnull(r.get(), 0, 0)
               ? QString::fromUtf8(PQgetvalue(r.get(), 0, 0))
               : QString();
}

// A line typed at the terminal without echo; empty without a terminal.
QString askHidden(const QString& prompt) {
    if (!isatty(STDIN_FILENO))
        return {};
    // The prompt goes to standard error, so standard output carries only the tool's results.
    std::fprintf(stderr, "%s", qPrintable(prompt));
    std::fflush(stderr);
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH discards anything typed before the prompt, so it cannot be read as the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    for (int ch = std::getchar(); ch != EOF && ch != '\n'; ch = std::getchar())
        line.push_back(char(ch));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The typed newline was not echoed, so one is printed to end the prompt's line.
    std::fprintf(stderr, "\n");
    return QString::fromStdString(line);
}

// Connects with libpq's usual sources for what is not given (PGPASSWORD, ~/.pgpass, PGUSER).
Conn connectTo(Target& t, const QString& database, QString* error) {
    // At most two attempts are made, and the second runs only after a password was typed in answer
    // to the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Rebuilt on each attempt, because the first may have filled in t.user and t.password.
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
        // The final 0 keeps libpq from reading the database name as a whole connection string.
        Conn c(PQconnectdbParams(keys.data(), values.data(), 0));
        if (PQstatus(c.get()) == CONNECTION_OK)
            return c;
        if (attempt == 0 && t.password.isEmpty() && PQconnectionNeedsPassword(c.get())) {
            // With no user given, the prompt names the role libpq chose by default, and that role
            // stays in t for later calls.
            if (t.user.isEmpty())
                t.user = QString::fromUtf8(PQuser(c.get()));
            t.password = askHidden(QStringLiteral("Password for %1: ").arg(t.user));
            // An empty answer, including the one returned without a terminal, ends the attempts
            // with libpq's error.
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
    // Without a user or password of its own, the child keeps any PGUSER or PGPASSWORD it
    // inherited.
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
    // With standard input closed, a program that would read input gets end of file instead of
    // waiting.
    p.closeWriteChannel();
    // -1 waits with no time limit, since a dump or restore may run long.
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2")
                     .arg(program, QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

} // namespace admin
