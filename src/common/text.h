// Text rules shared by every reader and writer: cell text is UTF-16, numbers follow the
// runtime's wide-string-to-int rule, and texts compare whole, code unit by code unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Longest cell text: all a cell can hold. Cells keep their whole text from the workbook
// through the tables and fields back to the workbook; only the binary files cut it.
inline constexpr std::size_t kCellTextMax = 32767;

// Skip ASCII white space, optional sign, ASCII digits up to the first other unit; no digits
// gives 0. Values outside int32 saturate, as the platform conversion does.
std::int32_t TextToInt(std::u16string_view text);
// Whether the number TextToInt takes from text lies within int32, so that it is not saturated.
bool LeadingNumberFitsInt32(std::u16string_view text);

// "%d".
std::u16string IntToText(std::int64_t value);

// The two digits of n below 100 at [2n, 2n + 1], for writing numbers two digits at a time.
inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324"
                                      "25262728293031323334353637383940414243444546474849"
                                      "50515253545556575859606162636465666768697071727374"
                                      "75767778798081828384858687888990919293949596979899";

// The first maxUnits code units of text.
std::u16string CutText(std::u16string_view text, std::size_t maxUnits = kCellTextMax);

inline bool TextEquals(std::u16string_view a, std::u16string_view b)
{
    return a == b;
}

// Equal but for letter case, code point by code point by the C library's Unicode case mapping
// (ASCII only where the C.UTF-8 locale is missing): how sheet and file names are matched.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoringCase(std::string_view utf8A, std::string_view utf8B);

// Lone surrogates become U+FFFD in UTF-8; invalid UTF-8 bytes become U+FFFD in UTF-16.
std::string ToUtf8(std::u16string_view text);
// One code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
std::u16string FromUtf8(std::string_view text);
void AppendFromUtf8(std::string_view text, std::u16string& out);

// TSV escaping of the command line: TAB, LF, CR and backslash as \t \n \r \\, a lone
// surrogate as \uXXXX (lower-case hex); the result is UTF-8.
std::string EscapeForTsv(std::u16string_view text);

} // namespace velmora
