#include "accounts/Startup.h"

#include "accounts/Welcome_form.h"
#include "data/DataConn.h"

void ShowStartup(TDataCon& data, QWidget* owner) {
    con_stat = QStringLiteral("ok");
    if (!Welcome_forms)
        Welcome_forms = new TWelcome_forms(data, owner);
    Welcome_forms->show();
}
