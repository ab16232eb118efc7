// Two versions of one record table compared record by record: records are matched by their
// key (the k-th record of a key with the k-th of the other side), then the records left over
// by what identifies them without the key (a renumbering); what stays unmatched was added or
// removed. Fields are matched by name, so that a column added or moved is told once and not
// as a change of every record.
#pragma once

#include "diff/record_table.h"

#include <string>
#include <vector>

namespace velmora::diff {

// For each record of one side the matched record of the other, -1 for none.
struct RowMatch
{
    std::vector<int> newOfOld;
    std::vector<int> oldOfNew;
};

// Field k of old is field oldToNew[k] of new (-1: gone); the rest of new were added.
struct FieldMap
{
    std::vector<int> oldToNew;
    std::vector<int> newToOld;
    // Same names in the same places.
    bool Identity() const;
};

FieldMap MatchFields(const RecordTable& oldTable, const RecordTable& newTable);
RowMatch MatchRows(const RecordTable& oldTable, const RecordTable& newTable, const FieldMap& fields);

enum class ChangeKind { Added, Removed, Changed, Renumbered };

struct FieldChange
{
    // The field's index on the new side (on the old side for a removed record).
    int field = -1;
    std::u16string before;
    std::u16string after;
};

struct RecordChange
{
    ChangeKind kind = ChangeKind::Changed;
    int oldRow = -1;
    int newRow = -1;
    // Changed and Renumbered: the fields that differ (the key among them); Added and Removed:
    // the record's non-empty fields.
    std::vector<FieldChange> fields;
};

struct TableDiff
{
    FieldMap fieldMap;
    // Fields by name: those only new has, those only old has, and whether the common ones
    // stand in another order.
    std::vector<int> addedFields;
    std::vector<int> removedFields;
    bool fieldsReordered = false;
    // In the new side's order, then the removed records in the old side's order.
    std::vector<RecordChange> changes;
    // Records that kept their content but not their place among the others (a sort).
    int movedRows = 0;

    bool Empty() const
    {
        return changes.empty() && addedFields.empty() && removedFields.empty() &&
               !fieldsReordered && movedRows == 0;
    }
};

TableDiff DiffTables(const RecordTable& oldTable, const RecordTable& newTable);

// How many of the matched records left their order: those outside a longest run that kept it.
int MovedRows(const RowMatch& match);

} // namespace velmora::diff
