#pragma once

#include "data/PgResult.h"
#include "data/SqlParams.h"

#include <QAbstractTableModel>
#include <QList>

class PgSession;

// How a dataset shows one of its fields (its persistent field settings).
struct FieldSetting {
    enum class Kind { String, Float, Integer, Memo };
    QString name;
    Kind kind = Kind::String;
    QString displayFormat; // "#,0.00;-#,0.00" for amounts, else empty
    int size = 0;          // characters of a string field
    bool readOnly = false;
};

// A query of the data module: a statement with named parameters, its last result, a current row,
// and a table model that grids bind to.
//
// Scratch use: exec() replaces the statement and runs it; a statement that returns rows leaves
// the query open on its first row, and fields are read by name. Dataset use: the statement is
// fixed, parameters are set by name and open()/refresh() runs it again.
class SqlQuery : public QAbstractTableModel {
    Q_OBJECT
public:
    SqlQuery(PgSession* session, const QString& name, QObject* parent = nullptr);

    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    const SqlParams& params() const { return params_; }
    void setFieldSettings(QList<FieldSetting> fields) { fields_ = std::move(fields); }
    const QList<FieldSetting>& fieldSettings() const { return fields_; }

    void exec(const QString& sql, const SqlParams& params = {});
    void open();
    void refresh() { open(); }
    // Opens several datasets of one session in one round trip. When a statement fails, every
    // dataset keeps its previous result and the error goes on.
    static void openTogether(const QList<SqlQuery*>& queries);
    void close();
    bool isActive() const { return active_; }

    int recordCount() const { return result_.rowCount(); }
    int recNo() const { return row_; }
    bool eof() const { return row_ >= result_.rowCount(); }
    void first() { row_ = 0; }
    void next() { ++row_; }

    // FieldByName(...).AsString / AsInteger on the current row: NULL reads as "" and 0.
    QString fieldAsString(const QString& name) const;
    int fieldAsInteger(const QString& name) const;
    bool fieldIsNull(const QString& name) const;
    bool hasField(const QString& name) const { return result_.fieldIndex(name) >= 0; }
    // The raw text of a field of any row.
    QString textAt(int row, const QString& name) const;

    const PgResult& result() const { return result_; }
    PgSession* session() const { return session_; }

    // Raw server text of a cell, under the display text.
    static constexpr int RawTextRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void run(const QString& sql, const SqlParams& params);
    void take(PgResult fresh);
    const FieldSetting* settingFor(int col) const;

    PgSession* session_;
    QString sql_;
    SqlParams params_;
    QList<FieldSetting> fields_;
    PgResult result_;
    int row_ = 0;
    bool active_ = false;
};
