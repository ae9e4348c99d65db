#pragma once

#include <QString>

#include <functional>

class TDataCon;

// How the separate updater program is found and started.
struct UpdaterLaunch {
    // Folder holding the updater; empty means the folder of the running executable.
    QString programFolder;
    // A running updater listens on this local socket name.
    QString runningName = QStringLiteral("TZandrel_Updater");
    // Starts the program detached, with no arguments; answers whether it started. Empty means
    // QProcess::startDetached.
    std::function<bool(const QString& program)> start;
};

struct UpdateOutcome {
    QString version; // the version written to "versionup"; empty when none is newer
    bool updaterRunning = false;
    bool startAttempted = false;
};

// True when something answers on the local socket `name`.
bool updaterIsRunning(const QString& name);

// Looks up the lowest published version above `installed` (on `data`, a query of its own),
// records it as [upControl] "versionup" of iniName and starts the updater `updaterFile` unless one
// is running already. A failing start is ignored; a database error or a failed write of the
// configuration file is thrown (DbError, std::runtime_error).
UpdateOutcome checkForUpdate(TDataCon& data, const QString& iniName, const QString& installed,
                             const QString& updaterFile, const UpdaterLaunch& launch);

// The check as start-up makes it, on the calling thread: what went wrong, for the user to be told
// (start-up goes on), or an empty text when the check was made.
QString checkForUpdateAtStart(TDataCon& data, const QString& iniName, const QString& installed,
                              const QString& updaterFile, const UpdaterLaunch& launch);
