// One workstation of the failover test: the program's data module logged in as an account,
// saving daily collections through the collection screens' store in a loop until the stop file
// appears. What the clerk would have been told about each save is written to standard output, one
// line each, for the test to hold against the database afterwards:
//   TRY n OFFICE CATEGORY DAY AMOUNT   before save n
//   ACK n                              save n reported saved
//   UNKNOWN n                          save n reported "may not have been saved; please check"
//   ERROR n TEXT                       any other message: a raw error the clerk should not see
//   RECONNECTING / RECONNECTED ms / NOT_RECONNECTED ms   the status bar's reconnect message
//   TERMINATED                         the data module asked to end the program
//
// Arguments: INI LOGIN ROLE PASSWORD_ENV OFFICE CATEGORY STOPFILE. The account's password is read
// from the environment variable named PASSWORD_ENV.

#include "data/AccountLogin.h"
#include "data/ChangeAccount.h"
#include "data/DataConn.h"
#include "encoding/CollectionStore.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

void line(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 8) {
        std::fprintf(stderr, "usage: failover-client INI LOGIN ROLE PASSWORD_ENV OFFICE CATEGORY "
                             "STOPFILE\n");
        return 2;
    }
    const QString ini = args.at(1), office = args.at(5), category = args.at(6),
                  stopFile = args.at(7);
    const QString password = qEnvironmentVariable(args.at(4).toUtf8().constData());

    DataCon = new TDataCon;
    DataCon->setTerminateRequest([] { line(QStringLiteral("TERMINATED")); });
    QElapsedTimer reconnecting;
    DataCon->setReconnecting([&](bool on) {
        if (on && !reconnecting.isValid()) {
            reconnecting.start();
            line(QStringLiteral("RECONNECTING"));
        } else if (!on) {
            line(QStringLiteral("%1 %2")
                     .arg(DataCon->UniConnection1().isOpen() ? QStringLiteral("RECONNECTED")
                                                             : QStringLiteral("NOT_RECONNECTED"))
                     .arg(reconnecting.elapsed()));
            reconnecting.invalidate();
        }
    });
    QString userid;
    try {
        DataCon->connectStep(ini);
        const AccountLogin::Result in = AccountLogin::logIn(*DataCon, args.at(2), password, 60);
        if (in.verdict != AccountLogin::Verdict::In) {
            line(QStringLiteral("ERROR 0 login refused: %1").arg(int(in.verdict)));
            return 1;
        }
        userid = in.userid;
        DataCon->setLoggedInUser(userid);
        ChangeAccount::set(userid);
    } catch (const std::exception& e) {
        line(QStringLiteral("ERROR 0 start: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    line(QStringLiteral("READY"));

    // Two months of the office, a day after the other; every save has an amount of its own, so
    // the database shows which save it holds.
    const QDate months[] = {QDate(2025, 3, 1), QDate(2025, 4, 1)};
    for (int n = 1; !QFile::exists(stopFile); ++n) {
        const QString day =
            months[n % 2].addDays((n / 2) % 28).toString(QStringLiteral("yyyy-MM-dd"));
        const QString amount = QString::number(n) + QStringLiteral(".00");
        line(QStringLiteral("TRY %1 %2 %3 %4 %5").arg(n).arg(office, category, day, amount));
        try {
            CollectionStore::saveDaily(*DataCon, office, category, day, amount, userid);
            line(QStringLiteral("ACK %1").arg(n));
        } catch (const DbError& e) {
            if (e.kind() == DbError::Kind::CommitUnknown)
                line(QStringLiteral("UNKNOWN %1").arg(n));
            else
                line(QStringLiteral("ERROR %1 %2").arg(n).arg(QString::fromUtf8(e.what())));
            if (e.kind() != DbError::Kind::CommitUnknown)
                break;
        } catch (const std::exception& e) {
            line(QStringLiteral("ERROR %1 %2").arg(n).arg(QString::fromUtf8(e.what())));
            break;
        }
    }
    delete DataCon;
    DataCon = nullptr;
    return 0;
}
