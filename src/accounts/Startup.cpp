/*
 * Entry points of start-up. Both create the shared progress window in Welcome_forms when none
 * exists and reuse it otherwise. One prepares its login window ahead; the other passes it the
 * callbacks and starts it.
 */
#include "accounts/Startup.h"

#include "accounts/Welcome_form.h"
#include "data/DataConn.h"

void ShowStartup(TDataCon& data, QWidget* owner, std::function<void()> loginShown,
                 std::optional<QString> updateChecked) {
    // UMMyMessage does nothing unless this is "ok", so it must be set before start().
    con_stat = QStringLiteral("ok");
    if (!Welcome_forms)
        Welcome_forms = new TWelcome_forms(data, owner);
    // Only given values overwrite, so a later call without them keeps the earlier ones.
    if (loginShown)
        Welcome_forms->loginShown = std::move(loginShown);
    if (updateChecked)
        Welcome_forms->updateChecked = std::move(updateChecked);
    // start() returns at once after its first run, so repeated calls start the work once.
    Welcome_forms->start();
}

void PrepareStartup(TDataCon& data, QWidget* owner) {
    if (!Welcome_forms)
        Welcome_forms = new TWelcome_forms(data, owner);
    Welcome_forms->prepareLogin();
}
