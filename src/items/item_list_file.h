// ItemList.vkit: one record per All-table row, no header. The record holds the fields of the
// table's first min(k, 20) columns, so a table of fewer columns gives shorter records.
#pragma once

#include "common/fields.h"

#include "common/messages.h"
#include "common/save_data_file.h"
#include "items/item_table.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t kItemRecordBytes = 576;

// Columns 1-4 (NameK, NameE, Part, Type) are 128-byte text fields, every other one an int32.
bool IsItemTextColumn(int column);
// Bytes of a record that holds the first `columns` fields (0 to 20; more count as 20).
std::size_t ItemRecordBytes(int columns);

// Appends the records of every row of the All table to sink.
void WriteItemListFile(const ItemTable& all, std::string& sink);

// Writes the file atomically and tells the user: "Save Complete" on success, the data files'
// message on failure (the old file then stays as it was).
SaveResult SaveItemListFile(const ItemTable& all, const std::filesystem::path& target,
                            MessageSink& messages, const SaveOptions& options = {});

// The records read back as cell texts (integers in "%d"), for inspecting an exported file.
using ItemListContents = RecordList<std::vector<std::u16string>>;
ItemListContents DecodeItemList(std::string_view bytes, int columns);

} // namespace velmora
