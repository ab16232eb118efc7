// Text rules of the .xlsx format: the _xHHHH_ string escapes, numbers as stored, number
// formats that show dates, and the two date systems. Cell references and typed numbers are
// every engine's (workbook/cell_text.h).
#pragma once

#include "workbook/cell_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::xlsx {

// The cell text every engine shares, by the names this engine's code has always used.
using cells::CellRect;
using cells::CellRefText;
using cells::ColumnLetters;
using cells::Include;
using cells::IsAsciiDigit;
using cells::IsAsciiLetter;
using cells::kMaxColumn;
using cells::kMaxRow;
using cells::Normalize;
using cells::ParseCellRef;
using cells::ParseCellRefPrefix;
using cells::ParseIsoDateTime;
using cells::ParseRectRef;
using cells::ParseTypedNumber;
using cells::RectRefText;

// Decimal digits only, at most nine of them.
bool ParseUint(std::string_view text, std::uint32_t& value);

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

} // namespace velmora::xlsx
