// The rows between sheetData's tags, cell by cell, without a tree. Only plain markup is taken:
// anything this scanner could read otherwise than the parser (comments, CDATA, processing
// instructions, references it does not know, markup inside a value, a damaged part) fails the
// run, and the part is left to the tree, which also gives the reason of a failure.
#pragma once

#include "workbook/hosts/xlsx/xlsx_cell_slots.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::xlsx {

// The rows of a worksheet part's bytes from begin to end (within sheetData), each with its
// cells: indexed into rows, cellCount counting them. A piece after the first (numberedFirst)
// must begin with a numbered row, as it cannot count on the rows before it. False when more
// than maxCells cells are counted, or for anything the scan leaves to the tree.
bool ScanRows(const char* base, std::size_t begin, std::size_t end, const SheetNames& names,
              std::vector<RowSlot>& rows, std::size_t& cellCount, std::size_t maxCells,
              bool numberedFirst);

// The same rows only measured: nothing indexed.
struct RowsMeasured
{
    std::size_t cells = 0;
    bool empty = true; // no cell holds a value
    CellRect extent;   // of the cells that hold a value
    std::uint32_t firstRow = 0;
    std::uint32_t lastRow = 0;
};
bool MeasureRows(const char* base, std::size_t begin, std::size_t end, const SheetNames& names,
                 std::size_t maxCells, bool numberedFirst, RowsMeasured& measured);

// Whether the row start tag whose '<' lies at base[at] gives the row's number (and which).
bool NumberedRowAt(const char* base, std::size_t at, std::size_t end, const SheetNames& names,
                   std::uint32_t* number = nullptr);
// Where the last such tag after from begins, whole before end, and its number; npos for none.
std::size_t LastNumberedRow(const char* base, std::size_t from, std::size_t end,
                            const SheetNames& names, std::uint32_t& number);

} // namespace velmora::xlsx
