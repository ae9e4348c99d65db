#include "accounts/UpdateCheck.h"

#include "data/DataConn.h"
#include "data/IniFile.h"

#include "widgets/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

bool updaterIsRunning(const QString& name) {
    // A local connection is made or refused by the kernel at once; the wait only bounds a
    // listener whose queue is full, which counts as running as well.
    return LocalSocketAnswers(name);
}

QString checkForUpdateAtStart(TDataCon& data, const QString& iniName, const QString& installed,
                              const QString& updaterFile, const UpdaterLaunch& launch) {
    try {
        checkForUpdate(data, iniName, installed, updaterFile, launch);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
    return QString();
}

UpdateOutcome checkForUpdate(TDataCon& data, const QString& iniName, const QString& installed,
                             const QString& updaterFile, const UpdaterLaunch& launch) {
    UpdateOutcome out;
    SqlQuery q(&data.UniConnection1(), QStringLiteral("UpdateCheck"));
    q.close();
    q.exec(QStringLiteral("SELECT update_ver FROM ops_update WHERE update_ver > :value "
                          "order by update_ver asc limit 1 "),
           {{QStringLiteral("value"),
             QVariant(installed.isNull() ? QString(QLatin1String("")) : installed)}});
    if (q.recordCount() == 0)
        return out;

    out.version = q.fieldAsString(QStringLiteral("update_ver"));
    IniFile::writeString(iniName, QStringLiteral("upControl"), QStringLiteral("versionup"),
                         out.version);

    if (updaterIsRunning(launch.runningName)) {
        out.updaterRunning = true;
        return out;
    }
    // Without an updater name there is nothing to start (the folder itself is not opened).
    if (updaterFile.trimmed().isEmpty())
        return out;

    const QString folder = launch.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : launch.programFolder;
    const QString program = QDir(folder).filePath(updaterFile);
    out.startAttempted = true;
    if (launch.start)
        (void)launch.start(program);
    else
        (void)QProcess::startDetached(program, {});
    return out;
}
