#include "common/edit_history.h"

#include <algorithm>

namespace velmora {

namespace {

void Renumber(TextTable& table)
{
    for (int r = 0; r < table.RowCount(); ++r)
        table.SetCell(r, 0, IntToText(r));
}

void SetCells(TextTable& table, int row, const std::vector<std::u16string>& cells)
{
    for (std::size_t c = 0; c < cells.size(); ++c)
        table.SetCell(row, int(c), cells[c]);
}

void Insert(TextTable& table, int row, const std::vector<std::u16string>& cells)
{
    table.InsertRow(row);
    SetCells(table, row, cells);
}

} // namespace

void EditOrder::SetRedoDropper(EditList list, std::function<void()> drop)
{
    dropRedo_[std::size_t(list)] = std::move(drop);
}

void EditOrder::Made(EditList list)
{
    undo_.push_back(list);
    redo_.clear();
    for (const auto& drop : dropRedo_)
        if (drop)
            drop();
}

void EditOrder::Undone(EditList list)
{
    if (const auto at = std::find(undo_.rbegin(), undo_.rend(), list); at != undo_.rend())
        undo_.erase(std::next(at).base());
    redo_.push_back(list);
}

void EditOrder::Redone(EditList list)
{
    if (const auto at = std::find(redo_.rbegin(), redo_.rend(), list); at != redo_.rend())
        redo_.erase(std::next(at).base());
    undo_.push_back(list);
}

void EditOrder::Forget(EditList list)
{
    std::erase(undo_, list);
    std::erase(redo_, list);
}

std::optional<EditList> EditOrder::NextUndo() const
{
    return undo_.empty() ? std::nullopt : std::optional(undo_.back());
}

std::optional<EditList> EditOrder::NextRedo() const
{
    return redo_.empty() ? std::nullopt : std::optional(redo_.back());
}

bool RowEdit::Undo(TextTable& table) const
{
    switch (kind) {
    case RowEditKind::Apply:
        if (row < 0 || row >= table.RowCount())
            return false;
        SetCells(table, row, before);
        return true;
    case RowEditKind::Add:
        if (row != table.RowCount() - 1)
            return false;
        table.DeleteRow(row);
        return true;
    case RowEditKind::Delete:
        if (row < 0 || row > table.RowCount())
            return false;
        Insert(table, row, before);
        Renumber(table);
        return true;
    }
    return false;
}

bool RowEdit::Redo(TextTable& table) const
{
    switch (kind) {
    case RowEditKind::Apply:
        if (row < 0 || row >= table.RowCount())
            return false;
        SetCells(table, row, after);
        return true;
    case RowEditKind::Add:
        if (row != table.RowCount())
            return false;
        Insert(table, row, after);
        return true;
    case RowEditKind::Delete:
        if (row < 0 || row >= table.RowCount())
            return false;
        table.DeleteRow(row);
        Renumber(table);
        return true;
    }
    return false;
}

void RowHistory::SetOrder(EditOrder* order)
{
    order_ = order;
    if (order_)
        order_->SetRedoDropper(list_, [this] { redo_.clear(); });
}

void RowHistory::Made(RowEdit edit)
{
    undo_.push_back(std::move(edit));
    redo_.clear();
    if (order_)
        order_->Made(list_);
}

int PickAfter(const RowEdit& edit, bool undone, int pick, bool& shownAgain)
{
    shownAgain = false;
    if (pick < 0)
        return pick;
    if (edit.kind == RowEditKind::Apply) {
        shownAgain = pick == edit.row;
        return pick;
    }
    // Undoing an Add or making a Delete again takes row `row` away; the others put one there.
    const bool rowGoes = (edit.kind == RowEditKind::Add) == undone;
    if (!rowGoes)
        return pick >= edit.row ? pick + 1 : pick;
    if (pick == edit.row)
        return -1;
    return pick > edit.row ? pick - 1 : pick;
}

std::optional<RowEdit> RowHistory::Undo()
{
    if (undo_.empty() || !undo_.back().Undo(table_))
        return std::nullopt;
    RowEdit played = undo_.back();
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    if (order_)
        order_->Undone(list_);
    return played;
}

std::optional<RowEdit> RowHistory::Redo()
{
    if (redo_.empty() || !redo_.back().Redo(table_))
        return std::nullopt;
    RowEdit played = redo_.back();
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    if (order_)
        order_->Redone(list_);
    return played;
}

void RowHistory::Clear()
{
    undo_.clear();
    redo_.clear();
    if (order_)
        order_->Forget(list_);
}

} // namespace velmora
