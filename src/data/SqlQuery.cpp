/*
 * Keeps a statement, its named parameters and its last PgResult, and serves them both as a cursor
 * read by field name and as a table model. Every run ends in take(), which swaps in the new result
 * inside a model reset so attached views reload, and puts the cursor back on row 0. Parameters
 * match by name without letter case. exec() replaces the statement and parameters, open() runs the
 * stored ones again, and openTogether() sends several queries' statements through one session
 * call.
 */
#include "data/SqlQuery.h"

#include "data/AmountFormat.h"
#include "data/PgSession.h"

SqlQuery::SqlQuery(PgSession* session, const QString& name, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {
    setObjectName(name);
}

// setParam("Office") replaces a value set as "office"; a name not yet present is appended.
void SqlQuery::setParam(const QString& name, const QVariant& value) {
    for (auto& p : params_) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    params_.emplace_back(name, value);
}

// An unknown name gives an invalid QVariant, which paramText sends as NULL.
QVariant SqlQuery::param(const QString& name) const {
    for (const auto& p : params_)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

void SqlQuery::exec(const QString& sql, const SqlParams& params) {
    // Stored before running, so even when the run throws, a later open() repeats this statement.
    sql_ = sql;
    params_ = params;
    run(sql_, params_);
}

void SqlQuery::open() {
    run(sql_, params_);
}

void SqlQuery::openTogether(const QList<SqlQuery*>& queries) {
    if (queries.isEmpty())
        return;
    std::vector<PgSession::Statement> statements;
    statements.reserve(size_t(queries.size()));
    for (const SqlQuery* q : queries)
        statements.push_back({q->sql_, q->params_});
    // All statements go through the first query's session, and results are taken in the same order
    // as queries. If execTogether throws, take() is never reached and every query keeps its
    // previous result.
    std::vector<PgResult> results = queries.first()->session_->execTogether(statements);
    for (qsizetype i = 0; i < queries.size(); ++i)
        queries[i]->take(std::move(results[size_t(i)]));
}

void SqlQuery::run(const QString& sql, const SqlParams& params) {
    // Run first: a failing statement leaves the previous result and the bound grids as they were.
    take(session_->exec(sql, params));
}

void SqlQuery::take(PgResult fresh) {
    // The reset brackets the swap so attached views drop the old rows before result_ changes.
    beginResetModel();
    result_ = std::move(fresh);
    row_ = 0;
    // A statement without result columns, such as an UPDATE, leaves the query inactive even though
    // result_ is replaced.
    active_ = result_.fieldCount() > 0;
    endResetModel();
}

void SqlQuery::close() {
    beginResetModel();
    result_ = PgResult();
    row_ = 0;
    active_ = false;
    endResetModel();
}

QString SqlQuery::fieldAsString(const QString& name) const {
    return textAt(row_, name);
}

int SqlQuery::fieldAsInteger(const QString& name) const {
    // Empty or NULL text reads as 0, and so does text that is not an integer, since toInt()
    // returns 0 on failure.
    const QString t = fieldAsString(name).trimmed();
    return t.isEmpty() ? 0 : t.toInt();
}

bool SqlQuery::fieldIsNull(const QString& name) const {
    // Unlike fieldAsString, an unknown field reads as null instead of throwing, and so does a
    // cursor past the last row.
    const int col = result_.fieldIndex(name);
    return col < 0 || row_ >= result_.rowCount() || result_.isNull(row_, col);
}

QString SqlQuery::textAt(int row, const QString& name) const {
    const int col = result_.fieldIndex(name);
    // An unknown field throws, naming the query by its object name. A row out of range returns an
    // empty string, which is what reads at eof() get.
    if (col < 0)
        throw std::runtime_error(objectName().toStdString() + ": Field '" + name.toStdString() +
                                 "' not found");
    if (row < 0 || row >= result_.rowCount())
        return {};
    return result_.text(row, col);
}

int SqlQuery::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : result_.rowCount();
}

int SqlQuery::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : result_.fieldCount();
}

const FieldSetting* SqlQuery::settingFor(int col) const {
    // Settings are matched to the column by exact field name. A column without one gets null, so
    // it shows plain text aligned left.
    const QString name = result_.fieldName(col);
    for (const auto& f : fields_)
        if (f.name == name)
            return &f;
    return nullptr;
}

QVariant SqlQuery::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= result_.rowCount() ||
        index.column() >= result_.fieldCount())
        return {};
    const QString raw = result_.text(index.row(), index.column());
    const FieldSetting* f = settingFor(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Only the display role is formatted; the edit role and RawTextRole keep the server's
        // text, so a formatted amount is never read back as data.
        if (f && f->displayFormat == QLatin1String(AmountFormat::DisplayFormat))
            return AmountFormat::format(raw);
        return raw;
    case Qt::EditRole:
    case RawTextRole:
        return raw;
    case Qt::TextAlignmentRole:
        // Numeric kinds align right so their digits line up in the grid.
        if (f && (f->kind == FieldSetting::Kind::Float || f->kind == FieldSetting::Kind::Integer))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant SqlQuery::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return result_.fieldName(section);
    // Vertical headers count rows from 1.
    return section + 1;
}
