// The three binary list readers over arbitrary bytes: every record decodes, and the records
// written back give the input's bytes exactly, but for what a reader cannot keep: the bytes after
// the first NUL unit of a text field, and a partial last record.
#include "characters/character_list_file.h"
#include "items/item_list_file.h"
#include "items/item_table.h"
#include "preview/animation_list_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace velmora;

namespace {

// The input's whole records with every text field cut at its first NUL unit, as written.
std::string Canonical(std::string_view bytes, std::size_t recordBytes,
                      const std::vector<std::size_t>& textOffsets)
{
    std::string out(bytes.substr(0, bytes.size() - bytes.size() % recordBytes));
    for (std::size_t record = 0; record < out.size(); record += recordBytes)
        for (std::size_t offset : textOffsets) {
            char* field = out.data() + record + offset;
            std::size_t unit = 0;
            while (unit < kTextFieldUnits && (field[2 * unit] || field[2 * unit + 1]))
                ++unit;
            std::fill(field + 2 * unit, field + kTextFieldBytes, '\0');
        }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const auto animations = DecodeAnimationList(bytes);
    std::string again;
    for (const auto& record : animations.records)
        AppendAnimationRecord(again, record);
    if (again != Canonical(bytes, kAnimationRecordBytes, {4}))
        std::abort();

    const auto characters = DecodeCharacterList(bytes);
    CharacterTable table;
    CreateCharacterColumns(table);
    for (const auto& record : characters.records)
        AppendCharacterRow(table, record);
    std::string written;
    WriteCharacterListFile(table, written);
    if (written != Canonical(bytes, kCharacterRecordBytes, {4, 4 + kTextFieldBytes}))
        std::abort();

    // An item list of 20 columns: cells back into a table, the table written as the export does.
    const auto items = DecodeItemList(bytes, kItemColumnCount);
    ItemTable all;
    for (int c = 0; c < kItemColumnCount; ++c)
        all.InsertColumn(c, u"c");
    for (const auto& cells : items.records) {
        const int row = all.InsertRow(all.RowCount());
        for (int c = 0; c < kItemColumnCount && c < int(cells.size()); ++c)
            all.SetCell(row, c, cells[std::size_t(c)]);
    }
    std::string exported;
    WriteItemListFile(all, exported);
    std::vector<std::size_t> itemTexts;
    for (int c = 0, offset = 0; c < kItemColumnCount; ++c) {
        if (IsItemTextColumn(c))
            itemTexts.push_back(std::size_t(offset));
        offset += IsItemTextColumn(c) ? int(kTextFieldBytes) : 4;
    }
    if (exported != Canonical(bytes, kItemRecordBytes, itemTexts))
        std::abort();
    for (int columns : {5, 1})
        DecodeItemList(bytes, columns);
    return 0;
}
