#include "data/DataConn.h"

#include "data/AmountFormat.h"
#include "data/AsyncAwait.h"
#include "data/ChangeAccount.h"
#include "data/Cipher.h"
#include "data/IniFile.h"

#include <map>
#include <stdexcept>

TDataCon* DataCon = nullptr;
const QString AccountTakenOverText = QStringLiteral(
    "The connection to the database server was lost, and meanwhile this account was log-in to "
    "other unit. The program will close now.");
int database_com = 0;
QString con_stat;
QString currentversion;
QString apps;

namespace {

const QString Amount = QString::fromLatin1(AmountFormat::DisplayFormat);

FieldSetting amountField(const QString& name) {
    return {name, FieldSetting::Kind::Float, Amount, 0, false};
}

QList<FieldSetting> monthFields() {
    QList<FieldSetting> out;
    for (const char* m :
         {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"})
        out.append(amountField(QString::fromLatin1(m)));
    return out;
}

// A [Sql_config] key must be a decimal number; it is used as an unsigned 16-bit value.
std::uint16_t cipherKey(const QString& ini, const QString& name) {
    const QString text = IniFile::readString(ini, QStringLiteral("Sql_config"), name).trimmed();
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    if (!ok)
        throw std::runtime_error("The key \"" + name.toStdString() +
                                 "\" of [Sql_config] is missing or not a number.");
    return static_cast<std::uint16_t>(v & 0xFFFF);
}

std::map<QString, std::function<void(TDataCon&)>>& componentFactories() {
    static std::map<QString, std::function<void(TDataCon&)>> factories;
    return factories;
}

} // namespace

void TDataCon::registerComponentFactory(const QString& key,
                                        std::function<void(TDataCon&)> factory) {
    componentFactories()[key] = std::move(factory);
}

TDataCon::TDataCon(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataCon"));
    auto* connection = new QObject(this);
    connection->setObjectName(QStringLiteral("UniConnection1"));
    components_.append(connection);
    auto* provider = new QObject(this);
    provider->setObjectName(QStringLiteral("PostgreSQLUniProvider1"));
    components_.append(provider);

    TempQuery = addQuery(QStringLiteral("TempQuery"));
    TempQuery1 = addQuery(QStringLiteral("TempQuery1"));
    TempQuery3 = addQuery(QStringLiteral("TempQuery3"));
    TempQuery2 = addQuery(QStringLiteral("TempQuery2"));
    TempQuery4 = addQuery(QStringLiteral("TempQuery4"));
    TempQuery5 = addQuery(QStringLiteral("TempQuery5"));
    TempQuery6 = addQuery(QStringLiteral("TempQuery6"));

    Category_list = addDataset(QStringLiteral("Category_list"),
                               QStringLiteral("SELECT\n\tdescriptions, op_categoryid\nFROM\n\t"
                                              "op_category where officeid = :office"),
                               false);
    {
        QList<FieldSetting> f{{QStringLiteral("YEAR"), FieldSetting::Kind::Float, {}, 0, false}};
        f += monthFields();
        f.append(amountField(QStringLiteral("TOTAL")));
        f.append({QStringLiteral("officeid"), FieldSetting::Kind::Integer, {}, 0, false});
        Collections_office = addDataset(
            QStringLiteral("Collections_office"),
            QStringLiteral("SELECT * from opview_office WHERE officeid = :value"), false, f);
    }
    {
        FieldSetting amounts = amountField(QStringLiteral("amounts"));
        amounts.readOnly = true;
        Add_opList = addDataset(
            QStringLiteral("Add_opList"),
            QStringLiteral("SELECT descriptions, \n(SELECT sum(amounts) as amounts from "
                           "op_collection WHERE officeid = :office and coll_descrip = "
                           "op_category.descriptions and dates::date = :dates::date) \nfrom "
                           // by name: the list keeps its order across reloads, whatever plan
                           // the server picks
                           "op_category WHERE officeid = :office ORDER BY descriptions"),
            false,
            {{QStringLiteral("descriptions"), FieldSetting::Kind::String, {}, 80, false}, amounts});
    }
    Expenses_list = addDataset(
        QStringLiteral("Expenses_list"),
        QStringLiteral("SELECT\n\tdescriptions, op_expensesid, main_docid, main1_docid, "
                       "main2_docid\nFROM\n\top_expenses where op_expensesid <> 1 ORDER BY "
                       "descriptions"),
        false);
    Expenses_oplist = addDataset(
        QStringLiteral("Expenses_oplist"),
        // An item's amount is matched by its number alone: its rows keep their amounts when
        // the item is renamed, and two items of one name keep theirs apart.
        QStringLiteral("SELECT descriptions,op_expensesid,\n(SELECT sum(amounts) as amounts from "
                       "op_transation WHERE officeid = :office and dates::date = :dates::date \n "
                       "and op_transation.op_expensesid = "
                       "op_expenses.op_expensesid),main_docid,main1_docid,main2_docid \nfrom "
                       "op_expenses where op_expensesid <> 1 order by descriptions "),
        false, {amountField(QStringLiteral("amounts"))});
    {
        QList<FieldSetting> f{
            {QStringLiteral("officeid"), FieldSetting::Kind::Integer, {}, 0, false},
            {QStringLiteral("trans_descrip"), FieldSetting::Kind::Memo, {}, 0, false}};
        f += monthFields();
        Exp_tranlist = addDataset(
            QStringLiteral("Exp_tranlist"),
            // One line per expense item of the office's year (the Total Collection first), named
            // as the item list names it now: rows written before a rename stay on its line.
            QStringLiteral(
                "SELECT y.officeid, e.descriptions AS trans_descrip, "
                "y.\"JAN\", y.\"FEB\", y.\"MAR\", y.\"APR\", y.\"MAY\", y.\"JUN\", "
                "y.\"JUL\", y.\"AUG\", y.\"SEP\", y.\"OCT\", y.\"NOV\", y.\"DEC\" "
                "FROM (SELECT officeid, op_expensesid, "
                "sum(amounts) FILTER (WHERE m = 1) AS \"JAN\", "
                "sum(amounts) FILTER (WHERE m = 2) AS \"FEB\", "
                "sum(amounts) FILTER (WHERE m = 3) AS \"MAR\", "
                "sum(amounts) FILTER (WHERE m = 4) AS \"APR\", "
                "sum(amounts) FILTER (WHERE m = 5) AS \"MAY\", "
                "sum(amounts) FILTER (WHERE m = 6) AS \"JUN\", "
                "sum(amounts) FILTER (WHERE m = 7) AS \"JUL\", "
                "sum(amounts) FILTER (WHERE m = 8) AS \"AUG\", "
                "sum(amounts) FILTER (WHERE m = 9) AS \"SEP\", "
                "sum(amounts) FILTER (WHERE m = 10) AS \"OCT\", "
                "sum(amounts) FILTER (WHERE m = 11) AS \"NOV\", "
                "sum(amounts) FILTER (WHERE m = 12) AS \"DEC\" "
                "FROM op_transation, LATERAL (SELECT EXTRACT(month FROM dates)::integer AS m "
                "OFFSET 0) AS month_of WHERE officeid = :office::integer AND dates >= "
                "make_date(:year::integer, 1, 1) AND dates < make_date(:year::integer + 1, 1, 1) "
                "GROUP BY officeid, op_expensesid) y JOIN op_expenses e USING (op_expensesid) "
                "ORDER BY y.op_expensesid = 1 DESC, e.descriptions, y.op_expensesid"),
            false, f);
    }
    Zuvezizu_Monthly = addDataset(
        QStringLiteral("Zuvezizu_Monthly"),
        // the month of the day :value, as a date range the view's day index can serve
        QStringLiteral("SELECT * from zuvezizu_monthly WHERE dates >= date_trunc('month', "
                       ":value::date)::date and dates < (date_trunc('month', :value::date) + "
                       "interval '1 month')::date"),
        true);
    Main_doc = addDataset(QStringLiteral("Main_doc"),
                          QStringLiteral("SELECT main_docid, main_descrip from main_doc"), true);
    Main1_doc = addDataset(
        QStringLiteral("Main1_doc"),
        QStringLiteral(
            "SELECT main_docid,main1_docid,main1_desc from main1_doc ORDER BY status_desid"),
        true);
    Main2_doc = addDataset(
        QStringLiteral("Main2_doc"),
        QStringLiteral("SELECT main1_doc.main_docid,main1_doc.main1_docid,main2_docid,"
                       "main2_descrip from main1_doc LEFT JOIN main2_doc on main1_doc.main1_docid "
                       "= main2_doc.main1_docid"),
        true);

    session_.setSessionSetup(&TDataCon::setUpSession);
    session_.setOnReconnected([this](PgSession& s, int lostPid) { recordSession(s, lostPid); });

    for (const auto& [key, factory] : componentFactories())
        factory(*this);
}

TDataCon::~TDataCon() {
    // Program end: the connection goes without asking anyone to terminate.
    session_.setBeforeDisconnect({});
    session_.close();
}

void TDataCon::setUpSession(PgSession& s) {
    // One round trip for every setting a new server session needs:
    // - sorting off: a plan that still needs a sort is costed far above the JIT thresholds, and
    //   compiling it would take longer than running it, so JIT is off too;
    // - a save waits at most LockTimeout for another workstation's lock, and no statement runs
    //   longer than StatementTimeout: the clerk is told instead of the program hanging;
    // - a role default of read-only transactions, which an account may set for itself, does not
    //   turn every save into an error;
    // - the workstation that the change history records beside the account.
    s.exec(QStringLiteral("SELECT set_config('enable_sort', 'off', false), "
                          "set_config('jit', 'off', false), "
                          "set_config('lock_timeout', :lock, false), "
                          "set_config('statement_timeout', :statement, false), "
                          "set_config('default_transaction_read_only', 'off', false), "
                          "set_config('vestrel.workstation', :workstation, false)"),
           {{QStringLiteral("lock"), QStringLiteral("%1ms").arg(LockTimeoutMs)},
            {QStringLiteral("statement"), QStringLiteral("%1ms").arg(StatementTimeoutMs)},
            {QStringLiteral("workstation"), ChangeAccount::workstationName()}});
}

std::unique_ptr<PgSession> TDataCon::openAccountSession(const QString& role,
                                                        const QString& password) {
    ConnectionSettings settings = session_.settings();
    settings.user = role;
    settings.password = password;
    auto account = std::make_unique<PgSession>();
    account->setSessionSetup(&TDataCon::setUpSession);
    account->open(settings);
    return account;
}

void TDataCon::adoptAccountSession(PgSession& account) {
    // The sign-in session ends here; that is not a disconnect of the running program.
    session_.setBeforeDisconnect({});
    session_.close();
    session_.setBeforeDisconnect(terminateRequest_);
    session_.adopt(account);
}

void TDataCon::logOut() {
    // The account's rows go with its session: no dataset keeps them for the next account.
    for (SqlQuery* q : datasets_)
        q->close();
    loggedInUser_.clear();
    ChangeAccount::set(QString());
    // Ending the account's session is not a disconnect of the running program.
    session_.setBeforeDisconnect({});
    session_.close();
    session_.setBeforeDisconnect(terminateRequest_);
    session_.open(signInSettings_);
}

SqlQuery* TDataCon::addQuery(const QString& name) {
    auto* q = new SqlQuery(&session_, name, this);
    // Opened once at start-up with its parameter empty, it returns no row.
    q->setSql(QStringLiteral("SELECT end_userid FROM end_user WHERE end_userid = :value LIMIT 1"));
    q->setParam(QStringLiteral("value"), QVariant());
    components_.append(q);
    return q;
}

SqlQuery* TDataCon::addDataset(const QString& name, const QString& sql, bool pipeline,
                               QList<FieldSetting> fields) {
    auto* q = new SqlQuery(&session_, name, this);
    q->setSql(sql);
    q->setFieldSettings(std::move(fields));
    components_.append(q);
    datasets_.append(q);
    components_.append(new DataLink(name + QStringLiteral("DataSource"), q, this));
    if (pipeline)
        components_.append(new DataLink(name + QStringLiteral("DBPipeline"), q, this));
    return q;
}

void TDataCon::reloadOpenDatasets() {
    QList<SqlQuery*> open;
    for (SqlQuery* q : datasets_)
        if (q->isActive())
            open.append(q);
    if (!open.isEmpty())
        SqlQuery::openTogether(open);
}

QObject* TDataCon::component(const QString& name) const {
    for (QObject* c : components_)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

void TDataCon::setTerminateRequest(std::function<void()> f) {
    terminateRequest_ = f;
    session_.setBeforeDisconnect(f);
    session_.setOnFinalLoss(std::move(f));
}

void TDataCon::recordSession(PgSession& s, int lostPid) {
    if (!loggedInUser_.isEmpty()) {
        // The account's recorded session follows the new server session, so the one-session
        // rule keeps finding this client; but only while the account still records the session
        // this client lost. Otherwise another workstation has ended it and logged in since, and
        // the account is that workstation's now.
        const PgResult r =
            s.exec(QStringLiteral("SELECT vestrel_follow_session(:lostpid)::text AS followed"),
                   {{QStringLiteral("lostpid"), lostPid}});
        if (r.text(0, 0) != QLatin1String("true")) {
            if (terminateRequest_)
                terminateRequest_();
            throw DbError(AccountTakenOverText.toStdString(), {}, DbError::Kind::ConnectionLost);
        }
    }
    if (sessionChanged_)
        sessionChanged_(s.backendPid());
}

void TDataCon::connectStep(const QString& iniName) {
    currentversion =
        IniFile::readString(iniName, QStringLiteral("upControl"), QStringLiteral("version"));
    apps = IniFile::readString(iniName, QStringLiteral("upControl"), QStringLiteral("Upname"));
    const std::uint16_t k1 = cipherKey(iniName, QStringLiteral("1"));
    db_pass = Cipher::DecryptStr(
        IniFile::readString(iniName, QStringLiteral("Sql_config"), QStringLiteral("Password")), k1);
    const std::uint16_t k2 = cipherKey(iniName, QStringLiteral("2"));
    server = Cipher::DecryptStr(
        IniFile::readString(iniName, QStringLiteral("Sql_config"), QStringLiteral("Server")), k2);
    const std::uint16_t k3 = cipherKey(iniName, QStringLiteral("3"));
    db_name = Cipher::DecryptStr(
        IniFile::readString(iniName, QStringLiteral("Sql_config"), QStringLiteral("Database")), k3);

    ConnectionSettings settings;
    settings.host = server;
    // A list of servers is too long to be enciphered whole (the running key finds no key whose
    // text survives the INI file): it is kept in clear beside the first server, enciphered.
    // Server names are no secret; the password is.
    const QString hosts =
        IniFile::readString(iniName, QStringLiteral("Sql_config"), QStringLiteral("Hosts"))
            .trimmed();
    if (!hosts.isEmpty())
        settings.host = hosts;
    settings.database = db_name;
    settings.password = db_pass;
    const QString user =
        IniFile::readString(iniName, QStringLiteral("Sql_config"), QStringLiteral("User"))
            .trimmed();
    if (!user.isEmpty())
        settings.user = user;
    // The port, or one port per server of a list, in clear like the role: no secret.
    const QString port =
        IniFile::readString(iniName, QStringLiteral("Sql_config"), QStringLiteral("Port"))
            .trimmed();
    if (!port.isEmpty())
        settings.port = port;
    superuserRefused_ = false;
    schemaRefused_ = false;
    session_.open(settings);
    signInSettings_ = settings;
    refuseSuperuser(iniName);
    refuseOtherSchema();
    database_com = int(components_.size()) - 1;
}

QString TDataCon::superuserRefusedText(const QString& role) {
    return QStringLiteral(
               "Vestrel Desk does not work as the database superuser \"%1\": the password in "
               "this workstation's configuration file would then open the whole database "
               "server, every database on it, its files and the running of programs on it. "
               "Please contact your System Administrator to set up the program's own database "
               "role.")
        .arg(role);
}

void TDataCon::refuseSuperuser(const QString& iniName) {
    // Every workstation holds the password, enciphered by a scheme the program itself carries:
    // it must be the password of the program's own role, not of one that owns the server.
    superuserRefused_ = false;
    if (IniFile::readInteger(iniName, IniFile::ControlSection, QStringLiteral("AllowSuperuser"),
                             0) == 1)
        return;
    // the server tells every new session whether its role is a superuser, and which role it is
    if (session_.parameterStatus("is_superuser") != QLatin1String("on"))
        return;
    const QString role = session_.parameterStatus("session_authorization");
    superuserRefused_ = true;
    // Nothing more runs as the superuser.
    closeRefused();
    throw std::runtime_error(superuserRefusedText(role).toStdString());
}

// Closing a session refused at start is not a disconnect of a running program.
void TDataCon::closeRefused() {
    session_.setBeforeDisconnect({});
    session_.close();
    session_.setBeforeDisconnect(terminateRequest_);
}

QString TDataCon::schemaVersionText(int database, int program) {
    if (database > program)
        return QStringLiteral(
                   "The database holds schema version %1, which is newer than this program "
                   "(it works with schema version %2). Nothing was changed. Please ask your "
                   "System Administrator to install the newer Vestrel Desk on this workstation.")
            .arg(database)
            .arg(program);
    return QStringLiteral("The database holds schema version %1, but this program works with "
                          "schema version %2. Nothing was changed. Please ask your System "
                          "Administrator to run vestrel-admin upgrade on the database.")
        .arg(database < 0 ? QStringLiteral("none (not recorded)") : QString::number(database))
        .arg(program);
}

void TDataCon::refuseOtherSchema() {
    // Statements written for another schema would fail at the first missing column, or worse
    // succeed against a changed one: nothing runs before the versions agree.
    int version = -1;
    try {
        version = session_
                      .exec(QStringLiteral("SELECT coalesce(max(version), -1) FROM "
                                           "schema_version"))
                      .text(0, 0)
                      .toInt();
    } catch (const DbError& e) {
        // a database from before versions were recorded has no such table
        if (e.sqlState() != "42P01")
            throw;
    }
    if (version == VESTREL_SCHEMA_VERSION)
        return;
    schemaRefused_ = true;
    closeRefused();
    throw std::runtime_error(schemaVersionText(version, VESTREL_SCHEMA_VERSION).toStdString());
}

void TDataCon::DataModuleCreate(const QString& iniName, StartupHooks hooks) {
    auto failure = std::make_shared<QString>();
    // taken before the call: its arguments may be made in any order, and `hooks` is moved
    std::function<void()> onWorker = std::move(hooks.connectedOnWorker);
    AsyncAwait(
        [this, iniName, failure, onWorker = std::move(onWorker)] {
            try {
                connectStep(iniName);
            } catch (const std::exception& e) {
                *failure = QString::fromUtf8(e.what());
                return;
            }
            if (onWorker)
                onWorker();
        },
        [hooks = std::move(hooks), failure] {
            if (!failure->isEmpty()) {
                if (hooks.failed)
                    hooks.failed(*failure);
                return;
            }
            con_stat = QStringLiteral("ok");
            if (hooks.connected)
                hooks.connected();
        });
}
