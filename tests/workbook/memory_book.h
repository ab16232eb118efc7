// A workbook engine in memory, for the object model's own tests: sheets of cells (texts,
// numbers, booleans), a used range from the cells, and a save into a store that a later open
// of the same path reads. Each book has a file of its own on disk, which only tells whether
// another program changed it.
#pragma once

#include "workbook/hosts/book.h"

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

struct MemorySheet
{
    explicit MemorySheet(std::u16string sheetName,
                         hosts::SheetKind sheetKind = hosts::SheetKind::Worksheet)
        : name(std::move(sheetName)), kind(sheetKind)
    {}
    std::u16string name;
    hosts::SheetKind kind = hosts::SheetKind::Worksheet;
    std::map<std::pair<std::uint32_t, std::uint32_t>, MemoryCell> cells; // (row, column)
};

// The saved books by path, and the opener the object model opens them with.
class MemoryStore
{
public:
    // path's file is written (with bytes of its own) and the sheets kept as its book.
    void Add(const std::filesystem::path& path, std::vector<MemorySheet> sheets);
    hosts::BookOpener Opener();

private:
    friend class MemoryBook;
    std::map<std::filesystem::path, std::vector<MemorySheet>> books_;
    int saves_ = 0;
};

} // namespace velmora::test
