// Program entry: one running copy per desktop, then the main window and the event loop.

#include "accounts/LogOut.h"
#include "accounts/Office_form.h"
#include "accounts/Password_form.h"
#include "accounts/Startup.h"
#include "accounts/UpdateCheck.h"
#include "appearance/Appearance.h"
#include "appearance/IconFont.h"
#include "data/DataConn.h"
#include "encoding/EncodingActions.h"
#include "encoding/History_form.h"
#include "encoding/Transaction_Frame.h"
#include "library/LibraryActions.h"
#include "reports/ReportActions.h"
#include "reports/ReportLayouts.h"
#include "shell/DataStartup.h"
#include "shell/Vestrel_app.h"
#include "widgets/KeyboardSteps.h"
#include "widgets/SingleInstance.h"
#include "widgets/VestrelApplication.h"

#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Start-up hook, run once the login window is on screen (or at the latest as a login is
// accepted): the ribbon, the entry windows that live for the whole run, and the actions of the
// ribbon buttons that open windows or frames of the other folders. Before the login only the
// window's frame, its appearance controls and the login itself are made.
void CreateEntryWindows(TMainForm& mainForm, TDataCon& data) {
    static bool created = false;
    if (created)
        return;
    created = true;
    mainForm.completeControls();
    RegisterReports(mainForm);
    TTransaction_Frames::ClassificationPreview = &ShowClassificationDocument;
    CreateDaily_opForms(data, &mainForm);
    CreateMonthExp_Forms(data, &mainForm);
    mainForm.setButtonAction(QStringLiteral("sSpeedButton3"),
                             [&mainForm] { ShowCollectionsFrame(mainForm.sSpeedButton3); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton5"),
                             [&mainForm] { ShowTransactionFrame(mainForm.sSpeedButton5); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton8"),
                             [&mainForm] { ShowStatusFrame(mainForm.sSpeedButton8); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton2"),
                             [&data] { ShowOperate_catForms(data); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton4"),
                             [&data] { ShowExpenses_forms(data); });
    mainForm.setButtonAction(QStringLiteral("sSpeedButton6"),
                             [&data, &mainForm] { ShowOffice_forms(data, &mainForm); });
    mainForm.setHistoryAction([&data, &mainForm] { ShowHistory_forms(data, &mainForm); });
    mainForm.setChangePasswordAction([&data, &mainForm] { ShowPassword_forms(data, &mainForm); });
    mainForm.setLogOutAction([&data, &mainForm] { LogOut(data, mainForm); });
}

int run(int argc, char** argv) {
    VestrelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vestrel Desk"));

    SingleInstance instance(SingleInstance::defaultKey());
    if (!instance.isPrimary())
        return 0;

    ApplyDefaultAppearance(app);
    InstallEnterPressesButtons();
    // The data module connects on a worker while the main window's frame is built and shown and
    // the login window is made; once connected the login shows (the progress window only when
    // the check for updates takes long), and what only a logged-in user needs is made after the
    // login's first paint.
    TMainForm::StartOptions options = TMainForm::StartOptions::fromApplication();
    RegisterReportComponents();
    // The check for a newer version follows the connect on its worker, while the main window is
    // still being made: once connected, the login only has to show.
    auto updateChecked = std::make_shared<QString>();
    StartDataModule(
        options.iniName,
        [updateChecked] {
            ShowStartup(
                *DataCon, MainWindow(), [] { CreateEntryWindows(*MainWindow(), *DataCon); },
                *updateChecked);
        },
        &RequestApplicationTermination,
        [updateChecked, ini = options.iniName] {
            *updateChecked =
                checkForUpdateAtStart(*DataCon, ini, currentversion, apps, UpdaterLaunch{});
        });
    options.data = DataCon;
    // Registering a font empties the cache of loaded fonts: the icon font comes before any text
    // is measured, so the fonts of the first windows are loaded once.
    IconFont::family();
    options.ribbonLater = true;
    auto mainForm = std::make_unique<TMainForm>(options);
    MainForm = mainForm.get();
    instance.setActivationHandler([] { BringToFront(MainWindow()); });
    mainForm->show();
    // while the connection is still being made
    QTimer::singleShot(0, mainForm.get(), [] { PrepareStartup(*DataCon, MainWindow()); });
    const int code = app.exec();
    mainForm.reset();
    // a connect or loading step may still be running on a worker
    QThreadPool::globalInstance()->waitForDone();
    delete DataCon;
    DataCon = nullptr;
    return code;
}

} // namespace

int main(int argc, char** argv) {
    const int code = run(argc, argv);
    // Everything the program keeps is in place by now: the database session is closed, the
    // configuration file written, the clipboard handed over as the application object went.
    // What the libraries would still do at exit only gives memory back to a process that ends.
    std::fflush(nullptr);
    std::_Exit(code);
}
