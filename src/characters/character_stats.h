// The stat summary of the equipment chosen in the eight slots: thirteen rows of label and
// value, sums over the slots except the weapon's element and the footwear's move type.
#pragma once

#include "characters/character_table.h"
#include "items/item_table.h"

#include <array>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr int kStatRowCount = 13;

struct StatRow
{
    std::u16string_view label;
    ItemColumn column;
    // A summed row adds the column over all eight slots; a text row shows textSlot's cell.
    bool summed;
    EquipmentSlot textSlot = EquipmentSlot::Weapon;
};
// "공격 타입" .. "HP", in the order the summary lists them.
const std::array<StatRow, kStatRowCount>& StatRows();

// Captions of the summary's two columns.
inline constexpr std::u16string_view kStatLabelCaption = u"능력";
inline constexpr std::u16string_view kStatValueCaption = u"수치";

// The chosen entry's text of each slot's combo (empty when none is chosen).
using SlotNames = std::array<std::u16string, kEquipmentSlotCount>;

// Column 1 of the thirteen rows. Each slot's item is the first row of its category table with
// that NameK (none: every cell empty). Sums are taken in 64 bits and saturated to int32, so a
// total past the range shows its nearest bound instead of a wrapped value.
std::array<std::u16string, kStatRowCount> ComputeCharacterStats(const ItemTables& items,
                                                                const SlotNames& names);

// First row of the slot's category table whose NameK equals name, or -1.
int FindItemRowByName(const ItemTables& items, EquipmentSlot slot, std::u16string_view name);

} // namespace velmora
