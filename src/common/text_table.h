// A list of text rows under column captions, with each row's selection state: the plain data
// behind every report list of the form (item tables, image table, character list).
// Operations mirror what a report list offers, so the logic keeps its list semantics.
#pragma once

#include "common/text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TextTable
{
public:
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const std::vector<std::u16string>& Columns() const { return columns_; }

    // Position past the end appends; existing rows get an empty cell there.
    void InsertColumn(int position, std::u16string caption);
    void DeleteColumn(int position);
    void DeleteAllColumns();

    // A new unselected row with its first cell; position past the end (or negative) appends.
    // Returns the row's index.
    int InsertRow(int position, std::u16string firstCell = {});
    bool DeleteRow(int row);
    void DeleteAllRows();

    // Outside the table: nothing changes / the empty text.
    bool SetCell(int row, int column, std::u16string text);
    // The cell's own text, for a caller that writes it in place at once (counted as a change);
    // null outside the table. Inline: the import reads every cell into one.
    std::u16string* CellForWrite(int row, int column)
    {
        if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
            return nullptr;
        ++revision_;
        return &rows_[row].cells[column];
    }
    std::u16string Cell(int row, int column, std::size_t maxUnits = kCellTextMax) const;
    // The same text without a copy, valid until the table changes.
    std::u16string_view CellView(int row, int column, std::size_t maxUnits = kCellTextMax) const;
    const std::vector<std::u16string>& RowCells(int row) const { return rows_.at(row).cells; }

    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    void SelectOnly(const std::vector<int>& rows);
    // First selected row, or -1.
    int FirstSelectedRow() const;

    // Bumped on every change, so views know when to refresh.
    unsigned long long Revision() const { return revision_; }

private:
    struct Row
    {
        std::vector<std::u16string> cells;
        bool selected = false;
    };
    std::vector<std::u16string> columns_;
    std::vector<Row> rows_;
    unsigned long long revision_ = 0;
};

} // namespace velmora
