// A workbook engine in memory, the reference model of the book interface: sheets of cells
// (texts, numbers, booleans), formulas that calculate nothing, comments and row formats that
// move with their rows, defined names, row deletes and inserts whose references follow the
// cells as a spreadsheet's do, undo steps, a used range from the cells, and a save into a
// store that a later open of the same path reads. Each book has a file of its own on disk,
// which only tells whether another program changed it.
#pragma once

#include "workbook/hosts/book.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::test {

using MemoryCell = std::variant<double, bool, std::u16string>;
using MemoryAt = std::pair<std::uint32_t, std::uint32_t>; // (row, column)

struct MemorySheet
{
    explicit MemorySheet(std::u16string sheetName,
                         hosts::SheetKind sheetKind = hosts::SheetKind::Worksheet)
        : name(std::move(sheetName)), kind(sheetKind)
    {}
    std::u16string name;
    hosts::SheetKind kind = hosts::SheetKind::Worksheet;
    std::map<MemoryAt, MemoryCell> cells;
    // "=G2+H2"; the cell's value, when it has one, stays in cells (nothing is calculated).
    std::map<MemoryAt, std::u16string> formulas;
    std::map<MemoryAt, std::u16string> comments;
    // What a row's properties and style stand for; an inserted row takes the one above.
    std::map<std::uint32_t, std::u16string> rowFormats;

    bool operator==(const MemorySheet&) const = default;
    // "A1", "B2" … as the tests write them; the formula when text starts with "=".
    void Put(const char* ref, MemoryCell value);
};

struct MemoryWorkbook
{
    std::vector<MemorySheet> sheets;
    // Defined names and their formulas ("=Items!$A$2:$A$41").
    std::map<std::u16string, std::u16string> names;

    bool operator==(const MemoryWorkbook&) const = default;
};

// A reference's text after rows of sheet `operated` were deleted or inserted, as the
// spreadsheet's own row operation leaves it, for a formula on sheet `on` (none: a defined
// name, whose references without a sheet stay).
std::u16string ShiftedFormula(std::u16string_view formula, const std::vector<MemorySheet>& sheets,
                              std::optional<std::size_t> on, std::size_t operated, bool insert,
                              std::uint32_t row, std::uint32_t count);

// The saved books by path, and the opener the object model opens them with.
class MemoryStore
{
public:
    // path's file is written (with bytes of its own) and the sheets kept as its book.
    void Add(const std::filesystem::path& path, std::vector<MemorySheet> sheets);
    void Add(const std::filesystem::path& path, MemoryWorkbook book);
    hosts::BookOpener Opener();
    // The workbook as the book open on path holds it now (null when none is).
    const MemoryWorkbook* Live(const std::filesystem::path& path) const;
    // As last saved (or added).
    const MemoryWorkbook& Saved(const std::filesystem::path& path) const;

private:
    friend class MemoryBook;
    std::map<std::filesystem::path, MemoryWorkbook> books_;
    std::map<std::filesystem::path, const MemoryWorkbook*> live_;
    int saves_ = 0;
};

} // namespace velmora::test
