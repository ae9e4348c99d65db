/*
 * Keeps an office's collection categories unique by name, ignoring letter case. check() runs the
 * name rules and the duplicate test without writing anything. add(), rename() and remove() each
 * run one transaction in a fixed order: take the office lock, lock the category row where one
 * exists, test, then write. Collection rows hold a category's name rather than its id, so
 * storedRows() and hasCollections() join category to collection on office and exact name.
 */
#include "library/CategoryStore.h"

#include "data/DataConn.h"
#include "library/LibraryNames.h"

#include <optional>

namespace CategoryStore {

namespace {

// The bind-parameter name for the office in every statement below.
const QString Office = QStringLiteral("officeid");

// Writers of one office's categories take turns, so that two clerks cannot both pass the
// duplicate test with the same name; the lock ends with the transaction.
void lockOffice(TDataCon& data, const QString& officeid) {
    // Called only inside the transaction bodies below, so the lock has a transaction to end with.
    data.UniConnection1().exec(QStringLiteral("SELECT vestrel_lock_categories(:officeid::int)"),
                               {{Office, officeid}});
}

// The office's category names that equal `name` without regard to letter case, other than
// the category `exceptId` (empty: none left out). "%" and "_" are plain characters here.
bool nameTaken(TDataCon& data, const QString& name, const QString& officeid,
               const QString& exceptId) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CategoryStore"));
    // The comparison ignores letter case: a typed "RENT" matches a stored "Rent", and escaping
    // keeps "10%" from matching "100".
    SqlParams params{{QStringLiteral("value"), escapeLike(name)}, {Office, officeid}};
    QString sql = QStringLiteral("SELECT op_categoryid FROM op_category WHERE descriptions ilike "
                                 ":value and officeid = :officeid");
    // Used by rename so that the category's own row is not counted against it.
    if (!exceptId.isEmpty()) {
        sql += QStringLiteral(" and op_categoryid <> :ids");
        params.emplace_back(QStringLiteral("ids"), exceptId);
    }
    q.exec(sql, params);
    return q.recordCount() > 0;
}

// The category's current name, locked until the transaction ends; nothing when the office has
// no such category.
std::optional<QString> lockedName(TDataCon& data, const QString& categoryId,
                                  const QString& officeid) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CategoryStore"));
    q.exec(QStringLiteral("SELECT descriptions FROM op_category WHERE op_categoryid = :ids and "
                          "officeid = :officeid FOR UPDATE"),
           {{QStringLiteral("ids"), categoryId}, {Office, officeid}});
    // The office is part of the WHERE clause, so an id belonging to another office also comes back
    // as nothing.
    if (q.recordCount() == 0)
        return std::nullopt;
    return q.fieldAsString(QStringLiteral("descriptions"));
}

// Compares with "=" and not ilike: collection rows match only the exact stored spelling. LIMIT 1
// because only whether a row exists matters.
bool rowsUnder(TDataCon& data, const QString& name, const QString& officeid) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CategoryStore"));
    q.exec(QStringLiteral("SELECT 1 FROM op_collection WHERE officeid = :officeid and "
                          "coll_descrip = :value LIMIT 1"),
           {{Office, officeid}, {QStringLiteral("value"), name}});
    return q.recordCount() > 0;
}

} // namespace

void openList(TDataCon& data, const QString& officeid) {
    data.Category_list->setParam(QStringLiteral("office"), officeid);
    data.Category_list->open();
}

// Takes no lock, so a Saved answer can be out of date by the time add() or rename() runs.
Outcome check(TDataCon& data, const QString& typed, const QString& officeid,
              const QString& exceptId) {
    const QString name = LibraryNames::stored(typed);
    // The database is queried only when the name itself passes the rules (not Blank or Reserved).
    const Outcome outcome = LibraryNames::checkName<Outcome>(name);
    if (outcome != Outcome::Saved)
        return outcome;
    return nameTaken(data, name, officeid, exceptId) ? Outcome::Duplicate : Outcome::Saved;
}

Result add(TDataCon& data, const QString& typed, const QString& officeid, const QString& userid) {
    const QString name = LibraryNames::stored(typed);
    // A refused name returns here, before any transaction is opened.
    Result result{LibraryNames::checkName<Outcome>(name), {}};
    if (result.outcome != Outcome::Saved)
        return result;
    data.UniConnection1().transaction([&] {
        // The body sets its own starting result rather than relying on the value set before the
        // transaction.
        result = {Outcome::Saved, {}};
        // The lock must come before the duplicate test; otherwise two adds of "Rent" could both
        // find no duplicate and both insert.
        lockOffice(data, officeid);
        if (nameTaken(data, name, officeid, {})) {
            result.outcome = Outcome::Duplicate;
            // This returns from the transaction body only, so nothing is inserted and add()
            // returns Duplicate.
            return;
        }
        SqlQuery q(&data.UniConnection1(), QStringLiteral("CategoryStore"));
        q.exec(QStringLiteral("Insert into op_category(descriptions,officeid,end_userid) "
                              "values(:value,:officeid,:userid) RETURNING op_categoryid"),
               {{QStringLiteral("value"), name},
                {Office, officeid},
                {QStringLiteral("userid"), userid}});
        result.categoryId = q.fieldAsString(QStringLiteral("op_categoryid"));
    });
    return result;
}

Result rename(TDataCon& data, const QString& categoryId, const QString& typed,
              const QString& officeid) {
    const QString name = LibraryNames::stored(typed);
    Result result{LibraryNames::checkName<Outcome>(name), categoryId};
    if (result.outcome != Outcome::Saved)
        return result;
    data.UniConnection1().transaction([&] {
        result = {Outcome::Saved, categoryId};
        lockOffice(data, officeid);
        // The row is locked before the test, so a concurrent remove() of the same category waits
        // for this transaction.
        const std::optional<QString> oldName = lockedName(data, categoryId, officeid);
        if (!oldName) {
            result.outcome = Outcome::NotFound;
            return;
        }
        // Passing the category's own id lets "rent" become "Rent".
        if (nameTaken(data, name, officeid, categoryId)) {
            result.outcome = Outcome::Duplicate;
            return;
        }
        // The database relabels the office's collection rows of the old name (the collections
        // frame finds a category's rows by its exact name) and records the rename.
        data.UniConnection1().exec(
            QStringLiteral("Update op_category set descriptions = :value where op_categoryid = "
                           ":ids"),
            {{QStringLiteral("value"), name}, {QStringLiteral("ids"), categoryId}});
    });
    return result;
}

// count(*) always returns one row, so an unknown id gives 0 and 0. Months counts calendar months:
// rows dated 3 Jan, 20 Jan and 2 Feb give rows 3, months 2.
StoredRows storedRows(TDataCon& data, const QString& categoryId, const QString& officeid) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CategoryStore"));
    q.exec(QStringLiteral("SELECT count(*) as rows, count(DISTINCT date_trunc('month', c.dates)) "
                          "as months FROM op_collection c JOIN op_category k ON k.officeid = "
                          "c.officeid and k.descriptions = c.coll_descrip WHERE "
                          "k.op_categoryid = :ids and k.officeid = :officeid"),
           {{QStringLiteral("ids"), categoryId}, {Office, officeid}});
    return {q.fieldAsInteger(QStringLiteral("rows")), q.fieldAsInteger(QStringLiteral("months"))};
}

// Unlocked; remove() repeats the test under the lock.
bool hasCollections(TDataCon& data, const QString& categoryId, const QString& officeid) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("CategoryStore"));
    q.exec(QStringLiteral("SELECT 1 FROM op_collection c JOIN op_category k ON k.officeid = "
                          "c.officeid and k.descriptions = c.coll_descrip WHERE "
                          "k.op_categoryid = :ids and k.officeid = :officeid LIMIT 1"),
           {{QStringLiteral("ids"), categoryId}, {Office, officeid}});
    return q.recordCount() > 0;
}

DeleteOutcome remove(TDataCon& data, const QString& categoryId, const QString& officeid) {
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    data.UniConnection1().transaction([&] {
        outcome = DeleteOutcome::Deleted;
        lockOffice(data, officeid);
        const std::optional<QString> name = lockedName(data, categoryId, officeid);
        if (!name) {
            outcome = DeleteOutcome::NotFound;
            return;
        }
        // Uses the name read under the lock, because collection rows are found by name, not by id.
        if (rowsUnder(data, *name, officeid)) {
            outcome = DeleteOutcome::HasCollections;
            return;
        }
        data.UniConnection1().exec(
            QStringLiteral("Delete from op_category where op_categoryid = :ids"),
            {{QStringLiteral("ids"), categoryId}});
    });
    return outcome;
}

} // namespace CategoryStore
