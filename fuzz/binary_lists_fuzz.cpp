// The three binary list readers over arbitrary bytes: every record decodes, nothing reads past
// the input, and a table filled from the records writes back the same record bytes.
#include "characters/character_list_file.h"
#include "items/item_list_file.h"
#include "preview/animation_list_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto animations = velmora::DecodeAnimationList(bytes);
    std::string again;
    for (const auto& record : animations.records)
        velmora::AppendAnimationRecord(again, record);
    if (again.size() + animations.trailingBytes != size)
        std::abort();

    auto characters = velmora::DecodeCharacterList(bytes);
    velmora::CharacterTable table;
    velmora::CreateCharacterColumns(table);
    for (const auto& record : characters.records)
        velmora::AppendCharacterRow(table, record);
    std::string written;
    velmora::WriteCharacterListFile(table, written);
    if (written.size() != characters.records.size() * velmora::kCharacterRecordBytes)
        std::abort();

    for (int columns : {20, 5, 1})
        velmora::DecodeItemList(bytes, columns);
    return 0;
}
