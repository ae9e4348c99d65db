#pragma once

#include <QString>

class TDataCon;

// The statements of the operation categories window: an office's collection categories, kept
// unique within the office without regard to letter case. Collection rows refer to a category
// by its name, so a rename carries the office's rows along and a category with rows is never
// deleted.
namespace CategoryStore {

// Runs the data module's Category_list on the office's categories.
void openList(TDataCon& data, const QString& officeid);

enum class Outcome {
    Saved,
    Blank,     // nothing but blanks: nothing to store
    Reserved,  // "Monthly" or "Total Collection"
    Duplicate, // another category of the office has the name, in any letter case
    NotFound,  // the category to rename is gone, or belongs to another office
};

struct Result {
    Outcome outcome = Outcome::Blank;
    QString categoryId; // the category added or renamed
};

// Whether `name` (trimmed) may name a category of the office now: Saved, or why not. The
// category `exceptId` (empty: none) is left out of the duplicate test. add() and rename() test
// again as they write.
Outcome check(TDataCon& data, const QString& name, const QString& officeid,
              const QString& exceptId = QString());

// Adds a category named `name` (trimmed) for the office, recorded as added by `userid`.
Result add(TDataCon& data, const QString& name, const QString& officeid, const QString& userid);

// Gives the office's category `categoryId` the name `name` (trimmed). The office's collection
// rows stored under the old name take the new one in the same transaction, and the change
// history records the rename (both done by the database). The category itself
// is left out of the duplicate test, so it may take its own name in other letter case.
Result rename(TDataCon& data, const QString& categoryId, const QString& name,
              const QString& officeid);

struct StoredRows {
    int rows = 0;
    int months = 0; // the months those rows fall in
};

// The office's collection rows stored under the category's name: what a rename relabels.
StoredRows storedRows(TDataCon& data, const QString& categoryId, const QString& officeid);

// True when the office has collection rows under the category's name.
bool hasCollections(TDataCon& data, const QString& categoryId, const QString& officeid);

enum class DeleteOutcome { Deleted, HasCollections, NotFound };

// Deletes the office's category `categoryId` unless collection rows are stored under its name.
DeleteOutcome remove(TDataCon& data, const QString& categoryId, const QString& officeid);

} // namespace CategoryStore
