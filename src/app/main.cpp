// Program entry: one running copy per desktop, then the main window and the event loop.

#include "accounts/Office_form.h"
#include "accounts/Startup.h"
#include "app/Appearance.h"
#include "app/DataStartup.h"
#include "app/SingleInstance.h"
#include "app/VestrelApplication.h"
#include "app/Vestrel_app.h"
#include "data/DataConn.h"
#include "encoding/EncodingActions.h"
#include "encoding/History_form.h"
#include "library/LibraryActions.h"
#include "reports/ReportActions.h"

#include <QThreadPool>
#include <QToolButton>

#include <memory>

namespace {

// Start-up hook, run right after the main window exists and before the event loop: creates the
// data module (which connects on a worker and then queues the start-up progress window and the
// login), the entry windows that live for the whole run, and the actions of the ribbon buttons
// that open windows or frames of the other folders.
void CreateDataModuleAndEntryWindows(TMainForm& mainForm) {
    RegisterReports(mainForm);
    StartDataModule(
        IniName, [&mainForm] { ShowStartup(&mainForm); }, &RequestApplicationTermination);
    CreateDaily_opForms(&mainForm);
    CreateMonthExp_Forms(&mainForm);
    mainForm.setButtonAction(QStringLiteral("sSpeedButton3"),
                             [&mainForm] { ShowCollectionsFrame(mainForm.sSpeedButton3); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton5"),
                             [&mainForm] { ShowTransactionFrame(mainForm.sSpeedButton5); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton8"),
                             [&mainForm] { ShowStatusFrame(mainForm.sSpeedButton8); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton2"), &ShowOperate_catForms);
    mainForm.setButtonAction(QStringLiteral("sSpeedButton4"), &ShowExpenses_forms);
    mainForm.setButtonAction(QStringLiteral("sSpeedButton6"),
                             [&mainForm] { ShowOffice_forms(&mainForm); });
    mainForm.setHistoryAction([&mainForm] { ShowHistory_forms(&mainForm); });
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
    // a connect or loading step may still be running on a worker
    QThreadPool::globalInstance()->waitForDone();
    delete DataCon;
    DataCon = nullptr;
    return code;
}
