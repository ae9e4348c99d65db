#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TDataCon;

// The statements of the expense items window. Every item sits in a three-level classification:
// a main group (main_doc), optionally a sub-group (a main1_doc row with status_desid 1), and a
// node of its own named after it: a main1_doc row under the main group when it has no
// sub-group, or a main2_doc row under its sub-group. An item never exists without its node:
// both are added and deleted in one transaction.
namespace ExpenseItemStore {

// A main group or a sub-group offered for choice.
struct Group {
    QString id;
    QString name;
};

// Runs the data module's Expenses_list: every item but item 1, by description.
void openList(TDataCon& data);

// Every main group, in number order.
std::vector<Group> mainGroups(TDataCon& data);

// The sub-groups (status_desid 1) of the main group `mainId`, in the server's order.
std::vector<Group> subGroups(TDataCon& data, const QString& mainId);

enum class Outcome {
    Saved,
    Blank,     // nothing but blanks: nothing to store
    NoGroup,   // no main group chosen, or the sub-group is not one of the main group's
    Reserved,  // "Monthly" or "Total Collection"
    Duplicate, // the group already has an item of that name, in any letter case
    NotFound,  // the item to change is gone
};

struct NewItem {
    QString description; // as typed; stored trimmed
    QString mainId;      // main_docid of the main group
    QString subId;       // main1_docid of the chosen sub-group, or "0" (or empty) for none
    QString userid;
};

struct AddResult {
    Outcome outcome = Outcome::Blank;
    QString itemId; // op_expensesid of the new item
    QString nodeId; // main1_docid (no sub-group) or main2_docid (under a sub-group) of its node
};

// Adds the item and its own classification node, linked to each other. Without a sub-group
// the name must be new to the whole main group; with one, new to the sub-group.
AddResult addItem(TDataCon& data, const NewItem& item);

// Whether item `itemId` may take the description `description` (trimmed) now: Saved, or why
// not. renameItem() tests again as it writes.
Outcome checkRename(TDataCon& data, const QString& itemId, const QString& description);

// Gives item `itemId` the description `description` (trimmed), and the same name to its own
// node and to the description of its expense rows, in one transaction. Refused when another
// item of its group (its sub-group, or its main group when it has none) has the name.
Outcome renameItem(TDataCon& data, const QString& itemId, const QString& description);

struct StoredRows {
    int rows = 0;
    int months = 0;  // the months those rows fall in
    int offices = 0; // the offices that recorded them
};

// Every office's expense rows of the item: what a rename relabels.
StoredRows storedRows(TDataCon& data, const QString& itemId);

// True when any office has recorded an expense under the item.
bool inUse(TDataCon& data, const QString& itemId);

enum class DeleteOutcome { Deleted, InUse, NotFound };

// Deletes the item and its own node together; an item in use is never deleted.
DeleteOutcome deleteItem(TDataCon& data, const QString& itemId);

} // namespace ExpenseItemStore
