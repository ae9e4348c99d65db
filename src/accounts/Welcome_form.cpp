#include "accounts/Welcome_form.h"

#include "accounts/Login_form.h"
#include "data/AsyncAwait.h"
#include "data/DataConn.h"
#include "widgets/DSiWin32_own.h"
#include "widgets/Notifier.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/Shell.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>

#include <memory>
#include <vector>

TWelcome_forms* Welcome_forms = nullptr;

TWelcome_forms::TWelcome_forms(TDataCon& data, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), iniName(IniName),
      data_(data) {
    setObjectName(QStringLiteral("Welcome_forms"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString());
    setFixedSize(333, 44);
    setCursor(Qt::WaitCursor);

    sProgressBar1 = new QProgressBar(this);
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setGeometry(8, 6, 317, 17);
    sProgressBar1->setRange(0, 0); // marquee: runs without a position
    sProgressBar1->setTextVisible(false);

    sLabel1 = new QLabel(QStringLiteral("sLabel1"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(9);
    f.setItalic(true);
    sLabel1->setFont(f);
    sLabel1->setGeometry(8, 27, 317, 14);
}

TWelcome_forms::~TWelcome_forms() {
    // The login window goes with this one; its going must not close a window being destroyed.
    if (login_)
        disconnect(login_, nullptr, this, nullptr);
    if (Welcome_forms == this)
        Welcome_forms = nullptr;
}

void TWelcome_forms::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    CentreOnMainWindow(this);
    ProcessHousekeeping();
    start();
}

void TWelcome_forms::start() {
    if (started_)
        return;
    started_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(UM_MYMESSAGE)));
    if (!isVisible())
        QTimer::singleShot(ShowAfterMs, this, [this] {
            if (!handedOver_)
                show();
        });
}

bool TWelcome_forms::event(QEvent* e) {
    if (e->type() == QEvent::Type(UM_MYMESSAGE)) {
        UMMyMessage();
        return true;
    }
    return QDialog::event(e);
}

void TWelcome_forms::UMMyMessage() {
    if (con_stat != QLatin1String("ok"))
        return;
    if (updateChecked) {
        // made on the connecting worker already
        const QString error = *updateChecked;
        updateChecked.reset();
        handOver(error);
        return;
    }

    // Before the login only the sign-in role's session is open: it may read the published
    // versions, nothing of any office. The worker gets copies of everything it needs.
    const QString ini = iniName;
    const QString installed = currentversion;
    const QString updaterFile = apps;
    const UpdaterLaunch launch = updater;
    auto updateError = std::make_shared<QString>();
    QPointer<TWelcome_forms> self(this);

    TDataCon* data = &data_;
    AsyncAwait(
        [data, ini, installed, updaterFile, launch, updateError] {
            *updateError = checkForUpdateAtStart(*data, ini, installed, updaterFile, launch);
        },
        [self, updateError] {
            if (self)
                self->handOver(*updateError);
        });
}

void TWelcome_forms::prepareLogin() {
    if (handedOver_ || Login_forms)
        return;
    Login_forms = new TLogin_forms(data_, this);
    Login_forms->ensurePolished();
}

void TWelcome_forms::loadDatasets() {
    // After the login, on the account's own session: every query of the data module, with the
    // label naming each, in one round trip; should that fail, one by one, skipping a query
    // that cannot be opened.
    show();
    QPointer<TWelcome_forms> self(this);
    TDataCon* data = &data_;
    AsyncAwait(
        [self, data] {
            const QList<QObject*> components = data->components();
            QList<SqlQuery*> queries;
            for (int i = 0; i <= database_com && i < components.size(); ++i)
                if (auto* q = qobject_cast<SqlQuery*>(components[i]))
                    queries.append(q);
            auto tell = [self](const QString& text) {
                if (self)
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, text] {
                            if (self)
                                self->setLoadingText(text);
                        },
                        Qt::QueuedConnection);
            };
            auto loadingText = [](const SqlQuery* q) {
                return QStringLiteral("Loding ") + q->objectName() + QStringLiteral("...");
            };
            // no bound view hears of the reload
            std::vector<std::unique_ptr<QSignalBlocker>> quiet;
            for (SqlQuery* q : queries)
                quiet.push_back(std::make_unique<QSignalBlocker>(q));
            bool together = true;
            try {
                for (const SqlQuery* q : queries)
                    tell(loadingText(q));
                SqlQuery::openTogether(queries);
            } catch (...) {
                together = false;
            }
            if (!together) {
                for (SqlQuery* q : queries) {
                    tell(loadingText(q));
                    try {
                        q->open();
                    } catch (...) {
                        // skipped; the next one follows
                    }
                }
            }
        },
        [self] {
            if (self) {
                self->loaded_ = true;
                self->close();
            }
        });
}

void TWelcome_forms::setLoadingText(const QString& text) {
    sLabel1->setText(text);
    emit loadingShown(text);
}

void TWelcome_forms::handOver(const QString& updateError) {
    // The check for a newer version is a courtesy: its failure is told, and start-up goes on.
    if (!updateError.isEmpty())
        Notifier::warning(QStringLiteral("Could not check for a newer version of the program:\n") +
                          updateError);
    handedOver_ = true;
    hide();
    if (!Login_forms)
        Login_forms = new TLogin_forms(data_, this);
    // This window's modal time ends with the login: it closes, and frees the login window it
    // owns, once that window has gone.
    login_ = Login_forms;
    // An accepted login brings this window back to load the datasets on the account's session;
    // a login closed without one (the program ending) closes it.
    connect(login_, &TLogin_forms::loggedIn, this, [this] { loggedIn_ = true; });
    connect(login_, &QObject::destroyed, this, [this] {
        if (loggedIn_ && !loaded_)
            loadDatasets();
        else
            close();
    });
    login_->afterFirstPaint = loginShown;
    login_->show();
}

void TWelcome_forms::closeEvent(QCloseEvent* e) {
    // There is no close button: until the login has been shown, and after a login until the
    // datasets are loaded, the window stays.
    if (!handedOver_ || (loggedIn_ && !loaded_)) {
        e->ignore();
        return;
    }
    ProcessHousekeeping();
    if (Welcome_forms == this)
        Welcome_forms = nullptr;
    QDialog::closeEvent(e);
}

void TWelcome_forms::keyPressEvent(QKeyEvent* e) {
    // Escape would reject the dialog; the start-up window has no way to be dismissed.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}
