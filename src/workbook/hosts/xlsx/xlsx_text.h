// Text rules of the .xlsx format: cell references, the _xHHHH_ string escapes, numbers as
// stored and as typed, number formats that show dates, and the two date systems.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::xlsx {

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
};
// First row and column before the last ones, whichever way the corners were given.
void Normalize(CellRect& rect);
// Widens the rectangle to hold the cell.
void Include(CellRect& rect, std::uint32_t row, std::uint32_t column);
// "A1:C5", or "B3" for a single cell.
std::string RectRefText(const CellRect& rect);
// Decimal digits only, at most nine of them.
bool ParseUint(std::string_view text, std::uint32_t& value);
// "A1:C5", "B3" (a one-cell rectangle). Used for the ref attributes of a sheet.
std::optional<CellRect> ParseRectRef(std::string_view text);

// Stored string text (UTF-8) with its _xHHHH_ escapes decoded.
std::u16string DecodeStringText(std::string_view utf8);
void AppendDecodedStringText(std::string_view utf8, std::u16string& out);
// The same into out, which has room for utf8.size() units: the number of units, or npos for
// text this does not take (a possible escape, a four-byte or damaged sequence), which
// AppendDecodedStringText then decodes.
std::size_t DecodeUnescapedText(std::string_view utf8, char16_t* out);
// UTF-8 for a stored string: control characters, CR, lone surrogates and the non-characters
// U+FFFE/U+FFFF as _xHHHH_, and a literal "_xHHHH_" protected by _x005F_.
std::string EncodeStringText(std::u16string_view text);

// A text that reads as a number when typed: optional sign, digits with an optional fraction
// (or a fraction alone), an optional exponent; nothing else, no spaces. "007" is 7.
std::optional<double> ParseTypedNumber(std::u16string_view text);
// A number as stored in <v> (xsd:double, surrounding white space allowed).
std::optional<double> ParseStoredNumber(std::string_view text);
// The shortest text that reads back as the same double.
std::string FormatStoredNumber(double value);

// Built-in number format ids that show a date or a time (the CJK ones included).
bool IsBuiltInDateFormat(std::uint32_t id);
// A custom format code with a date or time token outside quotes, escapes and brackets
// ([h], [mm], [ss] count as time).
bool IsDateFormatCode(std::string_view code);

// A stored serial under a date format as an automation date (days since 1899-12-30),
// or nothing when it is no date the calendar can show (negative, past 9999-12-31).
std::optional<double> SerialToAutomationDate(double serial, bool date1904);
// "2024-01-05", "2024-01-05T13:45:00[.fff][Z]" as an automation date.
std::optional<double> ParseIsoDateTime(std::string_view text);

} // namespace velmora::xlsx
