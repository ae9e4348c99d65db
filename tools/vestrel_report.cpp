// vestrel-report: writes the monthly income report or the expenditure classification document
// of Vestrel Desk as a PDF file, unattended, with the connection of System_Control.ini.

#include "data/AccountLogin.h"
#include "data/DataConn.h"
#include "reports/ReportLayouts.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// Like the configuration tool's helper, but with a selectable exit code: argument errors pass 2
// and database or file failures use the default 1, matching the exit codes in --help.
int fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "vestrel-report: %s\n", qPrintable(message));
    return code;
}

} // namespace

// Validates the arguments (exit 2 on any problem), connects with the configuration file, logs in
// as the account, builds one report and writes it as a PDF.
int main(int argc, char** argv) {
    // No window is shown: the report is laid out and painted without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication is needed because the report is painted; the platform variable above must
    // be set before it is constructed, and it is only set when empty, so a caller's own choice is
    // kept.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vestrel-report"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes a report of Vestrel Desk as a PDF file, laid out as the program prints it.\n"
        "  --monthly YYYY-MM   the monthly income report of that month (an empty table with\n"
        "                      zero totals when the month has no income)\n"
        "  --office N          with --monthly: the office reported on (office 5 may name any\n"
        "                      office; default: the account's own)\n"
        "  --classification    the expenditure classification document\n"
        "The database is reached with the enciphered connection of the configuration file\n"
        "(System_Control.ini), then as the account given with --account, whose password\n"
        "comes from the environment variable VESTREL_ACCOUNT_PASSWORD (the report shows what\n"
        "that account may read: an account of office 4 or of office 5 for the monthly\n"
        "report). [Report] PreparedBy, NotedBy and NotedByTitle give the signature block of\n"
        "the monthly report.\n"
        "Exit codes: 0 written, 1 the database or the file failed, 2 wrong arguments.\n"
        "Examples:\n"
        "  vestrel-report --ini System_Control.ini --account market@example.org \\\n"
        "      --monthly 2026-03 --pdf march.pdf\n"
        "  vestrel-report --ini System_Control.ini --account market@example.org \\\n"
        "      --classification --pdf expenditures.pdf"));
    parser.addHelpOption();
    const QCommandLineOption iniOpt(QStringLiteral("ini"),
                                    QStringLiteral("The configuration file of the program."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption monthlyOpt(QStringLiteral("monthly"),
                                        QStringLiteral("The monthly income report of a month."),
                                        QStringLiteral("YYYY-MM"));
    const QCommandLineOption classificationOpt(
        QStringLiteral("classification"),
        QStringLiteral("The expenditure classification document."));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"), QStringLiteral("The PDF file to write."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption accountOpt(
        QStringLiteral("account"),
        QStringLiteral("The account's log-in name (password in VESTREL_ACCOUNT_PASSWORD)."),
        QStringLiteral("LOGIN"));
    const QCommandLineOption officeOpt(QStringLiteral("office"),
                                       QStringLiteral("The office of the monthly report."),
                                       QStringLiteral("N"));
    parser.addOptions({iniOpt, monthlyOpt, classificationOpt, pdfOpt, accountOpt, officeOpt});
    // parse() is used rather than process(), so a parse error exits with this tool's code 2 and
    // not process()'s own handling; showHelp(0) prints the help and exits with 0.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"), 2);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1 (see --help)")
                        .arg(parser.positionalArguments().first()),
                    2);
    if (!parser.isSet(iniOpt) || !parser.isSet(pdfOpt) || !parser.isSet(accountOpt))
        return fail(QStringLiteral("--ini, --account and --pdf are required (see --help)"), 2);
    // The password is read from the environment, not from the arguments, and an unset or empty
    // variable is refused before any connection is made.
    const QString password = qEnvironmentVariable("VESTREL_ACCOUNT_PASSWORD");
    if (password.isEmpty())
        return fail(QStringLiteral("the account's password goes in the environment variable "
                                   "VESTREL_ACCOUNT_PASSWORD"),
                    2);
    // Exactly one report must be chosen: giving both options, or neither, fails with code 2.
    if (parser.isSet(monthlyOpt) == parser.isSet(classificationOpt))
        return fail(QStringLiteral("give either --monthly YYYY-MM or --classification"), 2);

    QDate month;
    if (parser.isSet(monthlyOpt)) {
        // Appending "-01" turns "2026-03" into the first day of the month, "2026-03-01"; an
        // impossible month such as "2026-13" yields an invalid date and is refused.
        month = QDate::fromString(parser.value(monthlyOpt) + QStringLiteral("-01"),
                                  QStringLiteral("yyyy-MM-dd"));
        if (!month.isValid())
            return fail(QStringLiteral("--monthly wants a month as YYYY-MM, not \"%1\"")
                            .arg(parser.value(monthlyOpt)),
                        2);
    }
    // Only whether the value parses as an integer is checked, and the number is discarded; the
    // text itself is passed on as the office. --office without --monthly is refused.
    if (parser.isSet(officeOpt)) {
        bool number = false;
        parser.value(officeOpt).toInt(&number);
        if (!number || !parser.isSet(monthlyOpt))
            return fail(QStringLiteral("--office wants an office number, with --monthly"), 2);
    }
    const QString ini = parser.value(iniOpt);
    // A missing configuration file counts as a wrong argument (2) rather than a database failure,
    // and it is caught before any connection is attempted.
    if (!QFileInfo(ini).isFile())
        return fail(QStringLiteral("the configuration file %1 does not exist").arg(ini), 2);

    // Called once, before any report is generated.
    RegisterReportComponents();
    // the tool's own data module; the program's DataCon stays unset
    auto data = std::make_unique<TDataCon>();
    // Stays 0 unless writing the PDF fails or something inside the try throws.
    int code = 0;
    try {
        // Any exception from connecting, logging in, querying the office or generating the report
        // is caught below and becomes exit code 1. A log-in verdict other than In is turned into
        // such an exception.
        data->connectStep(ini);
        // the reports read what the account may read, on its own session; a report run is no
        // workstation's log-in, so the one-session rule is left out
        if (AccountLogin::logIn(*data, parser.value(accountOpt), password, std::nullopt).verdict !=
            AccountLogin::Verdict::In)
            throw std::runtime_error("no active account " + parser.value(accountOpt).toStdString());
        // the account's office comes from the server
        const QString office =
            parser.isSet(officeOpt)
                ? parser.value(officeOpt)
                : data->UniConnection1().exec(QStringLiteral("SELECT vestrel_office()")).text(0, 0);
        // month is only valid when --monthly was given and accepted, so it selects between the two
        // reports. The monthly report also receives the configuration path.
        const Reports::GeneratedReport report =
            month.isValid() ? GenerateMonthlyReport(*data, office, month, ini)
                            : GenerateClassificationDocument(*data);
        QString error;
        // On failure, writePdf fills error, which is printed, and the exit code becomes 1.
        if (!Reports::writePdf(report, parser.value(pdfOpt), &error))
            code = fail(error);
    } catch (const std::exception& e) {
        code = fail(QString::fromUtf8(e.what()));
    }
    // Returning code rather than from inside the try lets every path end here once the data module
    // exists.
    return code;
}
