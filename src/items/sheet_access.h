// Small reads the item operations share, each one call of WorkbookLink.
#pragma once

#include "common/messages.h"
#include "workbook/workbook_link.h"

#include <cstdint>
#include <string>

namespace velmora::sheet {

// The image table's worksheet.
inline constexpr std::int32_t kImageSheet = 2;

struct UsedRange
{
    std::uint32_t lastColumn = 0;
    std::uint32_t lastRow = 0;
    // Where the sheet really ends, when that lies past the rows or columns read.
    std::uint32_t uncutLastColumn = 0;
    std::uint32_t uncutLastRow = 0;
    bool Cut() const { return uncutLastColumn > lastColumn || uncutLastRow > lastRow; }
};

// An unreadable used range counts as empty.
inline UsedRange ReadUsedRange(WorkbookLink& link)
{
    std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    if (!link.GetUsedRange(firstColumn, firstRow, lastColumn, lastRow))
        return {};
    return {lastColumn, lastRow, link.UncutLastColumn(), link.UncutLastRow()};
}

// What of the sheet the tables do not show, as a sentence; empty when they show it all.
MessageText UnshownPart(const UsedRange& range);

// A cell that cannot be read is the empty text. Read into a text kept across a loop, a
// read makes no string of its own.
inline void ReadCellText(WorkbookLink& link, std::uint32_t column, std::uint32_t row,
                         std::u16string& text)
{
    if (!link.ReadCell(column, row, text))
        text.clear();
}

inline std::u16string ReadCellText(WorkbookLink& link, std::uint32_t column, std::uint32_t row)
{
    std::u16string text;
    ReadCellText(link, column, row, text);
    return text;
}

} // namespace velmora::sheet
