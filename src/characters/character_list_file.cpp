/*
 * Converts the character table to and from fixed-size binary records. Loading reads the whole
 * file, decodes it into records and appends one table row for each; saving turns each row into a
 * record, builds the complete byte image in memory and hands it to SaveDataFile. The encoder and
 * decoder must agree on field order and widths.
 */
#include "characters/character_list_file.h"

#include "common/atomic_file.h"
#include "common/fields.h"
#include "common/save_data_file.h"
#include "common/text.h"

namespace velmora {

namespace {

// Far beyond any game's character list; a larger file is not a character list.
constexpr std::size_t kMaxCharacterListBytes = kCharacterRecordBytes * 1'000'000;

constexpr int kNameK = int(CharacterColumn::NameK);
constexpr int kNameE = int(CharacterColumn::NameE);
constexpr int kIdx = int(CharacterColumn::Idx);

} // namespace

void AppendCharacterRecord(std::string& out, const CharacterRecord& record)
{
    // The order written here is the file layout: 4 bytes of Idx, two text fields of 128, eight
    // slots of 4, together 292.
    AppendInt32(out, record.idx);
    AppendTextField(out, record.nameK);
    AppendTextField(out, record.nameE);
    for (std::int32_t slot : record.slots)
        AppendInt32(out, slot);
}

CharacterListContents DecodeCharacterList(std::string_view bytes)
{
    // Offsets within a record: Idx at 0, NameK at 4, NameE at 132, slot k at 260 + 4k, so the last
    // slot starts at 288 and ends at 292.
    return DecodeRecords<CharacterRecord>(bytes, kCharacterRecordBytes, [](const unsigned char* p) {
        CharacterRecord r;
        r.idx = ReadInt32(p);
        r.nameK = ReadTextField(p + 4);
        r.nameE = ReadTextField(p + 4 + kTextFieldBytes);
        for (int k = 0; k < kEquipmentSlotCount; ++k)
            r.slots[std::size_t(k)] = ReadInt32(p + 4 + 2 * kTextFieldBytes + 4 * std::size_t(k));
        return r;
    });
}

CharacterRecord CharacterRecordOfRow(const CharacterTable& table, int row)
{
    CharacterRecord r;
    r.idx = TextToInt(table.Cell(row, kIdx));
    r.nameK = CutText(table.Cell(row, kNameK), kTextFieldUnits);
    r.nameE = CutText(table.Cell(row, kNameE), kTextFieldUnits);
    for (int k = 0; k < kEquipmentSlotCount; ++k)
        r.slots[std::size_t(k)] = TextToInt(table.Cell(row, SlotColumn(EquipmentSlot(k))));
    return r;
}

void AppendCharacterRow(CharacterTable& table, const CharacterRecord& record)
{
    // The inserted text fills the Idx cell; the other ten are set below, so the table needs its
    // columns beforehand.
    int row = table.InsertRow(table.RowCount(), IntToText(record.idx));
    table.SetCell(row, kNameK, record.nameK);
    table.SetCell(row, kNameE, record.nameE);
    for (int k = 0; k < kEquipmentSlotCount; ++k)
        table.SetCell(row, SlotColumn(EquipmentSlot(k)), IntToText(record.slots[std::size_t(k)]));
}

void WriteCharacterListFile(const CharacterTable& table, std::string& sink)
{
    // Counts what sink already holds, since records are appended: 3 rows add 876 bytes.
    sink.reserve(sink.size() + kCharacterRecordBytes * std::size_t(table.RowCount()));
    for (int r = 0; r < table.RowCount(); ++r)
        AppendCharacterRecord(sink, CharacterRecordOfRow(table, r));
}

bool LoadCharacterList(CharacterTable& table, const std::filesystem::path& file,
                       MessageSink& messages, FileSnapshot* snapshot)
{
    // Done before reading, so the table has its columns even when the file cannot be read. Rows of
    // a table that already has them stay, and the file's rows follow.
    CreateCharacterColumns(table);
    auto bytes = ReadWholeFile(file, kMaxCharacterListBytes);
    // Taken before the failure return, so a failed read is recorded as well.
    if (snapshot)
        *snapshot = FileSnapshot::AfterRead(file, bytes, kMaxCharacterListBytes);
    if (!bytes) {
        messages.ShowMessage(messages::kDataErrorCaption, messages::kNoCharacterList);
        return false;
    }
    for (const auto& record : DecodeCharacterList(*bytes).records)
        AppendCharacterRow(table, record);
    return true;
}

SaveResult SaveCharacterList(const CharacterTable& table, const std::filesystem::path& file,
                             MessageSink& messages, const SaveOptions& options)
{
    std::string bytes;
    WriteCharacterListFile(table, bytes);
    return SaveDataFile(file, bytes, messages, options);
}

} // namespace velmora
