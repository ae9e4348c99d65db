#pragma once

#include <QString>

#include <functional>

// Creates the data module DataCon and starts its start-up sequence: the configuration is read
// and the connection opened on a worker while the main window runs. Once connected,
// `connectedOnWorker` runs on that worker, then `connected` on the main thread (it shows the
// start-up progress window). When the connection cannot be
// opened, "System Connection Failed, Please contact your System Administrator!" is shown and,
// after its OK, the program ends through `terminate`, which also ends it after a second lost
// connection or an explicit disconnect. A log-in as a superuser ends the program the same way,
// with a message that names the risk (TDataCon::superuserRefusedText).
void StartDataModule(const QString& iniName, std::function<void()> connected,
                     std::function<void()> terminate, std::function<void()> connectedOnWorker = {});

inline const QString ConnectionFailedText =
    QStringLiteral("System Connection Failed, Please contact your System Administrator!");
inline const QString ConnectionFailedCaption = QStringLiteral("Connection error");
