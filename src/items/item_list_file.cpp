/*
 * Turns the item table into flat fixed-size records and back. The writer and the reader take their
 * field layout from the same column rule, and nothing in the bytes states the column count, so a
 * file decodes correctly only with the count it was written with. Saving builds all bytes in
 * memory first and then hands them to the file writer.
 */
#include "items/item_list_file.h"

#include "common/fields.h"
#include "common/save_data_file.h"

#include <algorithm>

namespace velmora {

namespace {

// The export reads a cell into a 128-unit buffer with its terminator.
constexpr std::size_t kExportCellUnits = 127;

int WrittenColumns(int columns)
{
    return std::clamp(columns, 0, kItemColumnCount);
}

} // namespace

bool IsItemTextColumn(int column)
{
    return column >= int(ItemColumn::NameK) && column <= int(ItemColumn::Type);
}

std::size_t ItemRecordBytes(int columns)
{
    // With all 20 columns this is 4 * 128 + 16 * 4 = 576. With 6 columns it is No, four texts and
    // one more integer: 4 + 512 + 4 = 520.
    std::size_t bytes = 0;
    for (int c = 0; c < WrittenColumns(columns); ++c)
        bytes += IsItemTextColumn(c) ? kTextFieldBytes : 4;
    return bytes;
}

void WriteItemListFile(const ItemTable& all, std::string& sink)
{
    const int columns = WrittenColumns(all.ColumnCount());
    sink.reserve(sink.size() + ItemRecordBytes(columns) * std::size_t(all.RowCount()));
    for (int r = 0; r < all.RowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            // Cut as the buffer cuts it, without a copy of the cell.
            const std::u16string_view text = all.CellView(r, c, kExportCellUnits);
            if (IsItemTextColumn(c))
                AppendTextField(sink, text);
            else
                AppendInt32(sink, TextToInt(text));
        }
    }
}

SaveResult SaveItemListFile(const ItemTable& all, const std::filesystem::path& target,
                            MessageSink& messages, const SaveOptions& options)
{
    std::string bytes;
    WriteItemListFile(all, bytes);
    return SaveDataFile(target, bytes, messages, options);
}

ItemListContents DecodeItemList(std::string_view bytes, int columns)
{
    // The lambda captures the clamped count, so its pointer steps add up to exactly the record
    // size passed beside it.
    const int fields = WrittenColumns(columns);
    return DecodeRecords<std::vector<std::u16string>>(
        bytes, ItemRecordBytes(fields), [fields](const unsigned char* p) {
            std::vector<std::u16string> record;
            record.reserve(std::size_t(fields));
            for (int c = 0; c < fields; ++c) {
                if (IsItemTextColumn(c)) {
                    record.push_back(ReadTextField(p));
                    p += kTextFieldBytes;
                } else {
                    record.push_back(IntToText(ReadInt32(p)));
                    p += 4;
                }
            }
            return record;
        });
}

} // namespace velmora
