// What the diff and the merge compare: one table of records (items, image rows, characters,
// animation records) as cell texts under field names, with the field that names a record.
// Plain data, filled from a workbook's import or from a data file's records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::diff {

using Cells = std::vector<std::u16string>;

struct RecordTable
{
    // What the records are, for the reader: "Items", "Images", "Characters", "Animations".
    std::u16string title;
    // What a record is called before its key: "item", "image", "character", "record".
    std::u16string recordName;
    std::vector<std::u16string> fields;
    std::vector<Cells> rows;
    // Data files: each record's bytes as the file holds them, so that a merge copies the
    // records it keeps unchanged byte for byte. Empty for workbook tables.
    std::vector<std::string> raw;
    // The field records are matched by (No, Index, Idx).
    int keyField = 0;
    // The field whose text follows the key where a record is named (NameK, FileName); -1 none.
    int labelField = -1;
    // A record whose key changed is still the same record when these fields are equal on both
    // sides; empty: every field but the key (a renumbering).
    std::vector<int> identityFields;
    // Match by those fields before the key: records whose key is their place (a character's
    // Idx), known first by what they hold.
    bool identityFirst = false;
    // Fields whose texts are item numbers (a character's slots), shown with the item's name.
    std::vector<int> itemNumberFields;

    int RowCount() const { return int(rows.size()); }
    // Outside the table, or a short row: the empty text.
    const std::u16string& Cell(int row, int field) const;
    const std::u16string& Key(int row) const { return Cell(row, keyField); }
};

} // namespace velmora::diff
