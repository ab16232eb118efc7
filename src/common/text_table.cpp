/*
 * Keeps rows of text cells under a list of column captions. The methods keep one cell per column
 * in each row: column changes go through all rows and a new row is sized to the current columns,
 * so a column index checked against the captions is valid in any row. Changes raise revision_,
 * even when the new value equals the old, while calls refused for a bad index leave it alone.
 */
#include "common/text_table.h"

#include <algorithm>

namespace velmora {

void TextTable::InsertColumn(int position, std::u16string caption)
{
    // A position below 0 inserts at the front and one past the end appends. It is fixed before the
    // captions grow, so captions and cells shift at the same place.
    auto at = static_cast<std::size_t>(std::clamp(position, 0, ColumnCount()));
    columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at), std::move(caption));
    for (auto& row : rows_)
        row.cells.insert(row.cells.begin() + static_cast<std::ptrdiff_t>(at), std::u16string());
    ++revision_;
}

void TextTable::DeleteColumn(int position)
{
    if (position < 0 || position >= ColumnCount())
        return;
    columns_.erase(columns_.begin() + position);
    for (auto& row : rows_)
        row.cells.erase(row.cells.begin() + position);
    ++revision_;
}

void TextTable::DeleteAllColumns()
{
    // The rows stay, without cells; columns inserted later give them empty ones again.
    columns_.clear();
    for (auto& row : rows_)
        row.cells.clear();
    ++revision_;
}

int TextTable::InsertRow(int position, std::u16string firstCell)
{
    // A negative position appends here, where InsertColumn would put it first; the return value
    // tells where the row went.
    if (position < 0 || position > RowCount())
        position = RowCount();
    Row row;
    row.cells.resize(columns_.size());
    // Without columns there is no cell to hold firstCell, and it is dropped.
    if (!row.cells.empty())
        row.cells[0] = std::move(firstCell);
    rows_.insert(rows_.begin() + position, std::move(row));
    ++revision_;
    return position;
}

bool TextTable::DeleteRow(int row)
{
    if (row < 0 || row >= RowCount())
        return false;
    rows_.erase(rows_.begin() + row);
    ++revision_;
    return true;
}

void TextTable::DeleteAllRows()
{
    rows_.clear();
    ++revision_;
}

bool TextTable::SetCell(int row, int column, std::u16string text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return false;
    rows_[row].cells[column] = std::move(text);
    ++revision_;
    return true;
}

std::u16string TextTable::Cell(int row, int column, std::size_t maxUnits) const
{
    return std::u16string(CellView(row, column, maxUnits));
}

std::u16string_view TextTable::CellView(int row, int column, std::size_t maxUnits) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return {};
    // The view points into the stored cell, so it must not be used after that cell or the table's
    // rows change; Cell returns a copy instead.
    return std::u16string_view(rows_[row].cells[column]).substr(0, maxUnits);
}

bool TextTable::IsSelected(int row) const
{
    return row >= 0 && row < RowCount() && rows_[row].selected;
}

void TextTable::SetSelected(int row, bool selected)
{
    if (row < 0 || row >= RowCount())
        return;
    rows_[row].selected = selected;
    ++revision_;
}

void TextTable::SelectOnly(const std::vector<int>& rows)
{
    for (auto& row : rows_)
        row.selected = false;
    // Rows out of range are skipped, and an empty list just clears the selection.
    for (int r : rows)
        if (r >= 0 && r < RowCount())
            rows_[r].selected = true;
    ++revision_;
}

int TextTable::FirstSelectedRow() const
{
    for (int i = 0; i < RowCount(); ++i)
        if (rows_[i].selected)
            return i;
    return -1;
}

} // namespace velmora
