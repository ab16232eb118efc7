/*
 * Defines the character table's columns and sets them up on a table. The one header list supplies
 * the captions for new columns, for the check of existing ones and for the slot names.
 */
#include "characters/character_table.h"

#include <algorithm>

namespace velmora {

const std::array<CharacterColumnHeader, kCharacterColumnCount>& CharacterColumnHeaders()
{
    // Must stay in CharacterColumn order, because it is indexed by column number: Foot is slot 5,
    // so SlotColumn gives 8 and entry 8 is "Foot".
    static const std::array<CharacterColumnHeader, kCharacterColumnCount> headers = {{
        {u"Idx", 40},
        {u"NameK", 60},
        {u"NameE", 60},
        {u"Weapon", 65},
        {u"Head", 45},
        {u"Body", 45},
        {u"Pants", 45},
        {u"Hand", 45},
        {u"Foot", 40},
        {u"Ring", 40},
        {u"Etc", 40},
    }};
    return headers;
}

std::u16string_view SlotName(EquipmentSlot slot)
{
    return CharacterColumnHeaders()[std::size_t(SlotColumn(slot))].caption;
}

void CreateCharacterColumns(CharacterTable& table)
{
    const auto& headers = CharacterColumnHeaders();
    // The count is compared first because std::equal reads eleven captions from the table's list
    // and would run past the end of a shorter one.
    bool present = table.ColumnCount() == kCharacterColumnCount &&
                   std::equal(headers.begin(), headers.end(), table.Columns().begin(),
                              [](const CharacterColumnHeader& h, const std::u16string& c) {
                                  return h.caption == c;
                              });
    if (present)
        return;
    table.DeleteAllColumns();
    for (const auto& header : headers)
        table.InsertColumn(table.ColumnCount(), std::u16string(header.caption));
}

} // namespace velmora
