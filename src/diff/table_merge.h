// The three-way merge of one record table: what THEIRS changed since BASE, carried into OURS
// as a plan of edits (field writes into OURS' records, records removed, records added), with
// the conflicts where both sides changed the same thing differently. The tables of the three
// sides must have the same fields in the same order (the caller says so otherwise).
#pragma once

#include "diff/record_table.h"

#include <string>
#include <vector>

namespace velmora::diff {

// Which side a conflict is settled for; None leaves it open.
enum class Settle { None, Ours, Theirs };

enum class ConflictKind {
    // Both sides changed fields of one record to different texts.
    BothChanged,
    // OURS removed the record, THEIRS changed it.
    RemovedChanged,
    // OURS changed the record, THEIRS removed it.
    ChangedRemoved,
    // Both added a record with this key, differently.
    BothAdded,
    // The merge would leave two records with this key that neither side had (a renumbering
    // onto a key the other side used); no side can settle it.
    KeyTaken,
};

struct ConflictField
{
    int field = -1;
    std::u16string base;
    std::u16string ours;
    std::u16string theirs;
};

struct Conflict
{
    ConflictKind kind = ConflictKind::BothChanged;
    // The record as BASE names it (as OURS does for additions): key and label texts.
    std::u16string key;
    std::u16string label;
    std::vector<ConflictField> fields;
    bool settled = false;
};

struct FieldWrite
{
    int row = -1; // of OURS
    int field = -1;
    std::u16string text;
};

struct RecordAddition
{
    Cells cells;
    std::string raw;
    // Where it goes in the result: after OURS' record `after` (-1: before the first).
    int after = -1;
};

struct MergePlan
{
    std::vector<FieldWrite> writes;
    // Records of OURS, in increasing order.
    std::vector<int> removals;
    std::vector<RecordAddition> additions;
    std::vector<Conflict> conflicts;
    // THEIRS changed the order of records that OURS keeps in its own.
    int theirsMoved = 0;
    // OURS after the plan: kept records in OURS' order with the additions placed.
    RecordTable result;

    bool Changes() const { return !writes.empty() || !removals.empty() || !additions.empty(); }
    bool Open() const;
};

// Where records THEIRS added go: after the record THEIRS has before them (data files), or
// after the last, as the editor's Add puts a row (worksheets).
enum class AddAt { AfterPredecessor, End };

MergePlan MergeTables(const RecordTable& base, const RecordTable& ours, const RecordTable& theirs,
                      Settle settle = Settle::None, AddAt addAt = AddAt::AfterPredecessor);

} // namespace velmora::diff
