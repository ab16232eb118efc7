// The game's data files as record tables: CharList.vkls (characters by Idx), AnimationList.vkal
// (image records by Index) and ItemList.vkit (items by No), each record with its bytes; and the
// records of a merged table back into a file's bytes.
#pragma once

#include "diff/record_table.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::diff {

enum class DataFileKind { ItemList, CharacterList, AnimationList };

// By the extension, letter case aside; none for any other file.
std::optional<DataFileKind> DataFileKindOf(const std::filesystem::path& file);

// How one kind of list reads: its field names, its record size and one record as cells.
struct DataFileFormat
{
    std::vector<std::u16string> fields;
    std::size_t recordBytes = 0;
    std::function<Cells(std::string_view record)> cells;
};
// columns: the fields of an item list's records (1 to 20).
DataFileFormat FormatOf(DataFileKind kind, int columns);

// The whole file's records; a partial last record is an error, as a merge must not drop it.
struct DataFileRead
{
    std::optional<RecordTable> table;
    std::string error;
};
DataFileRead ReadDataTable(const std::filesystem::path& file, DataFileKind kind, int columns);
RecordTable DataTableOf(DataFileKind kind, std::string_view bytes, int columns);

// Records with bytes of their own as they are, the others encoded from their cells.
std::string DataFileBytes(DataFileKind kind, const RecordTable& table, int columns);

} // namespace velmora::diff
