#pragma once

#include "accounts/UpdateCheck.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class TDataCon;

class QLabel;
class QProgressBar;
class TLogin_forms;

// The start-up progress window: checks for a newer published version on a worker while a marquee
// runs, then hands over to the login window; once a login is accepted it comes back and opens
// every query of the data module on the account's session, naming each. It is
// application-modal without a nested event loop; it closes (and frees itself and the login
// window it owns) once the login window has gone and the queries are open.
class TWelcome_forms : public QDialog {
    Q_OBJECT
public:
    // Private message that starts the work once the window is on screen.
    static constexpr int UM_MYMESSAGE = 32769;

    explicit TWelcome_forms(TDataCon& data, QWidget* owner = nullptr);
    ~TWelcome_forms() override;

    QProgressBar* sProgressBar1;
    QLabel* sLabel1;

    // Configuration file that receives [upControl] "versionup"; IniName unless set otherwise.
    QString iniName;
    // Where the updater is looked for and how it is started.
    UpdaterLaunch updater;
    // The outcome of a check for updates made before this window started (what went wrong, or
    // empty): the next start hands over at once instead of checking again.
    std::optional<QString> updateChecked;
    // Passed on to the login window: runs after its first paint.
    std::function<void()> loginShown;
    // How long the check for updates runs before this window comes on screen.
    static constexpr int ShowAfterMs = 400;

    // Starts the check for updates without showing this window: the login follows at once, as
    // the first window of the start-up, unless the check takes longer than ShowAfterMs. Showing
    // the window starts the same work.
    void start();
    // Makes the login window this one hands over to, hidden and styled, ahead of the hand-over.
    void prepareLogin();

signals:
    // The label's text, each time the main thread sets it.
    void loadingShown(const QString& text);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void UMMyMessage();
    void setLoadingText(const QString& text);
    void handOver(const QString& updateError);
    void loadDatasets();

    bool started_ = false;
    bool handedOver_ = false;
    bool loggedIn_ = false;
    bool loaded_ = false;
    QPointer<TLogin_forms> login_;

private:
    TDataCon& data_;
};

extern TWelcome_forms* Welcome_forms;
