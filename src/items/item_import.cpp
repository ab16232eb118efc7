// The item tables and the image table filled from the workbook, cell by cell.
#include "items/item_editor.h"

#include "items/sheet_access.h"

namespace velmora {

namespace {

using sheet::kImageSheet;
using sheet::ReadCellText;
using sheet::ReadUsedRange;
using sheet::UsedRange;

constexpr std::uint32_t kPartSheetColumn = int(ItemColumn::Part) + 1;

// Columns from the cells of row 1, up to the first that cannot be read.
void ReadHeader(WorkbookLink& link, std::uint32_t lastColumn, ItemTable* const* targets,
                int targetCount)
{
    for (std::uint32_t i = 0; i < lastColumn; ++i) {
        if (!link.started)
            return;
        link.cursorColumn = i + 1;
        std::u16string caption;
        if (!link.ReadCell(i + 1, 1, caption))
            return;
        for (int t = 0; t < targetCount; ++t)
            targets[t]->InsertColumn(int(i), caption);
    }
}

// Worksheet row `sheetRow` as a new row at `position` of table.
void ReadSheetRow(WorkbookLink& link, std::uint32_t sheetRow, std::uint32_t lastColumn,
                  ItemTable& table, int position)
{
    int row = -1;
    for (std::uint32_t c = 1; c <= lastColumn; ++c) {
        std::u16string text = ReadCellText(link, c, sheetRow);
        if (c == 1)
            row = table.InsertRow(position, std::move(text));
        else
            table.SetCell(row, int(c) - 1, std::move(text));
    }
}

} // namespace

void ItemEditor::ImportItemHeader(TextTable& imageTable)
{
    WorkbookLink& link = link_;
    for (ItemTable& table : tables)
        ClearItemTable(table);
    // Records of the tables just emptied must never be applied to the rows read next.
    itemUndoHistory.clear();
    imported_ = {true, link.requestedPath, link.chosenSheet, false};
    link.cursorColumn = 0;
    link.cursorRow = 0;
    link.cursorRow = 1;
    const UsedRange range = ReadUsedRange(link);
    ItemTable* targets[kItemCategoryCount];
    for (int t = 0; t < kItemCategoryCount; ++t)
        targets[t] = &tables[t];
    ReadHeader(link, range.lastColumn, targets, kItemCategoryCount);
    ImportImageTable(imageTable);
}

void ItemEditor::ImportItemRows()
{
    WorkbookLink& link = link_;
    for (ItemTable& table : tables)
        table.DeleteAllRows();
    categoryRowCount.fill(0);
    itemUndoHistory.clear();
    const UsedRange range = ReadUsedRange(link);
    ItemTable& all = TableOf(tables, ItemCategory::All);
    for (std::uint32_t r = 2; r <= range.lastRow; ++r)
        ReadSheetRow(link, r, range.lastColumn, all, int(r) - 2);
    for (std::uint32_t r = 2; r <= range.lastRow; ++r)
        AppendRowToCategory(r, CategoryForPart(ReadCellText(link, kPartSheetColumn, r)),
                            range.lastColumn);
    FillEquipmentCombos();
}

void ItemEditor::AppendSheetRowToCategory(std::uint32_t sheetRow, ItemCategory category)
{
    AppendRowToCategory(sheetRow, category, ReadUsedRange(link_).lastColumn);
}

void ItemEditor::AppendRowToCategory(std::uint32_t sheetRow, ItemCategory category,
                                     std::uint32_t lastColumn)
{
    if (category == ItemCategory::All)
        return;
    ReadSheetRow(link_, sheetRow, lastColumn, TableOf(tables, category),
                 categoryRowCount[int(category)]);
    ++categoryRowCount[int(category)];
}

bool ItemEditor::HoldsImportedSheet() const
{
    const WorkbookLink& link = link_;
    return imported_.valid && imported_.path == link.requestedPath &&
           imported_.itemSheet == link.chosenSheet;
}

void ItemEditor::RebuildCategoryTable(ItemCategory category)
{
    if (category == ItemCategory::All || !HoldsImportedSheet())
        return;
    WorkbookLink& link = link_;
    const std::u16string_view key = CategoryPartKey(category);
    TableOf(tables, category).DeleteAllRows();
    categoryRowCount[int(category)] = 0;
    const UsedRange range = ReadUsedRange(link);
    for (std::uint32_t r = 2; r <= range.lastRow; ++r)
        if (ReadCellText(link, kPartSheetColumn, r) == key)
            AppendRowToCategory(r, category, range.lastColumn);
}

void ItemEditor::RebuildAllCategories()
{
    for (int c = int(ItemCategory::Weapon); c <= int(ItemCategory::Etc); ++c)
        RebuildCategoryTable(ItemCategory(c));
}

void ItemEditor::ImportImageTable(TextTable& imageTable)
{
    WorkbookLink& link = link_;
    ClearItemTable(imageTable);
    imported_.imageTableRead = false;
    // Without a worksheet 2 of its own the image table stays empty: reading the item worksheet
    // instead would make the save write that copy over the item rows.
    if (link.chosenSheet == kImageSheet || !link.SelectSheet(kImageSheet))
        return;
    link.cursorColumn = 0;
    link.cursorRow = 0;
    link.cursorRow = 1;
    const UsedRange range = ReadUsedRange(link);
    TextTable* target = &imageTable;
    ReadHeader(link, range.lastColumn, &target, 1);
    // Through the last used row: every image row is shown, exported and saved back.
    for (std::uint32_t r = 2; r <= range.lastRow; ++r)
        ReadSheetRow(link, r, range.lastColumn, imageTable, int(r) - 2);
    link.SelectSheet(link.chosenSheet);
    imported_.imageTableRead = true;
}

} // namespace velmora
