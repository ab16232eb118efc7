/*
 * Compares two versions of a table in three steps: pair the columns by name, pair the rows through
 * that column map, then compare paired rows cell by cell. DiffTables runs them in this order
 * because MatchRows needs the map to find old's key and identity columns in new. The row passes
 * share one RowMatch, in which -1 means still free, so the second pass works on what the first
 * left. Rows and fields are told as indexes, so a TableDiff has to be read beside the two tables
 * it came from.
 */
#include "diff/table_diff.h"

#include <algorithm>
#include <deque>
#include <map>

namespace velmora::diff {

namespace {

// Has static lifetime because Cell returns a reference, which must stay valid when there is no
// cell to refer to.
const std::u16string kEmpty;

// The texts of the given fields, each after its length, so that no two lists join alike.
std::u16string Signature(const RecordTable& table, int row, const std::vector<int>& fields)
{
    std::u16string text;
    for (int f : fields) {
        const std::u16string& cell = f < 0 ? kEmpty : table.Cell(row, f);
        // The length goes in as two units, low 16 bits first. The texts "ab", "c" give 2 0 a b 1 0
        // c, while "a", "bc" give 1 0 a 2 0 b c, though both join to "abc".
        text += std::u16string(1, char16_t(cell.size() & 0xFFFF)) +
                std::u16string(1, char16_t(cell.size() >> 16)) + cell;
    }
    return text;
}

// What identifies a record of old without its key, and the same fields of new.
void IdentityFields(const RecordTable& oldTable, const FieldMap& map, std::vector<int>& oldFields,
                    std::vector<int>& newFields)
{
    // A table that names no identity fields is identified by its whole content apart from the key.
    std::vector<int> chosen = oldTable.identityFields;
    if (chosen.empty())
        for (int f = 0; f < int(oldTable.fields.size()); ++f)
            if (f != oldTable.keyField)
                chosen.push_back(f);
    // The two lists stay parallel, so signatures of both sides list their cells in the same order.
    // A field gone from new is -1 there and reads as empty, so an old record can match only if
    // that field was empty in it.
    for (int f : chosen) {
        oldFields.push_back(f);
        newFields.push_back(f < int(map.oldToNew.size()) ? map.oldToNew[f] : -1);
    }
}

// Pairs the unmatched rows of each side that agree on a signature, k-th with k-th.
template <typename OldSignature, typename NewSignature>
void PairBySignature(const RecordTable& oldTable, const RecordTable& newTable, RowMatch& match,
                     OldSignature oldSignature, NewSignature newSignature)
{
    // Free rows of new by signature, in ascending order. If new rows 2 and 5 share a signature
    // with old rows 1 and 4, taking from the front pairs 1 with 2 and 4 with 5.
    std::map<std::u16string, std::deque<int>> waiting;
    for (int r = 0; r < newTable.RowCount(); ++r)
        if (match.oldOfNew[r] < 0)
            waiting[newSignature(r)].push_back(r);
    for (int r = 0; r < oldTable.RowCount(); ++r) {
        if (match.newOfOld[r] >= 0)
            continue;
        auto found = waiting.find(oldSignature(r));
        if (found == waiting.end() || found->second.empty())
            continue;
        const int n = found->second.front();
        found->second.pop_front();
        match.newOfOld[r] = n;
        match.oldOfNew[n] = r;
    }
}

} // namespace

// A short row reads as if padded with empty texts, so callers may loop over the table's fields
// without checking the row's own length.
const std::u16string& RecordTable::Cell(int row, int field) const
{
    if (row < 0 || row >= RowCount() || field < 0 || field >= int(rows[row].size()))
        return kEmpty;
    return rows[row][field];
}

bool FieldMap::Identity() const
{
    // With equal counts, checking one direction is enough: if old field k goes to k for each k,
    // the reverse map of MatchFields says the same.
    if (oldToNew.size() != newToOld.size())
        return false;
    for (std::size_t f = 0; f < oldToNew.size(); ++f)
        if (oldToNew[f] != int(f))
            return false;
    return true;
}

// Old fields A, B, A against new A, A, C give oldToNew 0, -1, 1 and newToOld 0, 2, -1.
FieldMap MatchFields(const RecordTable& oldTable, const RecordTable& newTable)
{
    FieldMap map;
    map.oldToNew.assign(oldTable.fields.size(), -1);
    map.newToOld.assign(newTable.fields.size(), -1);
    // The k-th field of a name with the k-th of the same name.
    std::map<std::u16string, std::deque<int>> byName;
    for (int f = 0; f < int(newTable.fields.size()); ++f)
        byName[newTable.fields[f]].push_back(f);
    for (int f = 0; f < int(oldTable.fields.size()); ++f) {
        auto& waiting = byName[oldTable.fields[f]];
        if (waiting.empty())
            continue;
        map.oldToNew[f] = waiting.front();
        map.newToOld[waiting.front()] = f;
        waiting.pop_front();
    }
    return map;
}

RowMatch MatchRows(const RecordTable& oldTable, const RecordTable& newTable, const FieldMap& fields)
{
    RowMatch match;
    match.newOfOld.assign(oldTable.rows.size(), -1);
    match.oldOfNew.assign(newTable.rows.size(), -1);
    // When new has lost the key column this is -1 and the key pass is skipped, leaving identity
    // alone to pair the rows.
    const int newKey = oldTable.keyField < int(fields.oldToNew.size())
                           ? fields.oldToNew[oldTable.keyField]
                           : -1;
    std::vector<int> oldFields, newFields;
    IdentityFields(oldTable, fields, oldFields, newFields);
    auto byKey = [&] {
        if (newKey >= 0)
            PairBySignature(
                oldTable, newTable, match, [&](int r) { return oldTable.Key(r); },
                [&](int r) { return newTable.Cell(r, newKey); });
    };
    auto byIdentity = [&] {
        if (!oldFields.empty())
            PairBySignature(
                oldTable, newTable, match,
                [&](int r) { return Signature(oldTable, r, oldFields); },
                [&](int r) { return Signature(newTable, r, newFields); });
    };
    // The order decides who wins when key and identity disagree. Say old has 5 Sword, and new has
    // 5 Axe and 9 Sword: key first pairs the two 5s as a changed record, identity first pairs the
    // Swords as a renumbering.
    if (oldTable.identityFirst) {
        byIdentity();
        byKey();
    } else {
        byKey();
        byIdentity();
    }
    return match;
}

int MovedRows(const RowMatch& match)
{
    // Longest increasing run of the new positions, in the old order (patience sorting).
    std::vector<int> tails;
    int matched = 0;
    for (int n : match.newOfOld) {
        if (n < 0)
            continue;
        ++matched;
        // Entry k of tails is the smallest end of an increasing run of k + 1 rows, so only the
        // length of tails matters at the end. New positions 2, 0, 1 make it [2], [0], [0, 1]:
        // three matched, two in order, one moved.
        auto at = std::lower_bound(tails.begin(), tails.end(), n);
        if (at == tails.end())
            tails.push_back(n);
        else
            *at = n;
    }
    return matched - int(tails.size());
}

TableDiff DiffTables(const RecordTable& oldTable, const RecordTable& newTable)
{
    TableDiff diff;
    diff.fieldMap = MatchFields(oldTable, newTable);
    const FieldMap& map = diff.fieldMap;
    for (int f = 0; f < int(map.newToOld.size()); ++f)
        if (map.newToOld[f] < 0)
            diff.addedFields.push_back(f);
    int lastNew = -1;
    for (int f = 0; f < int(map.oldToNew.size()); ++f) {
        if (map.oldToNew[f] < 0) {
            diff.removedFields.push_back(f);
            continue;
        }
        // Removed fields were skipped above, so a column that is gone does not count as a
        // reordering: 0, -1, 1 is in order, 1, 0 is not.
        diff.fieldsReordered = diff.fieldsReordered || map.oldToNew[f] < lastNew;
        lastNew = map.oldToNew[f];
    }

    const RowMatch match = MatchRows(oldTable, newTable, map);
    diff.movedRows = MovedRows(match);
    const int newKey = oldTable.keyField < int(map.oldToNew.size())
                           ? map.oldToNew[oldTable.keyField]
                           : -1;
    for (int n = 0; n < newTable.RowCount(); ++n) {
        RecordChange change;
        change.newRow = n;
        change.oldRow = match.oldOfNew[n];
        if (change.oldRow < 0) {
            change.kind = ChangeKind::Added;
            for (int f = 0; f < int(newTable.fields.size()); ++f)
                if (!newTable.Cell(n, f).empty())
                    change.fields.push_back({f, {}, newTable.Cell(n, f)});
            diff.changes.push_back(std::move(change));
            continue;
        }
        bool keyChanged = false;
        for (int f = 0; f < int(newTable.fields.size()); ++f) {
            // A column that new alone has is already in addedFields; comparing it here would mark
            // the records that fill it as changed.
            const int o = map.newToOld[f];
            if (o < 0)
                continue;
            const std::u16string& before = oldTable.Cell(change.oldRow, o);
            const std::u16string& after = newTable.Cell(n, f);
            if (before == after)
                continue;
            keyChanged = keyChanged || f == newKey;
            change.fields.push_back({f, before, after});
        }
        // A matched record without differences leaves no entry, even if it moved; movedRows
        // accounts for that.
        if (change.fields.empty())
            continue;
        // A new key together with another changed field counts as Changed, which can happen when
        // identityFields cover just part of the record.
        change.kind = keyChanged && change.fields.size() == 1 ? ChangeKind::Renumbered
                                                              : ChangeKind::Changed;
        diff.changes.push_back(std::move(change));
    }
    for (int o = 0; o < oldTable.RowCount(); ++o) {
        if (match.newOfOld[o] >= 0)
            continue;
        RecordChange change;
        change.kind = ChangeKind::Removed;
        change.oldRow = o;
        for (int f = 0; f < int(oldTable.fields.size()); ++f)
            if (!oldTable.Cell(o, f).empty())
                change.fields.push_back({f, oldTable.Cell(o, f), {}});
        diff.changes.push_back(std::move(change));
    }
    return diff;
}

} // namespace velmora::diff
