/*
 * Computes the stat summary from the item names chosen in the slots. Each name is looked up in its
 * slot's category table, and the row found feeds the rows listed by StatRows, either added to a
 * total or copied as text. That list drives both the labels and the calculation, so index i means
 * the same stat in both.
 */
#include "characters/character_stats.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmora {

const std::array<StatRow, kStatRowCount>& StatRows()
{
    // A new stat needs an entry here and a matching kStatRowCount; the text rows name the slot
    // they read, the summed rows leave it at its default.
    static const std::array<StatRow, kStatRowCount> rows = {{
        {u"공격 타입", ItemColumn::Magic, false, EquipmentSlot::Weapon},
        {u"공격력", ItemColumn::Atk, true},
        {u"방어력", ItemColumn::Def, true},
        {u"마법 공격력", ItemColumn::Matk, true},
        {u"마법 방어력", ItemColumn::Mdef, true},
        {u"사정 거리", ItemColumn::Range, true},
        {u"공격 속도", ItemColumn::AtkSpd, true},
        {u"이동 타입", ItemColumn::MoveType, false, EquipmentSlot::Foot},
        {u"이동 속도", ItemColumn::MoveSpd, true},
        {u"무게", ItemColumn::Weight, true},
        {u"마나", ItemColumn::Mana, true},
        {u"재배치 속도", ItemColumn::CoolTime, true},
        {u"HP", ItemColumn::HP, true},
    }};
    return rows;
}

int FindItemRowByName(const ItemTables& items, EquipmentSlot slot, std::u16string_view name)
{
    const ItemTable& table = TableOf(items, SlotCategory(slot));
    for (int r = 0; r < table.RowCount(); ++r)
        if (TextEquals(table.Cell(r, int(ItemColumn::NameK)), name))
            return r;
    return -1;
}

std::array<std::u16string, kStatRowCount> ComputeCharacterStats(const ItemTables& items,
                                                                const SlotNames& names)
{
    // Wide totals keep the additions from overflowing: two slots of 2000000000 give 4000000000,
    // shown as 2147483647.
    std::array<std::int64_t, kStatRowCount> sums{};
    std::array<std::u16string, kStatRowCount> values;
    for (int k = 0; k < kEquipmentSlotCount; ++k) {
        const auto slot = EquipmentSlot(k);
        const ItemTable& table = TableOf(items, SlotCategory(slot));
        // No matching row reads as a row of empty cells: Cell(-1, c) is empty.
        const int row = FindItemRowByName(items, slot, names[std::size_t(k)]);
        for (std::size_t i = 0; i < kStatRowCount; ++i) {
            const StatRow& stat = StatRows()[i];
            // A text row takes its value in one pass only, that of its textSlot; the other seven
            // slots leave it alone.
            if (stat.summed)
                sums[i] += TextToInt(table.Cell(row, int(stat.column)));
            else if (stat.textSlot == slot)
                values[i] = table.Cell(row, int(stat.column));
        }
    }
    // Declared as 64-bit because std::clamp needs its value and both bounds to be of one type.
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    for (std::size_t i = 0; i < kStatRowCount; ++i)
        if (StatRows()[i].summed)
            values[i] = IntToText(std::clamp(sums[i], lo, hi));
    return values;
}

} // namespace velmora
