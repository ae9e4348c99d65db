#include "shell/DataStartup.h"

#include "data/DataConn.h"
#include "shell/Vestrel_app.h"
#include "widgets/DSiWin32_own.h"
#include "widgets/Notifier.h"

void StartDataModule(const QString& iniName, std::function<void()> connected,
                     std::function<void()> terminate, std::function<void()> connectedOnWorker) {
    DataCon = new TDataCon;
    DataCon->setTerminateRequest(terminate);
    // after a reconnect the login's own session id follows the new server session
    DataCon->setSessionChanged([](int newPid) { pid = QString::number(newPid); });
    SetAfterUnknownCommit([] {
        if (DataCon)
            DataCon->reloadOpenDatasets();
    });
    DataCon->setReconnecting([](bool reconnecting) {
        if (TMainForm* form = MainWindow())
            form->showReconnecting(reconnecting);
    });
    DataCon->DataModuleCreate(
        iniName, {std::move(connected),
                  [terminate](const QString& cause) {
                      // the cause stays with the administrator; the user gets
                      // one plain message, or the risk of a superuser log-in, or
                      // the schema versions that do not agree
                      Notifier::error(DataCon->refusedAtStart() ? cause : ConnectionFailedText,
                                      ConnectionFailedCaption);
                      DataCon->UniConnection1().close();
                      terminate();
                  },
                  std::move(connectedOnWorker)});
    ProcessHousekeeping();
}
