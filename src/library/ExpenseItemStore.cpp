/*
 * Keeps the expense items, each with a classification node of its own named after it. mainGroups()
 * and subGroups() fill the window's choice lists through groups(). addItem(), renameItem() and
 * deleteItem() each run one transaction that takes the global item lock, locks the item row when
 * one exists, tests the name or its use, and then writes both the node and the item. An empty
 * sub-group id and "0" both mean none. underSubGroup() decides whether the node lives in main1_doc
 * or main2_doc. checkRename() and inUse() are unlocked early answers for the window, and the
 * writers test again.
 */
#include "library/ExpenseItemStore.h"

#include "data/DataConn.h"
#include "library/LibraryNames.h"

#include <optional>

namespace ExpenseItemStore {

namespace {

// The bind-parameter names shared by the statements below.
const QString Desc = QStringLiteral("descrip");
const QString Main = QStringLiteral("mainid");
const QString Sub = QStringLiteral("subid");
const QString Item = QStringLiteral("expid");

// addItem() turns both forms into "0" before storing.
bool noSubGroup(const QString& subId) {
    return subId.isEmpty() || subId == QLatin1String("0");
}

// Writers of expense items take turns, so that two users cannot both pass the duplicate test
// with the same name; the lock ends with the transaction.
void lockItems(TDataCon& data) {
    // Takes no office: the duplicate scope is a group, which every office shares, so all writers
    // of items take turns.
    data.UniConnection1().exec(QStringLiteral("SELECT vestrel_lock_expense_items()"));
}

// Another item than `exceptId` (empty: none left out) named `name` in any letter case, within
// the main group, or within its sub-group when `subId` names one. "%" and "_" are plain
// characters here.
bool nameTaken(TDataCon& data, const QString& name, const QString& mainId, const QString& subId,
               const QString& exceptId) {
    QString sql = QStringLiteral("SELECT op_expensesid FROM op_expenses WHERE descriptions ilike "
                                 ":descrip and main_docid = :mainid");
    SqlParams params{{Desc, escapeLike(name)}, {Main, mainId}};
    // With a sub-group, only its items are compared. Without one, every item of the main group is
    // compared, including items under its sub-groups. So "Fuel" under sub-group 7 does not block
    // "Fuel" under sub-group 8, but blocks a "Fuel" added with no sub-group.
    if (!noSubGroup(subId)) {
        sql += QStringLiteral(" and main1_docid = :subid");
        params.emplace_back(Sub, subId);
    }
    if (!exceptId.isEmpty()) {
        sql += QStringLiteral(" and op_expensesid <> :expid");
        params.emplace_back(Item, exceptId);
    }
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
    q.exec(sql, params);
    return q.recordCount() > 0;
}

// When main2Id names a node, the item hangs under sub-group main1Id with main2Id as its own node.
// Otherwise main1Id is its own node.
struct StoredItem {
    QString mainId, main1Id, main2Id;
    bool underSubGroup() const { return !noSubGroup(main2Id); }
};

// The item's classification, locked until the transaction ends. Item 1 is never one of the
// window's items.
std::optional<StoredItem> lockedItem(TDataCon& data, const QString& itemId) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
    // Because item 1 is excluded here, renaming or deleting it gives NotFound.
    q.exec(QStringLiteral("SELECT main_docid, main1_docid, main2_docid FROM op_expenses WHERE "
                          "op_expensesid = :expid and op_expensesid <> 1 FOR UPDATE"),
           {{Item, itemId}});
    if (q.recordCount() == 0)
        return std::nullopt;
    return StoredItem{q.fieldAsString(QStringLiteral("main_docid")),
                      q.fieldAsString(QStringLiteral("main1_docid")),
                      q.fieldAsString(QStringLiteral("main2_docid"))};
}

// Reads every row of the executed query into id/name pairs, then closes the query.
std::vector<Group> groups(SqlQuery* q, const QString& idField, const QString& nameField) {
    std::vector<Group> out;
    for (q->first(); !q->eof(); q->next())
        out.push_back({q->fieldAsString(idField), q->fieldAsString(nameField)});
    q->close();
    return out;
}

} // namespace

void openList(TDataCon& data) {
    data.Expenses_list->open();
}

std::vector<Group> mainGroups(TDataCon& data) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
    q.exec(QStringLiteral("Select main_docid, main_descrip from main_doc ORDER BY main_docid"));
    return groups(&q, QStringLiteral("main_docid"), QStringLiteral("main_descrip"));
}

std::vector<Group> subGroups(TDataCon& data, const QString& mainId) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
    // status_desid = 1 keeps the nodes made for single items, which keep the default status, out
    // of the sub-group list.
    q.exec(QStringLiteral("Select main1_docid, main1_desc from main1_doc where main_docid = "
                          ":mainid and status_desid = 1"),
           {{Main, mainId}});
    return groups(&q, QStringLiteral("main1_docid"), QStringLiteral("main1_desc"));
}

AddResult addItem(TDataCon& data, const NewItem& item) {
    const QString name = LibraryNames::stored(item.description);
    // The name is judged before the group: a blank name with no main group gives Blank, not
    // NoGroup.
    AddResult result{LibraryNames::checkName<Outcome>(name), {}, {}};
    if (result.outcome != Outcome::Saved)
        return result;
    if (item.mainId.isEmpty())
        return {Outcome::NoGroup, {}, {}};
    // An empty subId becomes "0" here, so the node goes into main1_doc.
    const QString subId = noSubGroup(item.subId) ? QStringLiteral("0") : item.subId;
    data.UniConnection1().transaction([&] {
        result = {Outcome::Saved, {}, {}};
        lockItems(data);
        if (nameTaken(data, name, item.mainId, subId, {})) {
            result.outcome = Outcome::Duplicate;
            return;
        }
        // The node first, so that the item is inserted already linked to it. A node made for
        // one item keeps the default status_desid and is never offered as a sub-group.
        SqlQuery node(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
        // No sub-group: the node is a new main1_doc row directly under the main group.
        if (subId == QLatin1String("0")) {
            node.exec(QStringLiteral("Insert into main1_doc(main1_desc,main_docid) "
                                     "values(:descrip,:mainid) RETURNING main1_docid"),
                      {{Desc, name}, {Main, item.mainId}});
            result.nodeId = node.fieldAsString(QStringLiteral("main1_docid"));
        } else {
            // Only under one of the main group's own sub-groups.
            node.exec(QStringLiteral("Insert into main2_doc(main2_descrip,main_docid,main1_docid) "
                                     "SELECT :descrip, main_docid, main1_docid FROM main1_doc "
                                     "WHERE main1_docid = :subid and main_docid = :mainid and "
                                     "status_desid = 1 RETURNING main2_docid"),
                      {{Desc, name}, {Main, item.mainId}, {Sub, subId}});
            // The INSERT…SELECT inserts nothing when the sub-group is not a status-1 child of this
            // main group. The item is then not inserted either.
            if (node.recordCount() == 0) {
                result.outcome = Outcome::NoGroup;
                return;
            }
            result.nodeId = node.fieldAsString(QStringLiteral("main2_docid"));
        }
        // The two links swap roles. Main 3 with sub-group 7 and new main2 node 42 stores (3, 7,
        // 42). Main 3 with no sub-group and new main1 node 55 stores (3, 55, "0").
        const bool underSub = subId != QLatin1String("0");
        SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
        q.exec(QStringLiteral("Insert into op_expenses(descriptions,end_userid,main_docid,"
                              "main1_docid,main2_docid) values(:descrip,:userid,:mainid,:main1,"
                              ":main2) RETURNING op_expensesid"),
               {{Desc, name},
                {QStringLiteral("userid"), item.userid},
                {Main, item.mainId},
                {QStringLiteral("main1"), underSub ? subId : result.nodeId},
                {QStringLiteral("main2"), underSub ? result.nodeId : QStringLiteral("0")}});
        result.itemId = q.fieldAsString(QStringLiteral("op_expensesid"));
    });
    return result;
}

// Follows renameItem()'s tests without the lock or the writes. The item's stored classification
// decides which group the name is compared in.
Outcome checkRename(TDataCon& data, const QString& itemId, const QString& description) {
    const QString name = LibraryNames::stored(description);
    const Outcome outcome = LibraryNames::checkName<Outcome>(name);
    if (outcome != Outcome::Saved)
        return outcome;
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
    q.exec(QStringLiteral("SELECT main_docid, main1_docid, main2_docid FROM op_expenses WHERE "
                          "op_expensesid = :expid and op_expensesid <> 1"),
           {{Item, itemId}});
    if (q.recordCount() == 0)
        return Outcome::NotFound;
    const StoredItem item{q.fieldAsString(QStringLiteral("main_docid")),
                          q.fieldAsString(QStringLiteral("main1_docid")),
                          q.fieldAsString(QStringLiteral("main2_docid"))};
    // An item under a sub-group is compared within that sub-group. Any other item is compared
    // across its main group, because an empty subId widens the test.
    return nameTaken(data, name, item.mainId, item.underSubGroup() ? item.main1Id : QString(),
                     itemId)
               ? Outcome::Duplicate
               : Outcome::Saved;
}

Outcome renameItem(TDataCon& data, const QString& itemId, const QString& description) {
    const QString name = LibraryNames::stored(description);
    Outcome outcome = LibraryNames::checkName<Outcome>(name);
    if (outcome != Outcome::Saved)
        return outcome;
    data.UniConnection1().transaction([&] {
        outcome = Outcome::Saved;
        lockItems(data);
        // The row lock holds off a concurrent deleteItem() of the same item until this rename
        // ends.
        const std::optional<StoredItem> item = lockedItem(data, itemId);
        if (!item) {
            outcome = Outcome::NotFound;
            return;
        }
        if (nameTaken(data, name, item->mainId, item->underSubGroup() ? item->main1Id : QString(),
                      itemId)) {
            outcome = Outcome::Duplicate;
            return;
        }
        SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
        q.exec(QStringLiteral("Update op_expenses set descriptions = :descrip where "
                              "op_expensesid = :expid"),
               {{Desc, name}, {Item, itemId}});
        // The node is named after its item, so it is renamed with it. Which table holds the node
        // follows underSubGroup().
        if (item->underSubGroup())
            q.exec(QStringLiteral("Update main2_doc set main2_descrip = :descrip where "
                                  "main2_docid = :node"),
                   {{Desc, name}, {QStringLiteral("node"), item->main2Id}});
        else
            // never a sub-group that other items share
            q.exec(QStringLiteral("Update main1_doc set main1_desc = :descrip where main1_docid "
                                  "= :node and status_desid <> 1"),
                   {{Desc, name}, {QStringLiteral("node"), item->main1Id}});
        // Expense rows find their item by number and by description: the database relabels
        // every office's rows of the item with the item's new name and records the rename.
    });
    return outcome;
}

// No office filter: the counts cover every office. months counts distinct values of the dates
// column. An unknown item gives zeros.
StoredRows storedRows(TDataCon& data, const QString& itemId) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
    q.exec(QStringLiteral("SELECT count(*) as rows, count(DISTINCT dates) as months, "
                          "count(DISTINCT officeid) as offices FROM op_transation WHERE "
                          "op_expensesid = :expid"),
           {{Item, itemId}});
    return {q.fieldAsInteger(QStringLiteral("rows")), q.fieldAsInteger(QStringLiteral("months")),
            q.fieldAsInteger(QStringLiteral("offices"))};
}

// Any office's single transaction row is enough, hence LIMIT 1.
bool inUse(TDataCon& data, const QString& itemId) {
    SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
    q.exec(QStringLiteral("SELECT op_transationid from op_transation WHERE op_expensesid = "
                          ":expid LIMIT 1"),
           {{Item, itemId}});
    return q.recordCount() > 0;
}

DeleteOutcome deleteItem(TDataCon& data, const QString& itemId) {
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    data.UniConnection1().transaction([&] {
        outcome = DeleteOutcome::Deleted;
        lockItems(data);
        const std::optional<StoredItem> item = lockedItem(data, itemId);
        if (!item) {
            outcome = DeleteOutcome::NotFound;
            return;
        }
        // Tested again under the lock, because the window's own test ran before its question to
        // the user.
        if (inUse(data, itemId)) {
            outcome = DeleteOutcome::InUse;
            return;
        }
        SqlQuery q(&data.UniConnection1(), QStringLiteral("ExpenseItemStore"));
        // All three ids must match, so only the item's own main2_doc node goes, never a node of
        // another item.
        if (item->underSubGroup())
            q.exec(QStringLiteral("Delete from main2_doc where main_docid = :mainid and "
                                  "main1_docid = :subid and main2_docid = :node"),
                   {{Main, item->mainId},
                    {Sub, item->main1Id},
                    {QStringLiteral("node"), item->main2Id}});
        else
            // an item's own node, never a sub-group that other items hang under
            q.exec(QStringLiteral("Delete from main1_doc where main_docid = :mainid and "
                                  "main1_docid = :node and status_desid <> 1"),
                   {{Main, item->mainId}, {QStringLiteral("node"), item->main1Id}});
        // The node is deleted first, and the item in the same transaction, so neither is left
        // without the other.
        data.UniConnection1().exec(
            QStringLiteral("Delete from op_expenses where op_expensesid = :expid"),
            {{Item, itemId}});
    });
    return outcome;
}

} // namespace ExpenseItemStore
