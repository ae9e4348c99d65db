/*
 * Clears the account's globals and ribbon, then ends its session. If that throws, the error is
 * reported and the program ends instead of reopening the login.
 */
#include "accounts/LogOut.h"

#include "accounts/Startup.h"
#include "data/DataConn.h"
#include "widgets/Notifier.h"
#include "widgets/Shell.h"
#include "widgets/VestrelApplication.h"

void LogOut(TDataCon& data, Shell& mainForm) {
    mainForm.hideRibbon();
    userid.clear();
    officeid.clear();
    pid.clear();
    try {
        data.logOut();
    } catch (const std::exception& e) {
        ApplicationErrorReport(e);
        RequestApplicationTermination();
        return;
    }
    ShowStartup(data, mainForm.mainWindow());
}
