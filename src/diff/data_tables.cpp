#include "diff/data_tables.h"

#include "characters/character_list_file.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "items/item_list_file.h"
#include "preview/animation_list_file.h"

#include <algorithm>
#include <cctype>

namespace velmora::diff {

namespace {

// Far beyond any game's list.
constexpr std::size_t kMaxDataFileBytes = std::size_t(512) << 20;

// Decodes a single record with the list's own decoder.
template <typename Decode> auto OnlyRecord(std::string_view record, Decode decode)
{
    return std::move(decode(record).records.front());
}

void Describe(RecordTable& table, DataFileKind kind)
{
    table.keyField = 0;
    table.labelField = 1;
    switch (kind) {
    case DataFileKind::ItemList:
        table.title = u"Items";
        table.recordName = u"item";
        break;
    case DataFileKind::CharacterList:
        table.title = u"Characters";
        table.recordName = u"character";
        // A character whose Idx changed is still known by its names.
        table.identityFields = {int(CharacterColumn::NameK), int(CharacterColumn::NameE)};
        table.identityFirst = true;
        for (int slot = 0; slot < kEquipmentSlotCount; ++slot)
            table.itemNumberFields.push_back(SlotColumn(EquipmentSlot(slot)));
        break;
    case DataFileKind::AnimationList:
        table.title = u"Animations";
        table.recordName = u"image";
        break;
    }
}

} // namespace

std::optional<DataFileKind> DataFileKindOf(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".vkit")
        return DataFileKind::ItemList;
    if (ext == ".vkls")
        return DataFileKind::CharacterList;
    if (ext == ".vkal")
        return DataFileKind::AnimationList;
    return std::nullopt;
}

DataFileFormat FormatOf(DataFileKind kind, int columns)
{
    DataFileFormat format;
    switch (kind) {
    case DataFileKind::ItemList:
        for (int c = 0; c < columns; ++c)
            format.fields.emplace_back(ItemColumnName(c));
        format.recordBytes = ItemRecordBytes(columns);
        format.cells = [columns](std::string_view record) {
            return OnlyRecord(record, [columns](std::string_view bytes) {
                return DecodeItemList(bytes, columns);
            });
        };
        break;
    case DataFileKind::CharacterList:
        for (const auto& h : CharacterColumnHeaders())
            format.fields.emplace_back(h.caption);
        format.recordBytes = kCharacterRecordBytes;
        format.cells = [](std::string_view record) {
            const CharacterRecord r = OnlyRecord(record, DecodeCharacterList);
            Cells row{IntToText(r.idx), r.nameK, r.nameE};
            for (std::int32_t slot : r.slots)
                row.push_back(IntToText(slot));
            return row;
        };
        break;
    case DataFileKind::AnimationList:
        format.fields = {u"Index", u"FileName", u"FrameNums", u"Width", u"Height"};
        format.recordBytes = kAnimationRecordBytes;
        format.cells = [](std::string_view record) {
            const AnimationRecord r = OnlyRecord(record, DecodeAnimationList);
            return Cells{IntToText(r.index), r.fileName, IntToText(r.frameNums),
                         IntToText(r.width), IntToText(r.height)};
        };
        break;
    }
    return format;
}

RecordTable DataTableOf(DataFileKind kind, std::string_view bytes, int columns)
{
    const DataFileFormat format = FormatOf(kind, columns);
    RecordTable table;
    Describe(table, kind);
    table.fields = format.fields;
    for (std::size_t at = 0; at + format.recordBytes <= bytes.size(); at += format.recordBytes) {
        const std::string_view record = bytes.substr(at, format.recordBytes);
        table.rows.push_back(format.cells(record));
        table.raw.emplace_back(record);
    }
    return table;
}

DataFileRead ReadDataTable(const std::filesystem::path& file, DataFileKind kind, int columns)
{
    DataFileRead read;
    const auto bytes = ReadWholeFile(file, kMaxDataFileBytes, &read.error);
    if (!bytes)
        return read;
    const std::size_t recordBytes = FormatOf(kind, columns).recordBytes;
    if (bytes->size() % recordBytes != 0) {
        read.error = file.string() + ": " + std::to_string(bytes->size() % recordBytes) +
                     " bytes after the last whole record (records are " +
                     std::to_string(recordBytes) + " bytes)";
        return read;
    }
    read.table = DataTableOf(kind, *bytes, columns);
    return read;
}

std::string DataFileBytes(DataFileKind kind, const RecordTable& table, int columns)
{
    std::string bytes;
    for (int r = 0; r < table.RowCount(); ++r) {
        if (r < int(table.raw.size()) && !table.raw[r].empty()) {
            bytes += table.raw[r];
            continue;
        }
        TextTable row;
        switch (kind) {
        case DataFileKind::ItemList:
            for (int c = 0; c < columns; ++c)
                row.InsertColumn(c, std::u16string(ItemColumnName(c)));
            row.InsertRow(0);
            for (int c = 0; c < columns; ++c)
                row.SetCell(0, c, table.Cell(r, c));
            WriteItemListFile(row, bytes);
            break;
        case DataFileKind::CharacterList:
            CreateCharacterColumns(row);
            row.InsertRow(0);
            for (int c = 0; c < kCharacterColumnCount; ++c)
                row.SetCell(0, c, table.Cell(r, c));
            WriteCharacterListFile(row, bytes);
            break;
        case DataFileKind::AnimationList: {
            AnimationRecord record;
            record.index = TextToInt(table.Cell(r, 0));
            record.fileName = CutText(table.Cell(r, 1), kTextFieldUnits);
            record.frameNums = TextToInt(table.Cell(r, 2));
            record.width = TextToInt(table.Cell(r, 3));
            record.height = TextToInt(table.Cell(r, 4));
            AppendAnimationRecord(bytes, record);
            break;
        }
        }
    }
    return bytes;
}

} // namespace velmora::diff
