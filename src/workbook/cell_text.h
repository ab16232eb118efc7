// Cells as text, in the one place every workbook engine, the link and the engines' choice
// read and write them: cell references ("B3", "$B$3"), rectangles and the Range argument's
// shapes ("C5:A1", "2:4", "A:B"), the absolute addresses a range gives back, the link's own
// "B3:B3", and what a typed text becomes (numbers, ISO dates).
#pragma once

#include "common/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::cells {

inline constexpr std::uint32_t kMaxRow = 1048576;
inline constexpr std::uint32_t kMaxColumn = 16384;

inline bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "B3", "$B$3" (letters in either case). False for anything else or beyond the sheet's limits.
bool ParseCellRef(std::string_view text, std::uint32_t& row, std::uint32_t& column);
// The length of the cell reference text starts with (row and column set), or 0 when it starts
// with none.
std::size_t ParseCellRefPrefix(std::u16string_view text, std::uint32_t& row, std::uint32_t& column);
// "AB" for 28; empty for 0.
std::string ColumnLetters(std::uint32_t column);
// "B3".
std::string CellRefText(std::uint32_t row, std::uint32_t column);

// A rectangle of cells, 1-based and inclusive.
struct CellRect
{
    std::uint32_t firstRow = 0;
    std::uint32_t firstColumn = 0;
    std::uint32_t lastRow = 0;
    std::uint32_t lastColumn = 0;

    std::uint32_t Rows() const { return lastRow - firstRow + 1; }
    std::uint32_t Columns() const { return lastColumn - firstColumn + 1; }
    std::uint64_t Cells() const { return std::uint64_t(Rows()) * Columns(); }
    bool Holds(std::uint32_t row, std::uint32_t column) const
    {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool Holds(const CellRect& other) const
    {
        return Holds(other.firstRow, other.firstColumn) && Holds(other.lastRow, other.lastColumn);
    }
};
// First row and column before the last ones, whichever way the corners were given.
void Normalize(CellRect& rect);
// Widens the rectangle to hold the cell.
void Include(CellRect& rect, std::uint32_t row, std::uint32_t column);
// "A1:C5", or "B3" for a single cell.
std::string RectRefText(const CellRect& rect);
// "A1:C5", "B3" (a one-cell rectangle); corners in either order.
std::optional<CellRect> ParseRectRef(std::string_view text);

// What a Range argument names: cells, whole rows ("2:4") or whole columns ("A:B").
struct RangeRef
{
    enum class Shape : std::uint8_t { Cells, Rows, Columns };
    Shape shape = Shape::Cells;
    CellRect rect; // normalised; whole rows and columns reach the sheet's edges
};
// "B3", "$A$1:$C$5", "C5:A1", "1:1", "$4:2", "A:B"; nothing for anything else (a sheet's
// name, a list, a cell past the sheet's end).
std::optional<RangeRef> ParseRangeText(std::u16string_view text);
// The link's own shape, one cell named twice ("B3:B3") in capitals without "$", read and
// compared with its twin in one pass. Anything else, a cell past the sheet's end too, is left
// to the general parse.
[[gnu::always_inline]] inline bool ParseSameCellTwice(std::u16string_view text, CellRect& r)
{
    const std::size_t half = text.size() / 2;
    if (text.size() % 2 == 0 || half < 2 || text[half] != u':')
        return false;
    const char16_t* const cell = text.data();
    const char16_t* const twin = cell + half + 1;
    std::uint32_t column = 0, row = 0;
    std::size_t i = 0;
    for (; i < half; ++i) {
        const std::uint32_t letter = static_cast<char16_t>(cell[i] - u'A');
        if (letter >= 26)
            break;
        if (cell[i] != twin[i])
            return false;
        column = column * 26 + letter + 1;
    }
    const std::size_t letters = i;
    for (; i < half; ++i) {
        const std::uint32_t digit = static_cast<char16_t>(cell[i] - u'0');
        if (digit >= 10 || cell[i] != twin[i])
            return false;
        row = row * 10 + digit;
    }
    const std::size_t digits = half - letters;
    if (letters == 0 || letters > 3 || digits == 0 || digits > 7 || row == 0 || row > kMaxRow ||
        column > kMaxColumn)
        return false;
    r = CellRect{row, column, row, column};
    return true;
}

// ParseRangeText, with the link's "B3:B3" read inline: every cell read and write names one.
inline std::optional<RangeRef> ParseRange(std::u16string_view text)
{
    RangeRef ref;
    if (ParseSameCellTwice(text, ref.rect))
        return ref;
    return ParseRangeText(text);
}
// The range's absolute address: "$B$3", "$A$1:$C$5", "$2:$4", "$A:$B".
std::u16string RangeAddress(const RangeRef& range);

// The link's side. Units of a cell address: bijective base-26 letters (none for column 0),
// decimal digits.
inline std::size_t CellAddressLength(std::uint32_t column, std::uint32_t row)
{
    std::size_t letters = column != 0;
    for (std::uint32_t c = column; c > 26; c = (c - 1) / 26)
        ++letters;
    std::size_t digits = 1;
    for (; row >= 10000; row /= 10000)
        digits += 4;
    return letters + digits + (row >= 10) + (row >= 100) + (row >= 1000);
}
// Longest address: 7 letters and 10 digits.
inline constexpr std::size_t kCellAddressMax = 17;

// The address of CellAddressLength units into out and into copy: "B3", or "3" for column 0.
// From the last digit backwards, two at a time; every unit is stored, never moved, so that a
// callee's first read of the text finds it whole. Inline: every cell read and write writes one.
template <typename Char>
[[gnu::always_inline]] inline void WriteCellAddress(std::uint32_t column, std::uint32_t row,
                                                    std::size_t length, Char* out, Char* copy)
{
    Char* end = out + length;
    Char* copyEnd = copy + length;
    for (; row >= 100; row /= 100) {
        const std::uint32_t pair = row % 100 * 2;
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[pair + 1]);
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[pair]);
    }
    if (row >= 10) {
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[2 * row + 1]);
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[2 * row]);
    } else {
        *--end = *--copyEnd = static_cast<Char>('0' + row);
    }
    if (column <= 26) {
        if (column != 0)
            *--end = *--copyEnd = static_cast<Char>('A' + column - 1);
        return;
    }
    for (std::uint32_t c = column; c > 0; c = (c - 1) / 26)
        *--end = *--copyEnd = static_cast<Char>('A' + (c - 1) % 26);
}
// "B3" for column 2, row 3; "5" for column 0.
std::string CellAddress(std::uint32_t column, std::uint32_t row);
// A used range's address as a host gives it, "$A$1:$T$120", into the four values, written as
// the parse reaches them; rows are their leading digits, fields longer than 16 refused.
bool ParseUsedRangeAddress(std::string_view text, std::uint32_t& firstColumn,
                           std::uint32_t& firstRow, std::uint32_t& lastColumn,
                           std::uint32_t& lastRow);

// A text that reads as a number when typed: optional sign, digits with an optional fraction
// (or a fraction alone), an optional exponent; nothing else, no spaces. "007" is 7.
std::optional<double> ParseTypedNumber(std::u16string_view text);
// "2024-01-05", "2024-01-05T13:45:00[.fff][Z]" as an automation date (days since 1899-12-30).
std::optional<double> ParseIsoDateTime(std::string_view text);

} // namespace velmora::cells
