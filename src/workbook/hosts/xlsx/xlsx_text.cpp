/*
 * Turns stored .xlsx text into UTF-16 strings, doubles and dates, and strings and doubles back
 * into stored text, keeping nothing between calls. For strings, DecodeUnescapedText is a fast path
 * that gives up with npos, after which AppendDecodedStringText does the work, finding escapes with
 * EscapeAt. EncodeStringText asks the same EscapeAt which literal texts need protection, so the
 * two directions agree on what an escape is. For dates, the two format tests tell whether a number
 * shows as a date, and SerialToAutomationDate shifts its serial for the workbook's date system.
 */
#include "workbook/hosts/xlsx/xlsx_text.h"

#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace velmora::xlsx {

namespace {

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// "_xHHHH_" starting at text[i]: the code unit it stands for, or -1.
template <typename Text> int EscapeAt(const Text& text, std::size_t i)
{
    // An escape is seven units long; testing the length first keeps the reads up to text[i + 6] in
    // bounds.
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return -1;
    // Four hex digits give 0 to 0xFFFF, so -1 cannot be mistaken for a unit and an escaped 0 still
    // counts: "_x000D_" gives 13.
    int value = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        int h = HexValue(static_cast<char16_t>(static_cast<unsigned char>(text[i + k])));
        if (h < 0)
            return -1;
        value = value * 16 + h;
    }
    return value;
}

// A surrogate is judged by its neighbour, a high one by the next unit and a low one by the
// previous, so both halves of a pair stay and a lone half is escaped.
bool NeedsEscape(std::u16string_view text, std::size_t i)
{
    char16_t c = text[i];
    // Carriage return is escaped although tab and line feed are not, because an XML parser reads a
    // raw one back as a line feed.
    if (c < 0x20)
        return c != u'\t' && c != u'\n';
    if (c == 0xFFFE || c == 0xFFFF)
        return true;
    if (c >= 0xD800 && c <= 0xDBFF)
        return !(i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
    if (c >= 0xDC00 && c <= 0xDFFF)
        return !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
    return false;
}

void AppendEscape(std::string& out, char16_t unit)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(unit >> shift) & 0xF];
    out += '_';
}

// Automation date of 10000-01-01: the first day no date format shows.
constexpr double kDateLimit = 2958466.0;

} // namespace

// Nine digits reach at most 999,999,999, which fits 32 bits without an overflow test; leading
// zeros count towards the nine. On failure value is left as it was.
bool ParseUint(std::string_view text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (!IsAsciiDigit(c))
            return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    value = v;
    return true;
}

void AppendDecodedStringText(std::string_view utf8, std::u16string& out)
{
    if (utf8.find("_x") == std::string_view::npos) {
        AppendFromUtf8(utf8, out);
        return;
    }
    std::u16string text = FromUtf8(utf8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        int unit = EscapeAt(text, i);
        if (unit >= 0) {
            out += static_cast<char16_t>(unit);
            // With the loop's own step this passes all seven units, so the decoded unit is not
            // scanned again: "_x005F_x000D_" gives "_" and then the plain text "x000D_".
            i += 6;
        } else {
            out += text[i];
        }
    }
}

// Each sequence taken writes one unit for one to three bytes, which is why utf8.size() units are
// room enough. When npos is returned, out may already hold a partial result that must be ignored.
std::size_t DecodeUnescapedText(std::string_view utf8, char16_t* out)
{
    // The usual cell text, ASCII and the two- and three-byte sequences, without a string's
    // growth checks at every unit.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    char16_t* o = out;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            // Any "_x" ends the fast path, even one that proves to be no escape; the full decoder
            // settles that.
            if (c == '_' && end - p > 1 && p[1] == 'x')
                return std::string_view::npos;
            *o++ = static_cast<char16_t>(c);
            ++p;
        } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 &&
                   (p[2] & 0xC0) == 0x80) {
            const unsigned unit = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // Below 0x800 the three bytes are an overlong form, and 0xD800 to 0xDFFF are
            // surrogates, which UTF-8 does not allow. The two-byte branch bars overlong forms by
            // starting at 0xC2.
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                return std::string_view::npos;
            *o++ = static_cast<char16_t>(unit);
            p += 3;
        } else {
            return std::string_view::npos;
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::u16string DecodeStringText(std::string_view utf8)
{
    std::u16string out;
    AppendDecodedStringText(utf8, out);
    return out;
}

// Copies the runs between escaped units, with start at the first unit not yet written. Only lone
// surrogates are escaped, so a run never cuts a pair in two.
std::string EncodeStringText(std::u16string_view text)
{
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool escape = NeedsEscape(text, i);
        // A text that merely looks like an escape would be decoded on reading, so its first
        // underscore is escaped: "_x000D_" is stored as "_x005F_x000D_".
        bool literal = !escape && EscapeAt(text, i) >= 0;
        if (!escape && !literal)
            continue;
        out += ToUtf8(text.substr(start, i - start));
        AppendEscape(out, escape ? text[i] : u'_');
        // A literal keeps its "xHHHH_" as plain text after the protected underscore.
        start = i + 1;
    }
    // The usual text, with nothing to escape, converted once.
    if (start == 0)
        return ToUtf8(text);
    out += ToUtf8(text.substr(start));
    return out;
}

std::optional<double> ParseStoredNumber(std::string_view text)
{
    // The usual value, digits and nothing else, in one pass.
    if (!text.empty() && text.size() <= 15) {
        std::uint64_t whole = 0;
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            // A character below '0' wraps to a large unsigned number, so one comparison rejects
            // both sides of the digit range.
            const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned('0');
            if (digit > 9)
                break;
            whole = whole * 10 + digit;
        }
        if (i == text.size())
            return static_cast<double>(whole);
    }
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // std::from_chars takes a leading minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // Whole numbers of up to 15 digits, the usual values, are exact without the general parse.
    if (std::size_t digits = text.size() - (text.front() == '-'); digits > 0 && digits <= 15) {
        std::uint64_t whole = 0;
        bool plain = true;
        for (char c : text.substr(text.size() - digits)) {
            plain = plain && c >= '0' && c <= '9';
            // For a character that is no digit this sum is meaningless, but plain is then false
            // and it is dropped. Fifteen digits stay below 2^53, so the conversion to double is
            // exact.
            whole = whole * 10 + static_cast<unsigned char>(c - '0');
        }
        if (plain)
            return text.front() == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12abc" is refused; from_chars also accepts "inf" and
    // "nan", which the last test turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatStoredNumber(double value)
{
    // Negative zero compares equal to 0 and is stored as "0" too, where to_chars would write "-0".
    if (value == 0)
        return "0";
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool IsBuiltInDateFormat(std::uint32_t id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// Answers true at the first date or time letter that would be shown, so "General" and "0.00" give
// false and "yyyy" gives true at once.
bool IsDateFormatCode(std::string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos)
                return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The next character is a literal, a width or a fill, not a token: the "m" in "0_m"
            // does not make a date.
            ++i;
        } else if (c == '[') {
            std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            std::string_view inside = code.substr(i + 1, close - i - 1);
            // Only a bracket made wholly of h, m and s is elapsed time. "[Red]0.00" is skipped
            // here, or the "d" of the colour would pass for a day.
            bool elapsed =
                !inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos;
            if (elapsed)
                return true;
            i = close;
        } else {
            char lower = static_cast<char>(c | 0x20);
            if (IsAsciiLetter(c) &&
                (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 's'))
                return true;
        }
    }
    return false;
}

std::optional<double> SerialToAutomationDate(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0)
        return std::nullopt;
    double date = serial;
    // 1462 is the automation date of 1904-01-01, which is serial 0 in that system.
    if (date1904)
        date = serial + 1462;
    else if (serial >= 1 && serial < 60)
        date = serial + 1; // the 1900 system counts a 29 February 1900 that never was
    // Tested after the shift, so the limit holds for both systems. In the 1900 one, serial 59
    // becomes 60 (28 February 1900) and serial 61 stays 61 (1 March); serial 60, the day that
    // never was, also stays 60 and shows as 28 February. Serials below 1 are times of day and pass
    // unchanged.
    if (date >= kDateLimit)
        return std::nullopt;
    return date;
}

} // namespace velmora::xlsx
