// Apply, Add, Delete and Undo of the item area. Apply and Add go through the worksheet first
// and refresh the tables from it; Delete and Undo change the tables and rewrite the worksheet.
#include "items/item_editor.h"

#include "items/sheet_access.h"

namespace velmora {

namespace {

constexpr std::u16string_view kDuplicateNoText = u"같은 No가 있습니다.";
constexpr std::u16string_view kDuplicateNoCaption = u"No오류";

} // namespace

bool ItemEditor::IsDuplicateNo(std::u16string_view no, int leaveOut)
{
    const ItemTable& all = All();
    for (int i = 0; i < all.RowCount(); ++i) {
        if (i != leaveOut && all.Cell(i, int(ItemColumn::No)) == no) {
            messages_.ShowMessage(kDuplicateNoCaption, kDuplicateNoText, MessageIcon::Warning);
            return true;
        }
    }
    return false;
}

void ItemEditor::ApplyItem()
{
    const std::u16string no = FieldText(int(ItemColumn::No));
    const int target = FindAllRow(selectedItemRow, ItemCategory(currentTab));
    // Nothing picked: row -1 would address the header row of the worksheet.
    if (target < 0 || !HoldsImportedSheet())
        return;
    if (IsDuplicateNo(no, target))
        return;
    WriteItemRow(target, false);
    RebuildCategoryTable(ItemCategory(currentTab));
    RebuildAllCategories();
    FillEquipmentCombos();
}

void ItemEditor::AddItem()
{
    if (!HoldsImportedSheet())
        return;
    WorkbookLink& link = link_;
    std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    // Without a used range there is no row below it to write into, and row 1 must stay.
    if (!link.GetUsedRange(firstColumn, firstRow, lastColumn, lastRow) || lastRow < 1)
        return;
    // The row below the last one read could never be read back: it would vanish from the
    // tables at the next rebuild or import, or overwrite a row past the read limit.
    if (lastRow >= WorkbookLink::kMaxRows)
        return;
    if (IsDuplicateNo(FieldText(int(ItemColumn::No)), -1))
        return;
    const std::uint32_t newRow = lastRow + 1;
    WriteItemRow(int(lastRow) - 1, true);
    ItemTable& all = TableOf(tables, ItemCategory::All);
    int row = -1;
    for (std::uint32_t c = 1; c <= lastColumn; ++c) {
        std::u16string text = sheet::ReadCellText(link, c, newRow);
        if (c == 1)
            row = all.InsertRow(all.RowCount(), std::move(text));
        else
            all.SetCell(row, int(c) - 1, std::move(text));
    }
    AppendSheetRowToCategory(newRow, CategoryForPart(FieldText(int(ItemColumn::Part))));
    FillEquipmentCombos();
    ItemUndoRecord record;
    record.kind = ItemUndoKind::Add;
    record.row = all.RowCount() - 1;
    itemUndoHistory.push_back(std::move(record));
}

void ItemEditor::DeleteItem()
{
    // Tables of a workbook no longer open must not be written over the one that is.
    if (!HoldsImportedSheet())
        return;
    if (selectedItemRow != -1) {
        ItemTable& all = TableOf(tables, ItemCategory::All);
        if (currentTab == int(ItemCategory::All)) {
            if (all.IsSelected(selectedItemRow)) {
                itemUndoHistory.push_back(DeleteRecord(all, selectedItemRow));
                all.DeleteRow(selectedItemRow);
                selectedItemRow = -1;
            }
        } else {
            const int a = FindAllRow(selectedItemRow, ItemCategory(currentTab));
            if (a != -1)
                itemUndoHistory.push_back(DeleteRecord(all, a));
            Shown().DeleteRow(selectedItemRow);
            if (a != -1)
                all.DeleteRow(a);
            selectedItemRow = -1;
        }
    }
    RewriteItemSheet();
    FillEquipmentCombos();
}

void ItemEditor::UndoItem()
{
    if (itemUndoHistory.empty() || !HoldsImportedSheet())
        return;
    const ItemUndoRecord& record = itemUndoHistory.back();
    ItemTable& all = TableOf(tables, ItemCategory::All);
    switch (record.kind) {
    case ItemUndoKind::Edit:
        for (int c = 0; c < kItemColumnCount; ++c)
            all.SetCell(record.row, c, record.cells[c]);
        break;
    case ItemUndoKind::Delete: {
        const int row = all.InsertRow(record.row, record.cells[0]);
        for (int c = 1; c < kItemColumnCount; ++c)
            all.SetCell(row, c, record.cells[c]);
        for (std::size_t k = 0; k < record.extraCells.size(); ++k)
            all.SetCell(row, kItemColumnCount + int(k), record.extraCells[k]);
        break;
    }
    case ItemUndoKind::Add:
        all.DeleteRow(record.row);
        break;
    }
    RewriteItemSheet();
    RebuildAllCategories();
    FillEquipmentCombos();
    itemUndoHistory.pop_back();
}

} // namespace velmora
