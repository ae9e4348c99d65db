// Program entry: one running copy per desktop, then the main window and the event loop.

#include "app/Appearance.h"
#include "app/SingleInstance.h"
#include "app/VestrelApplication.h"
#include "app/Vestrel_app.h"

#include <memory>

namespace {

// Start-up hook, run right after the main window exists and before the event loop: creates the
// data module (which connects on a worker and then queues the start-up progress window and the
// login), the entry windows that live for the whole run, and the actions of the ribbon buttons
// that open windows or frames of the other folders. Until it is wired the window runs with the
// ribbon hidden, as before a login.
void CreateDataModuleAndEntryWindows(TMainForm& mainForm) {
    (void)mainForm;
}

} // namespace

int main(int argc, char** argv) {
    VestrelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vestrel Desk"));

    SingleInstance instance(SingleInstance::defaultKey());
    if (!instance.isPrimary())
        return 0;

    ApplyDefaultAppearance(app);
    auto mainForm = std::make_unique<TMainForm>();
    MainForm = mainForm.get();
    instance.setActivationHandler([] { BringToFront(MainForm); });

    CreateDataModuleAndEntryWindows(*mainForm);

    mainForm->show();
    const int code = app.exec();
    mainForm.reset();
    return code;
}
