// Redo of the item edits and what the two history commands would do. A redo writes through the
// same paths as the edit it makes again, so the worksheet ends as if the edit had been made now.
#include "items/item_editor.h"

namespace velmora {

namespace {

MessageText StepText(const std::optional<ItemHistoryStep>& step)
{
    if (!step)
        return {};
    if (step->no.empty())
        return Ui(ItemEditCaption(step->kind));
    return MessageText(u"%1 %2").Arg(Ui(ItemEditCaption(step->kind))).Arg(step->no);
}

} // namespace

void ItemEditor::SetEditOrder(EditOrder* order)
{
    order_ = order;
    if (order_)
        order_->SetRedoDropper(EditList::Items, [this] { itemRedoHistory.clear(); });
}

void ItemEditor::RecordEdit(ItemUndoRecord record)
{
    itemUndoHistory.push_back(std::move(record));
    itemRedoHistory.clear();
    if (order_)
        order_->Made(EditList::Items);
}

ItemCells ItemEditor::FieldTexts() const
{
    ItemCells texts;
    for (int c = 0; c < kItemColumnCount; ++c)
        texts[c] = FieldText(c);
    return texts;
}

void ItemEditor::RedoItem()
{
    if (!CanRedoItem())
        return;
    const MessageText step = NextRedoText();
    const int picked = PickedAllRow();
    const ItemUndoRecord record = itemRedoHistory.back();
    ItemTable& all = TableOf(tables, ItemCategory::All);
    // Undone records come back in reverse, so each row is where it was when the edit was
    // undone; a record that no longer fits the table is never applied to other rows.
    switch (record.kind) {
    case ItemUndoKind::Edit: {
        if (record.row < 0 || record.row >= all.RowCount())
            return;
        ItemUndoRecord undo;
        undo.kind = ItemUndoKind::Edit;
        undo.row = record.row;
        undo.cells = CopyItemCells(all, record.row);
        undo.applied = record.applied;
        itemUndoHistory.push_back(std::move(undo));
        WriteRowTexts(record.row, record.applied, true);
        RebuildAllCategories();
        FillEquipmentCombos();
        break;
    }
    case ItemUndoKind::Delete:
        if (record.row < 0 || record.row >= all.RowCount())
            return;
        itemUndoHistory.push_back(DeleteRecord(all, record.row));
        all.DeleteRow(record.row);
        RewriteItemSheet();
        RebuildAllCategories();
        FillEquipmentCombos();
        break;
    case ItemUndoKind::Add:
        if (record.row != all.RowCount() ||
            !AppendItemRow(record.applied, Ui(u"다시 실행하지 않았습니다")))
            return;
        break;
    }
    itemRedoHistory.pop_back();
    if (order_)
        order_->Redone(EditList::Items);
    FollowPick(record.kind, record.row, picked, false);
    Note(Ui(u"다시 실행: %1").Arg(step));
}

bool ItemEditor::CanUndoItem() const
{
    return !itemUndoHistory.empty() && HoldsImportedSheet();
}

bool ItemEditor::CanRedoItem() const
{
    return !itemRedoHistory.empty() && HoldsImportedSheet();
}

std::optional<ItemHistoryStep> ItemEditor::NextUndo() const
{
    if (!CanUndoItem())
        return std::nullopt;
    return HistoryStepOf(itemUndoHistory.back());
}

std::optional<ItemHistoryStep> ItemEditor::NextRedo() const
{
    if (!CanRedoItem())
        return std::nullopt;
    return HistoryStepOf(itemRedoHistory.back());
}

MessageText ItemEditor::NextUndoText() const
{
    return StepText(NextUndo());
}

MessageText ItemEditor::NextRedoText() const
{
    return StepText(NextRedo());
}

} // namespace velmora
