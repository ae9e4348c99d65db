#include "accounts/Startup.h"

#include "accounts/Welcome_form.h"
#include "data/DataConn.h"

void ShowStartup(TDataCon& data, QWidget* owner, std::function<void()> loginShown) {
    con_stat = QStringLiteral("ok");
    if (!Welcome_forms)
        Welcome_forms = new TWelcome_forms(data, owner);
    if (loginShown)
        Welcome_forms->loginShown = std::move(loginShown);
    Welcome_forms->start();
}

void PrepareStartup(TDataCon& data, QWidget* owner) {
    if (!Welcome_forms)
        Welcome_forms = new TWelcome_forms(data, owner);
    Welcome_forms->prepareLogin();
}
