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

int fail(const QString& message) {
    std::fprintf(stderr, "vestrel-config: %s\n", qPrintable(message));
    return 1;
}

// Enciphers one value with a key that keeps the text intact in the INI file.
bool writeEnciphered(const QString& ini, const QString& keyName, const QString& valueName,
                     const QString& plain, QString* error) {
    for (QChar c : plain) {
        if (c.unicode() > 0xFF) {
            *error = valueName + " may only hold Latin-1 characters";
            return false;
        }
    }
    const auto start = static_cast<std::uint16_t>(QRandomGenerator::global()->bounded(65536));
    const auto key = Cipher::pickKey(plain, start);
    if (!key) {
        *error = valueName + " is too long to be enciphered for the configuration file";
        return false;
    }
    IniFile::writeString(ini, QStringLiteral("Sql_config"), keyName, QString::number(*key));
    IniFile::writeString(ini, QStringLiteral("Sql_config"), valueName,
                         Cipher::EncryptStr(plain, *key));
    return true;
}

} // namespace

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
                       "HOST may be a server name, an address or a Unix-socket folder.\n"
                       "The role should be the program's own role of db/roles.sql "
                       "(vestrel_clerk); the program refuses to log in as a superuser."));
    parser.addHelpOption();
    const QCommandLineOption iniOpt(QStringLiteral("ini"),
                                    QStringLiteral("The configuration file to write."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("Database server."),
                                       QStringLiteral("HOST"));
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
    parser.addOptions({iniOpt, serverOpt, dbOpt, userOpt, passOpt, versionOpt, updaterOpt});
    parser.process(app);

    for (const auto* opt : {&iniOpt, &serverOpt, &dbOpt, &passOpt}) {
        if (!parser.isSet(*opt))
            return fail(QStringLiteral("--%1 is required (see --help)").arg(opt->names().first()));
    }
    const QString ini = parser.value(iniOpt);
    const QString user = parser.value(userOpt);
    if (parser.isSet(userOpt)) {
        // the program reads the value trimmed; a line break would end the INI line
        const bool control =
            std::any_of(user.begin(), user.end(), [](QChar c) { return c.unicode() < 0x20; });
        if (user.trimmed().isEmpty() || user.trimmed() != user || control)
            return fail(QStringLiteral("--user needs a role name without surrounding blanks or "
                                       "control characters"));
    }
    try {
        QString error;
        if (!writeEnciphered(ini, QStringLiteral("1"), QStringLiteral("Password"),
                             parser.value(passOpt), &error) ||
            !writeEnciphered(ini, QStringLiteral("2"), QStringLiteral("Server"),
                             parser.value(serverOpt), &error) ||
            !writeEnciphered(ini, QStringLiteral("3"), QStringLiteral("Database"),
                             parser.value(dbOpt), &error))
            return fail(error);
        if (parser.isSet(userOpt))
            IniFile::writeString(ini, QStringLiteral("Sql_config"), QStringLiteral("User"), user);
        if (parser.isSet(versionOpt))
            IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("version"),
                                 parser.value(versionOpt));
        if (parser.isSet(updaterOpt))
            IniFile::writeString(ini, QStringLiteral("upControl"), QStringLiteral("Upname"),
                                 parser.value(updaterOpt));
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
