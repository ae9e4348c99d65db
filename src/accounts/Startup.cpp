#include "accounts/Startup.h"

#include "accounts/Welcome_form.h"
#include "data/DataConn.h"

void ShowStartup(QWidget* owner) {
    con_stat = QStringLiteral("ok");
    if (!Welcome_forms)
        Welcome_forms = new TWelcome_forms(owner);
    Welcome_forms->show();
}
