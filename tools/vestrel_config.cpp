// vestrel-config: writes the enciphered connection values of Vestrel Desk into
// System_Control.ini, each beside the key it was enciphered with.

#include "data/Cipher.h"
#include "data/IniFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

// Prints the message on stderr under the tool's name and returns exit code 1, so every check in
// main can end the run with a single return fail(...).
int fail(const QString& message) {
    std::fprintf(stderr, "vestrel-config: %s\n", qPrintable(message));
    return 1;
}

// Enciphers one value with a key that keeps the text intact in the INI file.
bool writeEnciphered(const QString& ini, const QString& keyName, const QString& valueName,
                     const QString& plain, QString* error) {
    // Enciphering works on 8-bit characters, so any character above 0xFF is refused before a key
    // is sought: "Café" (é is 0xE9) passes, while a password containing "€" (0x20AC) is rejected
    // with an error naming the value.
    for (QChar c : plain) {
        if (c.unicode() > 0xFF) {
            *error = valueName + " may only hold Latin-1 characters";
            return false;
        }
    }
    // bounded(65536) yields 0 to 65535, which fits a uint16_t exactly, so the cast loses nothing;
    // the random start means two runs with the same plain text usually store different keys and
    // ciphertexts.
    const auto start = static_cast<std::uint16_t>(QRandomGenerator::global()->bounded(65536));
    // An empty result means no key could be found for this text, which is reported as the text
    // being too long; nothing is written to the file in that case.
    const auto key = Cipher::pickKey(plain, start);
    if (!key) {
        *error = valueName + " is too long to be enciphered for the configuration file";
        return false;
    }
    // The key goes under its own name ("1", "2" or "3") in [Sql_config], and the ciphertext goes
    // under the value's name, so a reader needs both entries to recover the text.
    IniFile::writeString(ini, QStringLiteral("Sql_config"), keyName, QString::number(*key));
    IniFile::writeString(ini, QStringLiteral("Sql_config"), valueName,
                         Cipher::EncryptStr(plain, *key));
    return true;
}

} // namespace

// Checks every argument before the file is touched, then writes the three enciphered values, the
// clear keys and the optional [upControl] keys; any failure prints a message and exits with 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestrel-config"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the database connection of Vestrel Desk into its configuration "
                       "file (System_Control.ini beside the program).\n"
                       "The server, database and password are enciphered, each with a key "
                       "chosen so that the text survives the INI file; the keys are stored "
                       "beside them in [Sql_config] as \"1\" (Password), \"2\" (Server) and "
                       "\"3\" (Database). The database role is written in clear as \"User\": "
                       "it is no secret (every session shows it on the server), only its "
                       "password is. [upControl] \"version\" and \"Upname\" are written when "
                       "given. Every other key of the file is kept.\n"
                       "HOST may be a server name, an address or a Unix-socket folder, or a "
                       "list of them separated by commas (a primary and its standbys): the "
                       "program connects to whichever of them takes writes, and after a "
                       "failover finds the promoted standby by itself. The first server is "
                       "enciphered as \"Server\"; a list is written in clear as \"Hosts\" "
                       "(server names are no secret). --port gives one port for every server or "
                       "one per server, in the same order; it is written in clear as "
                       "\"Port\".\n"
                       "The role should be the program's own role of db/roles.sql "
                       "(vestrel_clerk); the program refuses to log in as a superuser."));
    parser.addHelpOption();
    const QCommandLineOption iniOpt(QStringLiteral("ini"),
                                    QStringLiteral("The configuration file to write."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("Database server."),
                                       QStringLiteral("HOST"));
    // Because of the default "5432", an absent --port still yields a value, which is why --port is
    // not in the required list below and is always written.
    const QCommandLineOption portOpt(
        QStringLiteral("port"),
        QStringLiteral("The servers' port, or one port per server separated by commas "
                       "(default 5432)."),
        QStringLiteral("PORTS"), QStringLiteral("5432"));
    const QCommandLineOption dbOpt(QStringLiteral("database"), QStringLiteral("Database name."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption userOpt(
        QStringLiteral("user"),
        QStringLiteral("Database role the program logs in as. Without it the file's role is "
                       "kept; a file without one logs in as \"postgres\"."),
        QStringLiteral("NAME"));
    const QCommandLineOption passOpt(QStringLiteral("password"),
                                     QStringLiteral("Password of the database role."),
                                     QStringLiteral("PASSWORD"));
    const QCommandLineOption versionOpt(QStringLiteral("version"),
                                        QStringLiteral("Installed program version."),
                                        QStringLiteral("VERSION"));
    const QCommandLineOption updaterOpt(QStringLiteral("updater"),
                                        QStringLiteral("File name of the updater program."),
                                        QStringLiteral("FILE"));
    parser.addOptions(
        {iniOpt, serverOpt, portOpt, dbOpt, userOpt, passOpt, versionOpt, updaterOpt});
    // process() prints the help or a parse error and ends the program on its own, so the code
    // below only runs with options that parsed.
    parser.process(app);

    // --user, --port, --version and --updater are optional; for a missing required option,
    // names().first() supplies the bare name, e.g. "--database is required".
    for (const auto* opt : {&iniOpt, &serverOpt, &dbOpt, &passOpt}) {
        if (!parser.isSet(*opt))
            return fail(QStringLiteral("--%1 is required (see --help)").arg(opt->names().first()));
    }
    const QString ini = parser.value(iniOpt);
    const QString user = parser.value(userOpt);
    // An empty user is only refused when --user is given; without it the file's existing User is
    // left alone.
    if (parser.isSet(userOpt)) {
        // the program reads the value trimmed; a line break would end the INI line
        const bool control =
            std::any_of(user.begin(), user.end(), [](QChar c) { return c.unicode() < 0x20; });
        // For example, " clerk" fails because trimming changes it, "" fails as empty, and a tab
        // (0x09) fails as a control character.
        if (user.trimmed().isEmpty() || user.trimmed() != user || control)
            return fail(QStringLiteral("--user needs a role name without surrounding blanks or "
                                       "control characters"));
    }
    // libpq takes the lists as they are; a mistake found here is one the clerk never meets
    const QStringList hosts = parser.value(serverOpt).split(QLatin1Char(','));
    // "db1,db2" passes, while "db1, db2" fails because " db2" differs from its trimmed form, and
    // "db1,,db2" or an empty --server= fail because an entry is empty.
    if (std::any_of(hosts.begin(), hosts.end(),
                    [](const QString& h) { return h.trimmed().isEmpty() || h.trimmed() != h; }))
        return fail(QStringLiteral("--server wants one server, or servers separated by commas, "
                                   "without blanks around them"));
    // Each comma-separated entry must be an integer from 1 to 65535 with no blanks around it: "0",
    // "70000", "abc" and " 5433" are all refused.
    const QStringList ports = parser.value(portOpt).split(QLatin1Char(','));
    for (const QString& p : ports) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n <= 0 || n > 65535 || p != p.trimmed())
            return fail(QStringLiteral("--port wants port numbers, not \"%1\"").arg(p));
    }
    // A single port applies to every server; otherwise the counts must match. For example, three
    // servers with "5432,5433" fail with "2 ports for 3 servers".
    if (ports.size() != 1 && ports.size() != hosts.size())
        return fail(QStringLiteral("--port gives %1 ports for %2 servers: give one for all, or "
                                   "one per server")
                        .arg(ports.size())
                        .arg(hosts.size()));
    try {
        QString error;
        // The values are written in the order Password, Server, Database, and || stops at the
        // first failure. Values already written stay in the file, and error holds the message of
        // the one that failed.
        if (!writeEnciphered(ini, QStringLiteral("1"), QStringLiteral("Password"),
                             parser.value(passOpt), &error) ||
            !writeEnciphered(ini, QStringLiteral("2"), QStringLiteral("Server"), hosts.first(),
                             &error) ||
            !writeEnciphered(ini, QStringLiteral("3"), QStringLiteral("Database"),
                             parser.value(dbOpt), &error))
            return fail(error);
        // User is written in clear and only when given, keeping the file's role otherwise.
        if (parser.isSet(userOpt))
            IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("User"), user);
        // Port and Hosts are written on every run. For a single server, Hosts is overwritten with
        // an empty value, so a list from an earlier run no longer applies.
        IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("Port"),
                             parser.value(portOpt));
        // a list would rarely survive enciphering whole: the first server is enciphered as
        // before, the list is kept in clear
        IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("Hosts"),
                             hosts.size() > 1 ? parser.value(serverOpt) : QString());
        // The [upControl] entries are only changed when their option is given.
        if (parser.isSet(versionOpt))
            IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("version"),
                                 parser.value(versionOpt));
        if (parser.isSet(updaterOpt))
            IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("Upname"),
                                 parser.value(updaterOpt));
    } catch (const std::exception& e) {
        // An exception thrown while writing the file ends the run with exit code 1 and its
        // message.
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
