// The item tables and the image table filled from the workbook, cell by cell.
#include "items/item_editor.h"

#include "items/sheet_access.h"

#include "common/text.h"
#include "workbook/cell_text.h"

namespace velmora {

namespace sheet {

MessageText UnshownPart(const UsedRange& range)
{
    const bool rows = range.uncutLastRow > range.lastRow;
    const bool columns = range.uncutLastColumn > range.lastColumn;
    std::string letters = cells::CellAddress(range.uncutLastColumn, 1);
    letters.pop_back();
    const auto lastRow = std::int64_t(range.uncutLastRow);
    const auto readRows = std::int64_t(WorkbookLink::kMaxRows);
    if (rows && columns)
        return Ui(u"the worksheet uses rows up to %1, past the %2 that are read, and columns up "
                  u"to %3, past column Z")
            .Arg(lastRow)
            .Arg(readRows)
            .Arg(letters);
    if (rows)
        return Ui(u"the worksheet uses rows up to %1, past the %2 that are read")
            .Arg(lastRow)
            .Arg(readRows);
    if (columns)
        return Ui(u"the worksheet uses columns up to %1, past column Z").Arg(letters);
    return {};
}

} // namespace sheet

namespace {

using sheet::kImageSheet;
using sheet::ReadCellText;
using sheet::ReadUsedRange;
using sheet::UsedRange;

constexpr std::uint32_t kPartSheetColumn = int(ItemColumn::Part) + 1;

// The first failure of an import's reads, with the host's reason.
void NoteFailure(WorkbookLink& link, std::u16string* failure, std::u16string_view what)
{
    const std::u16string reason = link.TakeLastError();
    if (!failure || !failure->empty() || (what.empty() && reason.empty()))
        return;
    *failure = what.empty()     ? reason
               : reason.empty() ? std::u16string(what)
                                : std::u16string(what) + u": " + reason;
}

// The used range of the current worksheet. With the host's reason the sheet could not be read
// and the import fails; without one the range was a single cell, which counts as none.
UsedRange ImportRange(WorkbookLink& link, std::u16string* failure)
{
    link.TakeLastError(); // not this sheet's
    const UsedRange range = ReadUsedRange(link);
    // A range that reads is at least A1.
    if (range.lastColumn == 0)
        NoteFailure(link, failure, {});
    return range;
}

// Columns from the cells of row 1, up to the first that cannot be read.
void ReadHeader(WorkbookLink& link, std::uint32_t lastColumn, ItemTable* const* targets,
                int targetCount, std::u16string* failure)
{
    for (std::uint32_t i = 0; i < lastColumn; ++i) {
        if (!link.Started())
            return;
        std::u16string caption;
        if (!link.ReadCell(i + 1, 1, caption)) {
            NoteFailure(link, failure, u"a caption cannot be read");
            return;
        }
        for (int t = 0; t < targetCount; ++t)
            targets[t]->InsertColumn(int(i), caption);
    }
}

// Worksheet row `sheetRow` as a new row at `position` of table. Each text is read straight into
// its cell: a new row's cells are empty, as a read that fails leaves them.
void ReadSheetRow(WorkbookLink& link, std::uint32_t sheetRow, std::uint32_t lastColumn,
                  ItemTable& table, int position, std::u16string* failure = nullptr)
{
    if (lastColumn == 0)
        return;
    const int row = table.InsertRow(position);
    std::u16string outside; // a column the table lacks is still read
    for (std::uint32_t c = 1; c <= lastColumn; ++c) {
        std::u16string* cell = table.CellForWrite(row, int(c) - 1);
        if (!cell) {
            outside.clear();
            cell = &outside;
        }
        if (!link.ReadCell(c, sheetRow, *cell))
            NoteFailure(link, failure,
                        u"the cell " + FromUtf8(cells::CellAddress(c, sheetRow)) +
                            u" cannot be read");
    }
}

} // namespace

void ItemEditor::ImportItemHeader(TextTable& imageTable)
{
    WorkbookLink& link = link_;
    ++imports_;
    for (ItemTable& table : tables)
        ClearItemTable(table);
    itemRedoHistory.clear();
    // Records of the tables just emptied must never be applied to the rows read next.
    itemUndoHistory.clear();
    if (order_)
        order_->Forget(EditList::Items);
    // Nor the fields of the workbook before: an Apply would write them into this one's row.
    ClearPick();
    importFailure_.clear();
    imported_ = {true, link.RequestedPath(), link.ChosenSheet(), false};
    const UsedRange range = ImportRange(link, &importFailure_);
    ItemTable* targets[kItemCategoryCount];
    for (int t = 0; t < kItemCategoryCount; ++t)
        targets[t] = &tables[t];
    ReadHeader(link, range.lastColumn, targets, kItemCategoryCount, &importFailure_);
    ImportImageTable(imageTable);
    if (!importFailure_.empty())
        DropFailedImport();
}

void ItemEditor::ImportItemRows()
{
    WorkbookLink& link = link_;
    for (ItemTable& table : tables)
        table.DeleteAllRows();
    itemRedoHistory.clear();
    categoryRowCount.fill(0);
    itemUndoHistory.clear();
    if (order_)
        order_->Forget(EditList::Items);
    ClearPick();
    if (!importFailure_.empty())
        return;
    const UsedRange range = ImportRange(link, &importFailure_);
    ItemTable& all = TableOf(tables, ItemCategory::All);
    for (std::uint32_t r = 2; r <= range.lastRow; ++r)
        ReadSheetRow(link, r, range.lastColumn, all, int(r) - 2, &importFailure_);
    if (!importFailure_.empty()) {
        DropFailedImport();
        return;
    }
    std::u16string part;
    for (std::uint32_t r = 2; r <= range.lastRow; ++r) {
        ReadCellText(link, kPartSheetColumn, r, part);
        AppendRowToCategory(r, CategoryForPart(part), range.lastColumn);
    }
    FillEquipmentCombos();
    // The rows shown are right, but the user must know they are not all.
    if (range.Cut())
        messages_.Show(Ui(u"Import"),
                       Ui(u"Not everything is shown: %1. Delete and Undo of a Delete stay off "
                          u"while it is so.")
                           .Arg(sheet::UnshownPart(range)),
                       MessageIcon::Warning);
}

void ItemEditor::DropFailedImport()
{
    // Nothing of a sheet read in part is shown, edited, written back or exported.
    for (ItemTable& table : tables)
        ClearItemTable(table);
    categoryRowCount.fill(0);
    imported_.valid = false;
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
    return imported_.valid && imported_.path == link.RequestedPath() &&
           imported_.itemSheet == link.ChosenSheet();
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
    std::u16string part;
    for (std::uint32_t r = 2; r <= range.lastRow; ++r) {
        ReadCellText(link, kPartSheetColumn, r, part);
        if (part == key)
            AppendRowToCategory(r, category, range.lastColumn);
    }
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
    imageImportFailure_.clear();
    // Without a worksheet 2 of its own the image table stays empty: reading the item worksheet
    // instead would make the save write that copy over the item rows.
    if (link.ChosenSheet() == kImageSheet || !link.SelectSheet(kImageSheet))
        return;
    const UsedRange range = ImportRange(link, &imageImportFailure_);
    TextTable* target = &imageTable;
    ReadHeader(link, range.lastColumn, &target, 1, &imageImportFailure_);
    // Through the last used row: every image row is shown, exported and saved back.
    for (std::uint32_t r = 2; r <= range.lastRow; ++r)
        ReadSheetRow(link, r, range.lastColumn, imageTable, int(r) - 2, &imageImportFailure_);
    link.SelectSheet(link.ChosenSheet());
    // A table read in part would be exported, and saved over the sheet, as if whole.
    if (!imageImportFailure_.empty()) {
        ClearItemTable(imageTable);
        return;
    }
    imported_.imageTableRead = true;
}

} // namespace velmora
