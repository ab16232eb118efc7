// The character list: one row per playable character, eleven text cells (index, two names,
// the item No worn in each of the eight equipment slots). Plain data; the list view mirrors it.
#pragma once

#include "common/text_table.h"
#include "items/item_table.h"

#include <array>
#include <string_view>

namespace velmora {

using CharacterTable = TextTable;

enum class CharacterColumn : int {
    Idx = 0,
    NameK,
    NameE,
    Weapon,
    Head,
    Body,
    Pants,
    Hand,
    Foot,
    Ring,
    Etc
};
inline constexpr int kCharacterColumnCount = 11;

// Always in this order, everywhere: combo boxes, index edits, record fields, summary.
enum class EquipmentSlot : int { Weapon = 0, Head, Body, Pants, Hand, Foot, Ring, Etc };
inline constexpr int kEquipmentSlotCount = 8;

inline constexpr int SlotColumn(EquipmentSlot slot)
{
    return 3 + int(slot);
}
// Head wears Helmet items: slot k takes category k + 1.
inline constexpr ItemCategory SlotCategory(EquipmentSlot slot)
{
    return ItemCategory(int(slot) + 1);
}
// "Weapon" .. "Etc", the slot's column caption.
std::u16string_view SlotName(EquipmentSlot slot);

// Caption and width in pixels of a column; every column is right-aligned.
struct CharacterColumnHeader
{
    std::u16string_view caption;
    int width;
};
const std::array<CharacterColumnHeader, kCharacterColumnCount>& CharacterColumnHeaders();

// Gives the table the eleven columns; a table that has them already is left alone.
void CreateCharacterColumns(CharacterTable& table);

} // namespace velmora
