/*
 * Merges two edited copies of a table by walking BASE's records, which link a row of OURS to a row
 * of THEIRS, and then THEIRS' rows for what is to be added. The first walk must come first, since
 * it decides which rows of OURS go away and which of THEIRS come back, and the placing of
 * additions depends on both. The plan is then applied to a copy of OURS, and the keys of that
 * result are counted for clashes. Rows in writes, removals and `after` are those of OURS as passed
 * in, before any edit.
 */
#include "diff/table_merge.h"

#include "diff/table_diff.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace velmora::diff {

namespace {

// Maps each field onto itself without looking at names, so MatchRows compares column k with column
// k.
FieldMap SameFields(const RecordTable& table)
{
    FieldMap map;
    for (int f = 0; f < int(table.fields.size()); ++f) {
        map.oldToNew.push_back(f);
        map.newToOld.push_back(f);
    }
    return map;
}

bool SameRecord(const RecordTable& a, int rowA, const RecordTable& b, int rowB)
{
    for (int f = 0; f < int(a.fields.size()); ++f)
        if (a.Cell(rowA, f) != b.Cell(rowB, f))
            return false;
    return true;
}

std::u16string LabelOf(const RecordTable& table, int row)
{
    return table.labelField < 0 ? std::u16string() : table.Cell(row, table.labelField);
}

Conflict ConflictOn(ConflictKind kind, const RecordTable& table, int row)
{
    Conflict conflict;
    conflict.kind = kind;
    conflict.key = table.Key(row);
    conflict.label = LabelOf(table, row);
    return conflict;
}

} // namespace

// A KeyTaken conflict is not marked settled under any Settle, so a plan that has one stays open.
bool MergePlan::Open() const
{
    return std::any_of(conflicts.begin(), conflicts.end(),
                       [](const Conflict& c) { return !c.settled; });
}

MergePlan MergeTables(const RecordTable& base, const RecordTable& ours, const RecordTable& theirs,
                      Settle settle, AddAt addAt)
{
    MergePlan plan;
    const FieldMap same = SameFields(base);
    const RowMatch baseOurs = MatchRows(base, ours, same);
    const RowMatch baseTheirs = MatchRows(base, theirs, same);
    const int fieldCount = int(base.fields.size());
    // Settling for OURS needs no edits, as the result starts from OURS; the conflicts are just
    // marked.
    const bool settled = settle != Settle::None;

    // Ordered containers, so that removals and writes come out by ascending row, and writes by
    // field within a row.
    std::set<int> removed;
    std::set<int> theirsToAdd;
    std::map<int, std::map<int, std::u16string>> written; // OURS row -> field -> text
    auto write = [&](int row, int field, const std::u16string& text) {
        written[row][field] = text;
    };

    for (int b = 0; b < base.RowCount(); ++b) {
        const int o = baseOurs.newOfOld[b];
        const int t = baseTheirs.newOfOld[b];
        // Both sides removed the record, and OURS already lacks it.
        if (o < 0 && t < 0)
            continue;
        if (o < 0) {
            if (SameRecord(base, b, theirs, t))
                continue;
            Conflict conflict = ConflictOn(ConflictKind::RemovedChanged, base, b);
            for (int f = 0; f < fieldCount; ++f)
                if (base.Cell(b, f) != theirs.Cell(t, f))
                    conflict.fields.push_back({f, base.Cell(b, f), {}, theirs.Cell(t, f)});
            conflict.settled = settled;
            // The record comes back as an addition, but its place is not known until THEIRS' rows
            // are walked below.
            if (settle == Settle::Theirs)
                theirsToAdd.insert(t);
            plan.conflicts.push_back(std::move(conflict));
            continue;
        }
        if (t < 0) {
            // OURS left the record as it was, so THEIRS' removal is carried over without a
            // conflict.
            if (SameRecord(base, b, ours, o)) {
                removed.insert(o);
                continue;
            }
            Conflict conflict = ConflictOn(ConflictKind::ChangedRemoved, base, b);
            for (int f = 0; f < fieldCount; ++f)
                if (base.Cell(b, f) != ours.Cell(o, f))
                    conflict.fields.push_back({f, base.Cell(b, f), ours.Cell(o, f), {}});
            conflict.settled = settled;
            if (settle == Settle::Theirs)
                removed.insert(o);
            plan.conflicts.push_back(std::move(conflict));
            continue;
        }
        Conflict conflict = ConflictOn(ConflictKind::BothChanged, base, b);
        for (int f = 0; f < fieldCount; ++f) {
            const std::u16string& was = base.Cell(b, f);
            const std::u16string& mine = ours.Cell(o, f);
            const std::u16string& other = theirs.Cell(t, f);
            // With BASE 10, OURS 11 and THEIRS 10 the 11 stays; OURS 10 and THEIRS 12 writes 12;
            // OURS 11 and THEIRS 12 is a conflict. Fields are decided one by one, so a conflict in
            // one does not hold back writes to others of the same record.
            if (mine == other || other == was)
                continue;
            if (mine == was) {
                write(o, f, other);
                continue;
            }
            conflict.fields.push_back({f, was, mine, other});
            if (settle == Settle::Theirs)
                write(o, f, other);
        }
        if (!conflict.fields.empty()) {
            conflict.settled = settled;
            plan.conflicts.push_back(std::move(conflict));
        }
    }

    // THEIRS' new records, placed after the record THEIRS has before them.
    std::map<std::u16string, std::deque<int>> oursAdded;
    // Rows of OURS that BASE lacks, by key, so that the same key added on both sides is compared
    // and not added twice.
    for (int r = 0; r < ours.RowCount(); ++r)
        if (baseOurs.oldOfNew[r] < 0)
            oursAdded[ours.Key(r)].push_back(r);
    // The row of OURS that the latest surviving record of THEIRS stands for; additions that follow
    // are placed behind it.
    int anchor = -1;
    // THEIRS' records that stay in the result as OURS' record k, -1 for others.
    std::vector<int> oursOfTheirs(std::size_t(theirs.RowCount()), -1);
    std::vector<int> addedFrom;
    for (int t = 0; t < theirs.RowCount(); ++t) {
        const int b = baseTheirs.oldOfNew[t];
        if (b >= 0 && !theirsToAdd.count(t)) {
            const int o = baseOurs.newOfOld[b];
            // A record missing from the result cannot serve as an anchor, so the previous one
            // stays in force.
            if (o >= 0 && !removed.count(o))
                anchor = oursOfTheirs[t] = o;
            continue;
        }
        if (b < 0) {
            auto& sameKey = oursAdded[theirs.Key(t)];
            if (!sameKey.empty()) {
                const int o = sameKey.front();
                sameKey.pop_front();
                anchor = oursOfTheirs[t] = o;
                if (SameRecord(ours, o, theirs, t))
                    continue;
                Conflict conflict = ConflictOn(ConflictKind::BothAdded, ours, o);
                for (int f = 0; f < fieldCount; ++f)
                    if (ours.Cell(o, f) != theirs.Cell(t, f)) {
                        conflict.fields.push_back({f, {}, ours.Cell(o, f), theirs.Cell(t, f)});
                        if (settle == Settle::Theirs)
                            write(o, f, theirs.Cell(t, f));
                    }
                conflict.settled = settled;
                plan.conflicts.push_back(std::move(conflict));
                continue;
            }
        }
        // Reached by records new in THEIRS and by removed ones that theirsToAdd brings back.
        RecordAddition addition;
        addition.cells = theirs.rows[t];
        addition.cells.resize(std::size_t(fieldCount));
        if (t < int(theirs.raw.size()))
            addition.raw = theirs.raw[t];
        // With an empty OURS, End gives -1 too, which is the start of the result.
        addition.after = addAt == AddAt::End ? ours.RowCount() - 1 : anchor;
        plan.additions.push_back(std::move(addition));
        addedFrom.push_back(t);
    }

    // An addition with nothing of THEIRS before it goes before what follows it in THEIRS, or
    // last when nothing does.
    if (addAt == AddAt::AfterPredecessor)
        for (std::size_t a = 0; a < plan.additions.size(); ++a) {
            if (plan.additions[a].after >= 0)
                continue;
            // If the next surviving record of THEIRS is row 3 of OURS, the addition goes after row
            // 2; if it is row 0, after stays -1. With none, next remains the row count and the
            // addition lands last.
            int next = ours.RowCount();
            for (int t = addedFrom[a] + 1; t < theirs.RowCount() && next == ours.RowCount(); ++t)
                if (oursOfTheirs[t] >= 0)
                    next = oursOfTheirs[t];
            plan.additions[a].after = next - 1;
        }

    for (const auto& [row, fields] : written)
        for (const auto& [field, text] : fields)
            plan.writes.push_back({row, field, text});
    plan.removals.assign(removed.begin(), removed.end());

    // OURS with the plan applied.
    RecordTable& result = plan.result;
    // The copy brings along the title, fields and other settings; rows and raw are then rebuilt in
    // step with each other.
    result = ours;
    result.rows.clear();
    result.raw.clear();
    const bool hasRaw = !ours.raw.empty();
    // Additions with the same `after` keep their order in the plan, which is THEIRS' order.
    auto place = [&](int after) {
        for (const RecordAddition& addition : plan.additions)
            if (addition.after == after) {
                result.rows.push_back(addition.cells);
                if (hasRaw)
                    result.raw.push_back(addition.raw);
            }
    };
    place(-1);
    for (int r = 0; r < ours.RowCount(); ++r) {
        if (!removed.count(r)) {
            Cells cells = ours.rows[r];
            cells.resize(std::size_t(fieldCount));
            auto found = written.find(r);
            if (found != written.end())
                for (const auto& [field, text] : found->second)
                    cells[field] = text;
            result.rows.push_back(std::move(cells));
            // A record with written fields gets an empty raw entry, as OURS' raw text belongs to
            // the cells before the writes. The entry is still pushed to keep raw aligned with
            // rows.
            if (hasRaw)
                result.raw.push_back(found == written.end() && r < int(ours.raw.size())
                                         ? ours.raw[r]
                                         : std::string());
        }
        // Also runs for a removed row, since an addition's `after` can name one, and the addition
        // would otherwise be lost.
        place(r);
    }

    // A key the merge would hold more often than either side did.
    std::map<std::u16string, int> inResult, inOurs, inTheirs;
    for (int r = 0; r < result.RowCount(); ++r)
        ++inResult[result.Key(r)];
    for (int r = 0; r < ours.RowCount(); ++r)
        ++inOurs[ours.Key(r)];
    for (int r = 0; r < theirs.RowCount(); ++r)
        ++inTheirs[theirs.Key(r)];
    for (const auto& [key, count] : inResult) {
        // Duplicates a side already had are allowed: two in OURS permit two in the result. If OURS
        // renumbers 5 to 9 while THEIRS adds another 9, the result has two against one on each
        // side, which is a conflict.
        if (key.empty() || count <= std::max(inOurs[key], inTheirs[key]))
            continue;
        Conflict conflict;
        conflict.kind = ConflictKind::KeyTaken;
        conflict.key = key;
        for (int r = 0; r < result.RowCount(); ++r)
            if (result.Key(r) == key && conflict.label.empty())
                conflict.label = LabelOf(result, r);
        plan.conflicts.push_back(std::move(conflict));
    }

    // The first test keeps a reordering made by OURS alone from being reported as THEIRS'. The
    // count is then taken against OURS, so a move both sides made alike gives 0.
    if (MovedRows(baseTheirs) > 0)
        plan.theirsMoved = MovedRows(MatchRows(ours, theirs, same));
    return plan;
}

} // namespace velmora::diff
