// The item data model: nine category tables of text rows, the twenty fixed item columns and
// the undo record. Plain data; the form's lists only mirror it.
#pragma once

#include "common/text_table.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ItemCategory : int { All = 0, Weapon, Helmet, Body, Pants, Hand, Foot, Ring, Etc };
inline constexpr int kItemCategoryCount = 9;
inline constexpr int kEquipmentCategoryCount = 8; // Weapon .. Etc

std::u16string_view CategoryCaption(ItemCategory category);
// The Part key a rebuild matches ("ETC" for Etc); empty for All.
std::u16string_view CategoryPartKey(ItemCategory category);
// Import routing: the seven keys go to their category, any other text to Etc.
ItemCategory CategoryForPart(std::u16string_view partCell);

enum class ItemColumn : int {
    No = 0,
    NameK,
    NameE,
    Part,
    Type,
    ImgIdx,
    Atk,
    Def,
    Matk,
    Mdef,
    HP,
    AtkSpd,
    Weight,
    MoveSpd,
    Range,
    AtkType,
    MoveType,
    CoolTime,
    Mana,
    Magic
};
inline constexpr int kItemColumnCount = 20;
// "No" .. "Magic".
std::u16string_view ItemColumnName(int column);
// Index of a column name, or -1.
int ItemColumnByName(std::u16string_view name);

// The fixed items of the five combo boxes, in the order the boxes list them (MoveType and
// Magic sorted). An empty span for a column that is an edit.
const std::vector<std::u16string>& ComboItems(ItemColumn column);
bool IsComboColumn(int column);

using ItemTable = TextTable;
using ItemTables = std::array<ItemTable, kItemCategoryCount>;

inline ItemTable& TableOf(ItemTables& tables, ItemCategory c)
{
    return tables[int(c)];
}
inline const ItemTable& TableOf(const ItemTables& tables, ItemCategory c)
{
    return tables[int(c)];
}

enum class ItemUndoKind : std::int32_t { Edit = 0, Delete = 1, Add = 2 };
// The button that makes each kind of edit: "적용", "삭제", "추가".
std::u16string_view ItemEditCaption(ItemUndoKind kind);

// The twenty cells of an item row, No to Magic.
using ItemCells = std::array<std::u16string, kItemColumnCount>;

struct ItemUndoRecord
{
    ItemUndoKind kind = ItemUndoKind::Edit;
    std::int32_t row = -1;
    std::array<std::u16string, kItemColumnCount> cells; // whole, up to kCellTextMax units each
    // Delete records: the row's columns past the twentieth, which no field edits, so that
    // taking the Delete back restores the whole row.
    std::vector<std::u16string> extraCells;
    // Edit and Add records: the twenty texts the edit wrote into the worksheet row, which a
    // redo writes again.
    ItemCells applied;
};

// What an undo or a redo would take back or make again, for the menu texts: the kind of edit
// and the No of the item it touches (the No it wrote for Apply and Add).
struct ItemHistoryStep
{
    ItemUndoKind kind = ItemUndoKind::Edit;
    std::u16string no;
};
ItemHistoryStep HistoryStepOf(const ItemUndoRecord& record);

// The All row of row `row` of the tab's table, or -1: on All the row itself; on a category tab
// the All row of the same item, items alike told apart by their order (both tables list the
// worksheet's rows in order), else the one All row with its No.
int FindAllRow(const ItemTables& tables, int row, ItemCategory tab);
// The row of the tab's table that shows All row allRow, or -1 when the tab does not show it.
int FindTabRow(const ItemTables& tables, int allRow, ItemCategory tab);

// Rows first, then columns.
void ClearItemTable(ItemTable& table);

// The eight equipment choice lists (Weapon .. Etc): entry k is NameK of category row k.
using EquipmentChoices = std::array<std::vector<std::u16string>, kEquipmentCategoryCount>;
EquipmentChoices FillEquipmentCombos(const ItemTables& tables);

// Whoever shows the eight equipment choice lists (the character editor). Receiving new lists
// leaves every list with no entry chosen.
class EquipmentComboSink
{
public:
    virtual ~EquipmentComboSink() = default;
    virtual void SetEquipmentChoices(const EquipmentChoices& choices) = 0;
};

// The twenty cells of an All row as an undo record keeps them.
ItemCells CopyItemCells(const ItemTable& table, int row);
// The record of deleting an All row: its twenty cells and every column after them.
ItemUndoRecord DeleteRecord(const ItemTable& table, int row);

} // namespace velmora
