// Every write into the workbook: the form's fields into a row, the All table over the item
// worksheet, the image table over worksheet 2. Failed cell writes are not looked at.
#include "items/item_editor.h"

#include "items/sheet_access.h"

namespace velmora {

namespace {

using sheet::kImageSheet;
using sheet::ReadUsedRange;
using sheet::UsedRange;

// Empties rows firstRow..lastRow in columns 1..lastColumn, so that no stale row stays below
// the table and the used range ends with it again.
void ClearRows(WorkbookLink& link, std::uint32_t firstRow, std::uint32_t lastRow,
               std::uint32_t lastColumn)
{
    for (std::uint32_t r = firstRow; r <= lastRow; ++r)
        for (std::uint32_t c = 1; c <= lastColumn; ++c)
            link.WriteCell(c, r, std::u16string_view());
}

} // namespace

void ItemEditor::WriteItemRow(int allRow, bool addMode)
{
    const ItemCells texts = FieldTexts();
    if (!addMode) {
        ItemUndoRecord record;
        record.kind = ItemUndoKind::Edit;
        record.row = FindAllRow(selectedItemRow, ItemCategory(currentTab));
        record.cells = CopyItemCells(All(), allRow);
        record.applied = texts;
        RecordEdit(std::move(record));
    }
    WriteRowTexts(allRow, texts, !addMode);
}

void ItemEditor::WriteRowTexts(int allRow, const ItemCells& texts, bool readBack)
{
    WorkbookLink& link = link_;
    const auto sheetRow = static_cast<std::uint32_t>(allRow + 2);
    for (int c = 0; c < kItemColumnCount; ++c)
        link.WriteCell(std::uint32_t(c) + 1, sheetRow, texts[c]);
    if (!readBack)
        return;
    ItemTable& all = TableOf(tables, ItemCategory::All);
    for (int c = 0; c < kItemColumnCount; ++c)
        all.SetCell(allRow, c, sheet::ReadCellText(link, std::uint32_t(c) + 1, sheetRow));
}

void ItemEditor::WriteAllRowToSheet(int allRow)
{
    WorkbookLink& link = link_;
    const UsedRange range = ReadUsedRange(link);
    const ItemTable& all = All();
    const auto sheetRow = static_cast<std::uint32_t>(allRow + 2);
    for (std::uint32_t c = 0; c < range.lastColumn; ++c)
        link.WriteCell(c + 1, sheetRow, all.CellView(allRow, int(c)));
}

void ItemEditor::RewriteItemSheet()
{
    WorkbookLink& link = link_;
    const UsedRange before = ReadUsedRange(link);
    const int rows = All().RowCount();
    for (int i = 0; i < rows; ++i)
        WriteAllRowToSheet(i);
    ClearRows(link, std::uint32_t(rows) + 2, before.lastRow, before.lastColumn);
}

void ItemEditor::WriteImageTable(const TextTable& imageTable)
{
    WorkbookLink& link = link_;
    // Only back where it came from: never into the item worksheet, nor into another workbook
    // opened since the import.
    if (!HoldsImportedSheet() || !imported_.imageTableRead || link.ChosenSheet() == kImageSheet)
        return;
    if (!link.SelectSheet(kImageSheet))
        return;
    const UsedRange range = ReadUsedRange(link);
    const int rows = imageTable.RowCount();
    for (int i = 0; i < rows; ++i)
        for (std::uint32_t c = 1; c <= range.lastColumn; ++c)
            link.WriteCell(c, std::uint32_t(i) + 2, imageTable.CellView(i, int(c) - 1));
    ClearRows(link, std::uint32_t(rows) + 2, range.lastRow, range.lastColumn);
    link.SelectSheet(link.ChosenSheet());
}

} // namespace velmora
