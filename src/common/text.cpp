/*
 * Converts text between UTF-8 and UTF-16, compares it without regard to case and reads numbers
 * from it. UTF-16 input is decoded by WalkUtf16, which joins surrogate pairs and hands lone halves
 * to a second callback, so ToUtf8, EscapeForTsv and CodePoints each choose what becomes of those.
 * TextToInt and LeadingNumberFitsInt32 both rest on LeadingNumber, so they agree on which number
 * the text holds.
 */
#include "common/text.h"

#include <clocale>
#include <limits>
#include <locale.h>
#include <vector>
#include <wctype.h>

namespace velmora {

namespace {

bool IsAsciiSpace(char16_t c)
{
    // The range from TAB to CR also takes in LF, vertical tab and form feed.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

template <typename OnUnit, typename OnLone>
void WalkUtf16(std::u16string_view text, OnUnit onCodePoint, OnLone onLone)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            onCodePoint(0x10000 + ((char32_t(c) - 0xD800) << 10) +
                        (char32_t(text[i + 1]) - 0xDC00));
            // The low half is used up; visited again, it would be reported as lone.
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            onLone(c);
        } else {
            onCodePoint(c);
        }
    }
}

// Lone surrogates stay in as their own values, so they still count in a comparison.
std::vector<char32_t> CodePoints(std::u16string_view text)
{
    std::vector<char32_t> points;
    points.reserve(text.size());
    WalkUtf16(
        text, [&](char32_t cp) { points.push_back(cp); }, [&](char16_t c) { points.push_back(c); });
    return points;
}

char32_t LowerCase(char32_t cp)
{
    // Made once, never freed: the process's own locale stays as it is.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (unicode)
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), unicode));
    return cp >= U'A' && cp <= U'Z' ? cp + (U'a' - U'A') : cp;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp)
{
    // The first byte tells the length and each later one carries six bits: U+20AC becomes E2 82
    // AC. The value is not checked here, so callers keep it within U+10FFFF.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a == b)
        return true;
    const auto x = CodePoints(a);
    const auto y = CodePoints(b);
    // Case is mapped one code point to one, so texts of different length cannot match: a sharp s
    // does not equal "ss".
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i] && LowerCase(x[i]) != LowerCase(y[i]))
            return false;
    return true;
}

bool EqualsIgnoringCase(std::string_view utf8A, std::string_view utf8B)
{
    return utf8A == utf8B || EqualsIgnoringCase(FromUtf8(utf8A), FromUtf8(utf8B));
}

namespace {

// The leading number of text, its magnitude capped just past the int32 range.
std::int64_t LeadingNumber(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsAsciiSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Once past the limit the value stops growing and further digits are only skipped, so it
        // cannot overflow 64 bits: 99999999999 stops at 9999999999. The limit is 2147483648, one
        // above the int32 maximum, and values up to it stay exact, as -2147483648 needs.
        if (value <= kLimit)
            value = value * 10 + (text[i] - u'0');
    }
    return negative ? -value : value;
}

} // namespace

std::int32_t TextToInt(std::u16string_view text)
{
    const std::int64_t value = LeadingNumber(text);
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool LeadingNumberFitsInt32(std::u16string_view text)
{
    // "2147483648" does not fit while "-2147483648" does; text without digits reads as 0 and fits.
    const std::int64_t value = LeadingNumber(text);
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

std::u16string IntToText(std::int64_t value)
{
    std::string narrow = std::to_string(value);
    // Digits and the minus sign are ASCII, so each char widens to the same UTF-16 unit.
    return std::u16string(narrow.begin(), narrow.end());
}

std::u16string CutText(std::u16string_view text, std::size_t maxUnits)
{
    return std::u16string(text.substr(0, maxUnits));
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    WalkUtf16(
        text, [&](char32_t cp) { AppendUtf8(out, cp); },
        [&](char16_t) { AppendUtf8(out, 0xFFFD); });
    return out;
}

std::u16string FromUtf8(std::string_view text)
{
    std::u16string out;
    AppendFromUtf8(text, out);
    return out;
}

void AppendFromUtf8(std::string_view text, std::u16string& out)
{
    // Enough for the whole text: no byte yields more than one unit, and a four-byte sequence
    // yields two.
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        unsigned char b = byte(i);
        // What a malformed sequence leaves in place: one U+FFFD and a step of one byte, so
        // decoding resumes at the very next byte. E2 82 41 gives U+FFFD, U+FFFD, A.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else {
            // Zero marks a byte that cannot start a sequence: 80 to BF are continuation bytes, and
            // C0 and C1 could only begin overlong forms. F5 and above pass the E0 test here, hence
            // the reset that follows.
            std::size_t need = (b >= 0xF0 && b <= 0xF4) ? 4 : (b >= 0xE0) ? 3 : (b >= 0xC2) ? 2 : 0;
            if (b >= 0xF5)
                need = 0;
            if (need != 0 && i + need <= text.size()) {
                // Keeps the payload bits of the first byte: for three bytes the mask is 0x0F, so
                // E2 gives 2.
                char32_t v = b & (0xFF >> (need + 1));
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    if ((byte(i + k) & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (byte(i + k) & 0x3F);
                }
                // Two-byte forms need no test, since a first byte of C2 or more already means at
                // least 0x80.
                bool overlong = (need == 3 && v < 0x800) || (need == 4 && v < 0x10000);
                // Encoded surrogates are refused too, so the UTF-16 made here never holds a lone
                // half.
                if (ok && !overlong && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                    len = need;
                }
            }
        }
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower
            // ten, 0x200, give DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
}

std::string EscapeForTsv(std::u16string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    WalkUtf16(
        text,
        [&](char32_t cp) {
            switch (cp) {
            case U'\t':
                out += "\\t";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\\':
                // Doubled so that a backslash followed by t in the text stays distinct from an
                // escaped TAB.
                out += "\\\\";
                break;
            default:
                AppendUtf8(out, cp);
            }
        },
        [&](char16_t unit) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(unit >> shift) & 0xF];
        });
    return out;
}

} // namespace velmora
