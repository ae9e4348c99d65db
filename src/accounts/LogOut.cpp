#include "accounts/LogOut.h"

#include "accounts/Startup.h"
#include "app/Notifier.h"
#include "app/VestrelApplication.h"
#include "app/Vestrel_app.h"
#include "data/DataConn.h"

void LogOut(TDataCon& data, TMainForm& mainForm) {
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
    ShowStartup(data, &mainForm);
}
