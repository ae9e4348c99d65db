#include "library/CategoryStore.h"

#include "data/DataConn.h"
#include "library/LibraryNames.h"

#include <optional>

namespace CategoryStore {

namespace {

const QString Office = QStringLiteral("officeid");

// Writers of one office's categories take turns, so that two clerks cannot both pass the
// duplicate test with the same name; the lock ends with the transaction.
void lockOffice(const QString& officeid) {
    DataCon->TempQuery3->exec(QStringLiteral("SELECT vestrel_lock_categories(:officeid::int)"),
                              {{Office, officeid}});
}

// The office's category names that equal `name` without regard to letter case, other than
// the category `exceptId` (empty: none left out). "%" and "_" are plain characters here.
bool nameTaken(const QString& name, const QString& officeid, const QString& exceptId) {
    SqlQuery* q = DataCon->TempQuery3;
    SqlParams params{{QStringLiteral("value"), escapeLike(name)}, {Office, officeid}};
    QString sql = QStringLiteral("SELECT op_categoryid FROM op_category WHERE descriptions ilike "
                                 ":value and officeid = :officeid");
    if (!exceptId.isEmpty()) {
        sql += QStringLiteral(" and op_categoryid <> :ids");
        params.emplace_back(QStringLiteral("ids"), exceptId);
    }
    q->exec(sql, params);
    return q->recordCount() > 0;
}

// The category's current name, locked until the transaction ends; nothing when the office has
// no such category.
std::optional<QString> lockedName(const QString& categoryId, const QString& officeid) {
    SqlQuery* q = DataCon->TempQuery3;
    q->exec(QStringLiteral("SELECT descriptions FROM op_category WHERE op_categoryid = :ids and "
                           "officeid = :officeid FOR UPDATE"),
            {{QStringLiteral("ids"), categoryId}, {Office, officeid}});
    if (q->recordCount() == 0)
        return std::nullopt;
    return q->fieldAsString(QStringLiteral("descriptions"));
}

bool rowsUnder(const QString& name, const QString& officeid) {
    SqlQuery* q = DataCon->TempQuery3;
    q->exec(QStringLiteral("SELECT 1 FROM op_collection WHERE officeid = :officeid and "
                           "coll_descrip = :value LIMIT 1"),
            {{Office, officeid}, {QStringLiteral("value"), name}});
    return q->recordCount() > 0;
}

// The outcome of a name before the database is asked, or Saved when it may be stored.
Outcome checkName(const QString& name) {
    if (name.isEmpty())
        return Outcome::Blank;
    if (LibraryNames::isReserved(name))
        return Outcome::Reserved;
    return Outcome::Saved;
}

} // namespace

void openList(const QString& officeid) {
    DataCon->Category_list->setParam(QStringLiteral("office"), officeid);
    DataCon->Category_list->open();
}

Result add(const QString& typed, const QString& officeid, const QString& userid) {
    const QString name = LibraryNames::stored(typed);
    Result result{checkName(name), {}};
    if (result.outcome != Outcome::Saved)
        return result;
    DataCon->UniConnection1().transaction([&] {
        result = {Outcome::Saved, {}};
        lockOffice(officeid);
        if (nameTaken(name, officeid, {})) {
            result.outcome = Outcome::Duplicate;
            return;
        }
        SqlQuery* q = DataCon->TempQuery2;
        q->exec(QStringLiteral("Insert into op_category(descriptions,officeid,end_userid) "
                               "values(:value,:officeid,:userid) RETURNING op_categoryid"),
                {{QStringLiteral("value"), name},
                 {Office, officeid},
                 {QStringLiteral("userid"), userid}});
        result.categoryId = q->fieldAsString(QStringLiteral("op_categoryid"));
    });
    return result;
}

Result rename(const QString& categoryId, const QString& typed, const QString& officeid) {
    const QString name = LibraryNames::stored(typed);
    Result result{checkName(name), categoryId};
    if (result.outcome != Outcome::Saved)
        return result;
    DataCon->UniConnection1().transaction([&] {
        result = {Outcome::Saved, categoryId};
        lockOffice(officeid);
        const std::optional<QString> oldName = lockedName(categoryId, officeid);
        if (!oldName) {
            result.outcome = Outcome::NotFound;
            return;
        }
        if (nameTaken(name, officeid, categoryId)) {
            result.outcome = Outcome::Duplicate;
            return;
        }
        DataCon->TempQuery2->exec(
            QStringLiteral("Update op_category set descriptions = :value where op_categoryid = "
                           ":ids"),
            {{QStringLiteral("value"), name}, {QStringLiteral("ids"), categoryId}});
        // The collections frame finds a category's rows by its exact name.
        DataCon->TempQuery2->exec(
            QStringLiteral("Update op_collection set coll_descrip = :value where officeid = "
                           ":officeid and coll_descrip = :oldvalue"),
            {{QStringLiteral("value"), name},
             {Office, officeid},
             {QStringLiteral("oldvalue"), *oldName}});
    });
    return result;
}

bool hasCollections(const QString& categoryId, const QString& officeid) {
    SqlQuery* q = DataCon->TempQuery3;
    q->exec(QStringLiteral("SELECT 1 FROM op_collection c JOIN op_category k ON k.officeid = "
                           "c.officeid and k.descriptions = c.coll_descrip WHERE "
                           "k.op_categoryid = :ids and k.officeid = :officeid LIMIT 1"),
            {{QStringLiteral("ids"), categoryId}, {Office, officeid}});
    return q->recordCount() > 0;
}

DeleteOutcome remove(const QString& categoryId, const QString& officeid) {
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    DataCon->UniConnection1().transaction([&] {
        outcome = DeleteOutcome::Deleted;
        lockOffice(officeid);
        const std::optional<QString> name = lockedName(categoryId, officeid);
        if (!name) {
            outcome = DeleteOutcome::NotFound;
            return;
        }
        if (rowsUnder(*name, officeid)) {
            outcome = DeleteOutcome::HasCollections;
            return;
        }
        DataCon->TempQuery2->exec(
            QStringLiteral("Delete from op_category where op_categoryid = :ids"),
            {{QStringLiteral("ids"), categoryId}});
    });
    return outcome;
}

} // namespace CategoryStore
