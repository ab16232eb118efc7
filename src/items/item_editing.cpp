// Apply, Add, Delete and Undo of the item area. Apply and Add go through the worksheet first
// and refresh the tables from it; Delete and Undo change the tables and rewrite the worksheet.
// Each says what it did, or why it did nothing.
#include "items/item_editor.h"

#include "items/sheet_access.h"

namespace velmora {

namespace {

constexpr std::u16string_view kDuplicateNoText = u"같은 No가 있습니다.";
constexpr std::u16string_view kDuplicateNoCaption = u"No오류";

} // namespace

bool ItemEditor::SheetFitsTheTables(const MessageText& operation)
{
    // A rewrite moves only the rows and columns read: the rest would keep their places, out of
    // line with the moved rows, or be written over.
    const sheet::UsedRange range = sheet::ReadUsedRange(link_);
    if (!range.Cut())
        return true;
    messages_.Show(operation,
                   Ui(u"%1 would rewrite the worksheet, but %2; nothing was changed.")
                       .Arg(operation)
                       .Arg(sheet::UnshownPart(range)),
                   MessageIcon::Warning);
    return false;
}

bool ItemEditor::RefusedWithoutSheet(const MessageText& notDone)
{
    if (HoldsImportedSheet())
        return false;
    Note(Ui(u"%1: 열린 엑셀 파일에서 가져온 아이템이 없습니다.").Arg(notDone));
    return true;
}

MessageText ItemEditor::ItemText(const MessageText& format, int allRow) const
{
    return MessageText(format)
        .Arg(All().Cell(allRow, int(ItemColumn::No)))
        .Arg(All().Cell(allRow, int(ItemColumn::NameK)));
}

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
    const MessageText notDone = Ui(u"적용하지 않았습니다");
    if (RefusedWithoutSheet(notDone))
        return;
    const std::u16string no = FieldText(int(ItemColumn::No));
    const int target = FindAllRow(selectedItemRow, ItemCategory(currentTab));
    // Nothing picked: row -1 would address the header row of the worksheet.
    if (target < 0) {
        Note(Ui(u"%1: 고른 아이템이 없습니다. 목록에서 두 번 클릭하거나 Enter로 고르십시오.")
                 .Arg(notDone));
        return;
    }
    if (IsDuplicateNo(no, target)) {
        Note(Ui(u"%1: 같은 No %2이(가) 있습니다.").Arg(notDone).Arg(no));
        return;
    }
    WriteItemRow(target, false);
    RebuildCategoryTable(ItemCategory(currentTab));
    RebuildAllCategories();
    FillEquipmentCombos();
    // The pick stays on the item applied, wherever the rebuild put its row.
    PickAllRow(target, false);
    Note(ItemText(Ui(u"적용: %1 %2"), target));
}

void ItemEditor::AddItem()
{
    const MessageText notDone = Ui(u"추가하지 않았습니다");
    if (RefusedWithoutSheet(notDone) || !AppendItemRow(FieldTexts(), notDone))
        return;
    itemRedoHistory.clear();
    if (order_)
        order_->Made(EditList::Items);
    Note(ItemText(Ui(u"추가: %1 %2"), All().RowCount() - 1));
}

bool ItemEditor::AppendItemRow(const ItemCells& texts, const MessageText& notDone)
{
    if (!HoldsImportedSheet())
        return false;
    WorkbookLink& link = link_;
    std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    // Without a used range there is no row below it to write into, and row 1 must stay.
    if (!link.GetUsedRange(firstColumn, firstRow, lastColumn, lastRow) || lastRow < 1) {
        Note(Ui(u"%1: 워크시트의 사용 범위를 읽을 수 없습니다.").Arg(notDone));
        return false;
    }
    // The row below the last one read could never be read back: it would vanish from the
    // tables at the next rebuild or import, or overwrite a row past the read limit.
    if (lastRow >= WorkbookLink::kMaxRows) {
        Note(Ui(u"%1: 워크시트가 %2행까지 쓰여 있습니다. %2행이 읽는 마지막 행입니다.")
                 .Arg(notDone)
                 .Arg(std::int64_t(WorkbookLink::kMaxRows)));
        return false;
    }
    if (IsDuplicateNo(texts[int(ItemColumn::No)], -1)) {
        Note(Ui(u"%1: 같은 No %2이(가) 있습니다.").Arg(notDone).Arg(texts[int(ItemColumn::No)]));
        return false;
    }
    const std::uint32_t newRow = lastRow + 1;
    WriteRowTexts(int(lastRow) - 1, texts, false);
    ItemTable& all = TableOf(tables, ItemCategory::All);
    int row = -1;
    for (std::uint32_t c = 1; c <= lastColumn; ++c) {
        std::u16string text = sheet::ReadCellText(link, c, newRow);
        if (c == 1)
            row = all.InsertRow(all.RowCount(), std::move(text));
        else
            all.SetCell(row, int(c) - 1, std::move(text));
    }
    AppendSheetRowToCategory(newRow, CategoryForPart(texts[int(ItemColumn::Part)]));
    FillEquipmentCombos();
    ItemUndoRecord record;
    record.kind = ItemUndoKind::Add;
    record.row = all.RowCount() - 1;
    record.applied = texts;
    itemUndoHistory.push_back(std::move(record));
    return true;
}

void ItemEditor::DeleteItem()
{
    const MessageText notDone = Ui(u"삭제하지 않았습니다");
    // Tables of a workbook no longer open must not be written over the one that is.
    if (RefusedWithoutSheet(notDone))
        return;
    // The row the user sees highlighted, not the one last picked.
    const ItemTable& shown = Shown();
    const int row = shown.FirstSelectedRow();
    if (row < 0) {
        Note(Ui(u"%1: 목록에서 선택한 아이템이 없습니다.").Arg(notDone));
        return;
    }
    for (int r = row + 1; r < shown.RowCount(); ++r)
        if (shown.IsSelected(r)) {
            Note(Ui(u"%1: 아이템이 여러 개 선택되어 있습니다. 하나만 선택하십시오.").Arg(notDone));
            return;
        }
    if (!SheetFitsTheTables(Ui(u"Delete")))
        return;
    const int a = FindAllRow(row, ItemCategory(currentTab));
    if (a < 0) {
        Note(Ui(u"%1: 선택한 행을 전체 목록에서 찾을 수 없습니다.").Arg(notDone));
        return;
    }
    const MessageText done = ItemText(Ui(u"삭제: %1 %2"), a);
    // The row goes from every tab that lists it.
    std::array<int, kItemCategoryCount> tabRows{};
    for (int c = int(ItemCategory::Weapon); c <= int(ItemCategory::Etc); ++c)
        tabRows[std::size_t(c)] = FindTabRow(tables, a, ItemCategory(c));
    ItemTable& all = TableOf(tables, ItemCategory::All);
    RecordEdit(DeleteRecord(all, a));
    for (int c = int(ItemCategory::Weapon); c <= int(ItemCategory::Etc); ++c)
        if (tables[std::size_t(c)].DeleteRow(tabRows[std::size_t(c)]))
            --categoryRowCount[std::size_t(c)];
    all.DeleteRow(a);
    // The fields must not go on showing, and an Apply writing into a moved row, what was
    // picked before.
    ClearPick();
    RewriteItemSheet();
    FillEquipmentCombos();
    Note(done);
}

void ItemEditor::UndoItem()
{
    if (itemUndoHistory.empty() || !HoldsImportedSheet())
        return;
    const ItemUndoRecord& record = itemUndoHistory.back();
    if (record.kind == ItemUndoKind::Delete && !SheetFitsTheTables(Ui(u"Undo")))
        return;
    const MessageText step = NextUndoText();
    const int picked = PickedAllRow();
    const ItemUndoKind kind = record.kind;
    const int at = record.row;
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
    itemRedoHistory.push_back(std::move(itemUndoHistory.back()));
    itemUndoHistory.pop_back();
    if (order_)
        order_->Undone(EditList::Items);
    FollowPick(kind, at, picked, true);
    Note(Ui(u"실행 취소: %1").Arg(step));
}

void ItemEditor::FollowPick(ItemUndoKind kind, int row, int picked, bool undone)
{
    RowEdit step;
    step.kind = kind == ItemUndoKind::Edit  ? RowEditKind::Apply
                : kind == ItemUndoKind::Add ? RowEditKind::Add
                                            : RowEditKind::Delete;
    step.row = row;
    bool shownAgain = false;
    const int pick = PickAfter(step, undone, picked, shownAgain);
    if (pick >= 0)
        PickAllRow(pick, shownAgain);
    else if (picked >= 0)
        ClearPick();
}

int ItemEditor::PickedAllRow() const
{
    return FindAllRow(selectedItemRow, ItemCategory(currentTab));
}

void ItemEditor::PickAllRow(int allRow, bool show)
{
    selectedItemRow = FindTabRow(tables, allRow, ItemCategory(currentTab));
    // A rebuilt category list lost its selection: the picked row is highlighted again.
    if (selectedItemRow >= 0 && currentTab != int(ItemCategory::All))
        Shown().SelectOnly({selectedItemRow});
    if (show && selectedItemRow >= 0)
        ShowItem(allRow);
}

void ItemEditor::ClearPick()
{
    selectedItemRow = -1;
    ShowItem(-1);
}

void ItemEditor::ForgetImport()
{
    DropFailedImport();
    itemUndoHistory.clear();
    itemRedoHistory.clear();
    if (order_)
        order_->Forget(EditList::Items);
    ClearPick();
}

} // namespace velmora
