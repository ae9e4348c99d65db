#pragma once

#include "data/PgSession.h"
#include "data/SqlQuery.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// A data source or report pipeline of the data module: a named component that points at its
// dataset (grids bind to the dataset model itself).
class DataLink : public QObject {
    Q_OBJECT
public:
    DataLink(const QString& name, SqlQuery* dataset, QObject* parent)
        : QObject(parent), dataset_(dataset) {
        setObjectName(name);
    }
    SqlQuery* dataset() const { return dataset_; }

private:
    SqlQuery* dataset_;
};

// The one data module: the only connection, the seven scratch queries and every named dataset.
class TDataCon : public QObject {
    Q_OBJECT
public:
    explicit TDataCon(QObject* parent = nullptr);
    ~TDataCon() override;

    PgSession& UniConnection1() { return session_; }

    SqlQuery* TempQuery;
    SqlQuery* TempQuery1;
    SqlQuery* TempQuery3;
    SqlQuery* TempQuery2;
    SqlQuery* TempQuery4;
    SqlQuery* TempQuery5;
    SqlQuery* TempQuery6;

    SqlQuery* Category_list;
    SqlQuery* Collections_office;
    SqlQuery* Add_opList;
    SqlQuery* Expenses_list;
    SqlQuery* Expenses_oplist;
    SqlQuery* Exp_tranlist;
    SqlQuery* Zuvezizu_Monthly;
    SqlQuery* Main_doc;
    SqlQuery* Main1_doc;
    SqlQuery* Main2_doc;

    // Every component in creation order: connection, provider, scratch queries, then each
    // dataset followed by its data source and pipeline; report components are added by their
    // owner with addComponent().
    const QList<QObject*>& components() const { return components_; }
    void addComponent(QObject* c) { components_.append(c); }
    // Components that another folder adds to every data module when it is made (the report
    // definitions). They are added at the end of construction, before any connect step, so
    // database_com counts them.
    static void registerComponentFactory(const QString& key,
                                         std::function<void(TDataCon&)> factory);
    QObject* component(const QString& name) const;

    int RetryCount() const { return session_.retryCount(); }

    QString server;
    QString db_name;
    QString db_pass;

    struct StartupHooks {
        std::function<void()> connected;            // main thread: the show step
        std::function<void(const QString&)> failed; // main thread: report, then quit
        // worker: right after a connect step that succeeded, before `connected` is queued (what
        // start-up asks of the server next, made while the main thread still builds its window)
        std::function<void()> connectedOnWorker;
    };

    // Starts the start-up sequence: reads the configuration and connects on a worker, then
    // queues `connected` or `failed` to the main thread. Returns at once.
    void DataModuleCreate(const QString& iniName, StartupHooks hooks);

    // The connect step itself (worker thread or tests): reads [upControl] and [Sql_config],
    // deciphers, connects and sets database_com. Throws std::runtime_error on any failure,
    // also when the configured user is a superuser and [Control] AllowSuperuser is not 1.
    void connectStep(const QString& iniName);

    // The last connect step was refused because it logged in as a superuser; its error text
    // is then superuserRefusedText(), which the user is shown.
    bool superuserRefused() const { return superuserRefused_; }
    static QString superuserRefusedText(const QString& role);
    // The last connect step was refused because the database holds another schema version
    // than this program's (VESTREL_SCHEMA_VERSION); its error text is schemaVersionText().
    bool schemaRefused() const { return schemaRefused_; }
    // `database` is -1 when the database records no version.
    static QString schemaVersionText(int database, int program);
    // Refusals whose text the user is shown as it stands (the others get one plain message).
    bool refusedAtStart() const { return superuserRefused_ || schemaRefused_; }

    // The settings every new server session of the program gets (sorting and JIT off, the lock
    // and statement timeouts, the workstation of the change history).
    static void setUpSession(PgSession& s);
    static constexpr int LockTimeoutMs = 5000;
    static constexpr int StatementTimeoutMs = 30000;

    // A server session as an account's own role, on the server and database of the connection
    // made at start-up (the sign-in role's). Throws DbError when the server refuses the log-in.
    std::unique_ptr<PgSession> openAccountSession(const QString& role, const QString& password);
    // The account's session becomes the program's one connection; the sign-in session ends.
    void adoptAccountSession(PgSession& account);

    // Logging out: the account's server session ends, every dataset is closed, and the program
    // works on a new session of the sign-in role made at start-up, ready for the next login.
    void logOut();

    // Once a user is logged in, a reconnect records the new server session for that account.
    void setLoggedInUser(const QString& userid) { loggedInUser_ = userid; }

    // Asked to end the program: an explicit disconnect, or a second lost connection.
    void setTerminateRequest(std::function<void()> f);
    // Told the new server process id after a reconnect.
    void setSessionChanged(std::function<void(int)> f) { sessionChanged_ = std::move(f); }
    // Told true while a reconnect tries the configured servers, false once it ends.
    void setReconnecting(std::function<void(bool)> f) { session_.setOnReconnecting(std::move(f)); }
    // Runs every open dataset's statement again, so the grids show what the database holds
    // (after a save whose outcome is unknown).
    void reloadOpenDatasets();

private:
    SqlQuery* addQuery(const QString& name);
    SqlQuery* addDataset(const QString& name, const QString& sql, bool pipeline,
                         QList<FieldSetting> fields = {});
    void recordSession(PgSession& s, int lostPid);
    void refuseSuperuser(const QString& iniName);
    void refuseOtherSchema();
    void closeRefused();

    PgSession session_;
    ConnectionSettings signInSettings_; // the connection made at start-up
    QList<QObject*> components_;
    QList<SqlQuery*> datasets_;
    QString loggedInUser_;
    std::function<void(int)> sessionChanged_;
    std::function<void()> terminateRequest_;
    bool superuserRefused_ = false;
    bool schemaRefused_ = false;
};

// Shown when a reconnect finds the account logged in on another workstation; the program ends.
extern const QString AccountTakenOverText;

extern TDataCon* DataCon;
extern int database_com;
extern QString con_stat;
extern QString currentversion;
extern QString apps;
