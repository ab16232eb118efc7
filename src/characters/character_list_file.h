// CharList.vkls: 292-byte records (Idx, NameK and NameE text fields, eight slot numbers), no
// header. Encoding and decoding work over bytes; only Load and Save touch the disk.
#pragma once

#include "common/fields.h"

#include "characters/character_table.h"
#include "common/messages.h"
#include "common/save_data_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t kCharacterRecordBytes = 292;

struct CharacterRecord
{
    std::int32_t idx = 0;
    std::u16string nameK; // up to the first NUL, at most 64 units
    std::u16string nameE;
    std::array<std::int32_t, kEquipmentSlotCount> slots{};
    bool operator==(const CharacterRecord&) const = default;
};

void AppendCharacterRecord(std::string& out, const CharacterRecord& record);

using CharacterListContents = RecordList<CharacterRecord>;
CharacterListContents DecodeCharacterList(std::string_view bytes);

// A row as the file stores it: names cut to 64 units, numbers by the text-to-int rule.
CharacterRecord CharacterRecordOfRow(const CharacterTable& table, int row);
// Appends a row of the record's texts (numbers in "%d").
void AppendCharacterRow(CharacterTable& table, const CharacterRecord& record);

// Appends the records of every row to sink.
void WriteCharacterListFile(const CharacterTable& table, std::string& sink);

// Gives the table its columns and appends the file's rows. A file that cannot be read shows
// the data files' message and adds nothing (false); a partial last record is dropped silently.
// snapshot, when given, remembers what the file held for the save's check.
bool LoadCharacterList(CharacterTable& table, const std::filesystem::path& file,
                       MessageSink& messages, FileSnapshot* snapshot = nullptr);

// Replaces the file atomically: "Save Complete" on success; on failure the data files'
// message and the old file as it was.
SaveResult SaveCharacterList(const CharacterTable& table, const std::filesystem::path& file,
                             MessageSink& messages, const SaveOptions& options = {});

} // namespace velmora
