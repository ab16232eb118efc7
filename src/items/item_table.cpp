/*
 * Holds the fixed texts for categories, columns and edit kinds, and tells which row of one item
 * table shows the same item as a row of another. The tables keep copies of rows without links
 * between them, so FindAllRow and FindTabRow translate row numbers through MatchingRow, which
 * compares cells and relies on both tables listing items in the same order. CopyItemCells and
 * DeleteRecord take a row's texts out for the undo history, and HistoryStepOf reads the item's No
 * back from such a record.
 */
#include "items/item_table.h"

namespace velmora {

namespace {

// Indexed by the ItemCategory value, as is kPartKeys, so both must keep the order of the enum.
constexpr std::array<std::u16string_view, kItemCategoryCount> kCaptions = {
    u"All", u"Weapon", u"Helmet", u"Body", u"Pants", u"Hand", u"Foot", u"Ring", u"Etc"};
constexpr std::array<std::u16string_view, kItemCategoryCount> kPartKeys = {
    u"", u"WEAPON", u"HEAD", u"BODY", u"PANTS", u"HAND", u"FOOT", u"RING", u"ETC"};
// A name's position is its ItemColumn value and its column in the item tables; moving one changes
// which cells ItemColumnByName leads to.
constexpr std::array<std::u16string_view, kItemColumnCount> kColumnNames = {
    u"No",    u"NameK",   u"NameE",    u"Part",     u"Type",   u"ImgIdx", u"Atk",
    u"Def",   u"Matk",    u"Mdef",     u"HP",       u"AtkSpd", u"Weight", u"MoveSpd",
    u"Range", u"AtkType", u"MoveType", u"CoolTime", u"Mana",   u"Magic"};

} // namespace

std::u16string_view CategoryCaption(ItemCategory category)
{
    // at() throws std::out_of_range for a value outside the enum instead of reading past the
    // array.
    return kCaptions.at(static_cast<std::size_t>(category));
}

std::u16string_view CategoryPartKey(ItemCategory category)
{
    return kPartKeys.at(static_cast<std::size_t>(category));
}

std::u16string_view ItemEditCaption(ItemUndoKind kind)
{
    switch (kind) {
    case ItemUndoKind::Edit:
        return u"적용";
    case ItemUndoKind::Delete:
        return u"삭제";
    case ItemUndoKind::Add:
        return u"추가";
    }
    return {};
}

ItemCategory CategoryForPart(std::u16string_view partCell)
{
    // The match is exact, case included: "HEAD" gives Helmet, while "head" or an empty cell falls
    // through to Etc. Starting at Weapon keeps the empty key of All from matching an empty cell.
    for (int c = int(ItemCategory::Weapon); c < int(ItemCategory::Etc); ++c)
        if (partCell == kPartKeys[c])
            return static_cast<ItemCategory>(c);
    return ItemCategory::Etc;
}

std::u16string_view ItemColumnName(int column)
{
    return kColumnNames.at(static_cast<std::size_t>(column));
}

int ItemColumnByName(std::u16string_view name)
{
    for (int c = 0; c < kItemColumnCount; ++c)
        if (kColumnNames[c] == name)
            return c;
    return -1;
}

const std::vector<std::u16string>& ComboItems(ItemColumn column)
{
    // The lists are static because callers get a reference to them. The empty one stands for every
    // column without a combo box, which is what IsComboColumn tests.
    static const std::vector<std::u16string> kNone;
    static const std::vector<std::u16string> kPart = {u"WEAPON", u"HEAD", u"BODY", u"PANTS",
                                                      u"HAND",   u"FOOT", u"RING", u"ETC"};
    static const std::vector<std::u16string> kType = {u"무기", u"천",   u"가죽", u"사슬",
                                                      u"판금", u"반지", u"기타"};
    static const std::vector<std::u16string> kAtkType = {u"단검", u"장검", u"대검",   u"창",
                                                         u"활",   u"석궁", u"지팡이", u"기타"};
    static const std::vector<std::u16string> kMoveType = {u"AIR", u"LAND"};
    static const std::vector<std::u16string> kMagic = {u"ELEC", u"FIRE", u"ICE", u"NONE", u"WIND"};
    switch (column) {
    case ItemColumn::Part:
        return kPart;
    case ItemColumn::Type:
        return kType;
    case ItemColumn::AtkType:
        return kAtkType;
    case ItemColumn::MoveType:
        return kMoveType;
    case ItemColumn::Magic:
        return kMagic;
    default:
        return kNone;
    }
}

bool IsComboColumn(int column)
{
    // The range is tested before the cast, so the -1 of ItemColumnByName simply gives false.
    return column >= 0 && column < kItemColumnCount &&
           !ComboItems(static_cast<ItemColumn>(column)).empty();
}

ItemHistoryStep HistoryStepOf(const ItemUndoRecord& record)
{
    const int no = int(ItemColumn::No);
    // DeleteRecord leaves applied empty, so a deletion takes its No from the saved cells; the
    // other kinds show the No that was written.
    return {record.kind,
            record.kind == ItemUndoKind::Delete ? record.cells[no] : record.applied[no]};
}

namespace {

// Whether the item's own twenty cells of two rows are the same.
bool SameItem(const ItemTable& a, int rowA, const ItemTable& b, int rowB)
{
    for (int c = 0; c < kItemColumnCount; ++c)
        if (a.CellView(rowA, c) != b.CellView(rowB, c))
            return false;
    return true;
}

// Row `row` of `from` is the k-th row of `to` with the same item, k counted among the rows of
// `from` before it: both list the worksheet's rows in order, so two items alike stay told apart.
int MatchingRow(const ItemTable& from, int row, const ItemTable& to)
{
    // Counts the equal rows above this one. If rows 1, 3 and 5 are alike, row 5 gives 2, and the
    // loop below passes over two matches and returns the third.
    int before = 0;
    for (int r = 0; r < row; ++r)
        before += SameItem(from, r, from, row);
    // The count drops only on a match, since && skips the decrement otherwise. When `to` has too
    // few equal rows the result is -1.
    for (int r = 0; r < to.RowCount(); ++r)
        if (SameItem(to, r, from, row) && before-- == 0)
            return r;
    return -1;
}

} // namespace

int FindAllRow(const ItemTables& tables, int row, ItemCategory tab)
{
    const ItemTable& table = TableOf(tables, tab);
    if (row < 0 || row >= table.RowCount())
        return -1;
    if (tab == ItemCategory::All)
        return row;
    const ItemTable& all = TableOf(tables, ItemCategory::All);
    if (const int found = MatchingRow(table, row, all); found >= 0)
        return found;
    // Tables out of step: by the No, when only one item has it.
    const std::u16string_view no = table.CellView(row, int(ItemColumn::No));
    // A second row with the same No ends the search with -1, because picking either could send an
    // edit to the wrong item.
    int found = -1;
    for (int i = 0; i < all.RowCount(); ++i)
        if (all.CellView(i, int(ItemColumn::No)) == no) {
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}

int FindTabRow(const ItemTables& tables, int allRow, ItemCategory tab)
{
    const ItemTable& all = TableOf(tables, ItemCategory::All);
    if (allRow < 0 || allRow >= all.RowCount())
        return -1;
    if (tab == ItemCategory::All)
        return allRow;
    const int row = MatchingRow(all, allRow, TableOf(tables, tab));
    // Only when the way back leads to the same row: an item alike in another tab does not count.
    return row >= 0 && FindAllRow(tables, row, tab) == allRow ? row : -1;
}

void ClearItemTable(ItemTable& table)
{
    table.DeleteAllRows();
    // The column count is read once before the loop, so deleting column 0 that many times needs no
    // index that follows the shrinking table.
    for (int n = table.ColumnCount(); n > 0; --n)
        table.DeleteColumn(0);
}

EquipmentChoices FillEquipmentCombos(const ItemTables& tables)
{
    EquipmentChoices choices;
    for (int c = int(ItemCategory::Weapon); c <= int(ItemCategory::Etc); ++c) {
        const ItemTable& table = tables[c];
        // All has no choice list, so Weapon (1) fills list 0 and Etc (8) fills list 7. Rows with
        // an empty name are kept too, or list positions would stop matching the category's rows.
        auto& list = choices[c - 1];
        list.reserve(table.RowCount());
        for (int r = 0; r < table.RowCount(); ++r)
            list.push_back(table.Cell(r, int(ItemColumn::NameK)));
    }
    return choices;
}

// The row is not checked here, so the caller must pass one that exists, as RedoItem does before it
// copies.
ItemCells CopyItemCells(const ItemTable& table, int row)
{
    ItemCells cells;
    for (int c = 0; c < kItemColumnCount; ++c)
        cells[c] = table.Cell(row, c);
    return cells;
}

// Must run while the row is still in the table: RedoItem pushes this record first and deletes the
// row after.
ItemUndoRecord DeleteRecord(const ItemTable& table, int row)
{
    ItemUndoRecord record;
    record.kind = ItemUndoKind::Delete;
    record.row = row;
    record.cells = CopyItemCells(table, row);
    // With 23 columns this saves columns 20 to 22; with twenty or fewer extraCells stays empty.
    for (int c = kItemColumnCount; c < table.ColumnCount(); ++c)
        record.extraCells.push_back(table.Cell(row, c));
    return record;
}

} // namespace velmora
