// Byte scanning for the indexing of a worksheet straight from its bytes: character data decoded
// as the parser decodes it, character classes, and searches a word at a time.
#pragma once

#include "common/text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora::xlsx::bytes {

// Character data decoded as the parser decodes it: the five entities, character references
// and line ends. False for anything else, which the scanner then leaves to the parser.
inline bool DecodeText(std::string_view raw, std::string& out)
{
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        char c = raw[i];
        if (c == '\r') {
            out += '\n';
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        std::size_t semi = raw.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12)
            return false;
        std::string_view name = raw.substr(i + 1, semi - i - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            std::uint32_t cp = 0;
            for (char d : digits) {
                std::uint32_t v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else
                    return false;
                cp = cp * (hex ? 16 : 10) + v;
                if (cp > 0x10FFFF)
                    return false;
            }
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            AppendUtf8(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

inline bool NeedsDecoding(const char* begin, std::size_t size)
{
    for (const char* p = begin; p < begin + size; ++p) {
        if (*p == '&' || *p == '\r')
            return true;
    }
    return false;
}

// Character classes looked up rather than tested, as the scan asks for every byte.
struct CharClasses
{
    bool space[256] = {};
    bool name[256] = {};
    constexpr CharClasses()
    {
        for (int c = 0; c < 256; ++c) {
            space[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80;
        }
    }
};
inline constexpr CharClasses kClasses;

inline bool SpaceByte(char c)
{
    return kClasses.space[static_cast<unsigned char>(c)];
}
inline bool NameByte(char c)
{
    return kClasses.name[static_cast<unsigned char>(c)];
}

// Whether a start tag of that name begins at text[at].
inline bool StartTagAt(std::string_view text, std::size_t at, std::string_view name)
{
    const std::size_t after = at + 1 + name.size();
    return after < text.size() && text[at] == '<' && text.compare(at + 1, name.size(), name) == 0 &&
           (SpaceByte(text[after]) || text[after] == '/' || text[after] == '>');
}

// Names are short: compared without a library call.
inline bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A row's number as the references of its cells write it.
struct RowDigits
{
    explicit RowDigits(std::uint32_t row)
    {
        char reversed[8];
        do {
            reversed[size++] = static_cast<char>('0' + row % 10);
            row /= 10;
        } while (row != 0 && size < 8);
        for (std::size_t k = 0; k < size; ++k)
            text[k] = reversed[size - 1 - k];
        std::memcpy(&word, text, 8);
        const std::uint64_t all = ~std::uint64_t(0);
        const unsigned rest = 64 - 8 * static_cast<unsigned>(size);
        if constexpr (std::endian::native == std::endian::little)
            mask = size == 8 ? all : all >> rest;
        else
            mask = size == 8 ? all : all << rest;
        word &= mask;
    }
    char text[8] = {};
    std::size_t size = 0;
    // The digits as the first bytes of a word read from memory, and those bytes.
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
};

// A cell's reference in the row it belongs to (end: how far its bytes may be read): its column.
inline bool ColumnInRow(std::string_view ref, const char* end, const RowDigits& row,
                        std::uint32_t& column)
{
    std::size_t i = 0;
    std::uint32_t c = 0;
    while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z')
        c = c * 26 + static_cast<std::uint32_t>(ref[i++] - 'A' + 1);
    if (i == 0 || ref.size() - i != row.size)
        return false;
    const char* digits = ref.data() + i;
    if (end - digits >= 8) {
        std::uint64_t word;
        std::memcpy(&word, digits, 8);
        if ((word & row.mask) != row.word)
            return false;
    } else if (!Same(std::string_view(digits, row.size), std::string_view(row.text, row.size))) {
        return false;
    }
    column = c;
    return true;
}

// Most searches end within a few bytes: those need no library call.
inline const char* Find(const char* p, const char* end, char c)
{
    for (const char* near = end - p > 16 ? p + 16 : end; p < near; ++p) {
        if (*p == c)
            return p;
    }
    return p < end ? static_cast<const char*>(std::memchr(p, c, end - p)) : nullptr;
}

// Eight bytes at a time, the first in the lowest: the bytes of each that equal c, or that lie
// below c, as high bits. Only the lowest bit set is sure (a borrow may set those above it), and
// it is all a search needs.
inline std::uint64_t LoadLittle(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}
inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHighs = 0x8080808080808080u;
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char c)
{
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}
inline std::uint64_t BytesBelow(std::uint64_t word, unsigned char c)
{
    return (word - kOnes * c) & ~word & kHighs;
}
inline std::size_t FirstByte(std::uint64_t highs)
{
    return static_cast<std::size_t>(std::countr_zero(highs) >> 3);
}

// The first byte from p on that stops(word) marks, or that stop(byte) says so of: end when none.
template <typename Stops, typename Stop>
inline const char* FindStop(const char* p, const char* end, Stops&& stops, Stop&& stop)
{
    for (; end - p >= 8; p += 8) {
        if (const std::uint64_t found = stops(LoadLittle(p)))
            return p + FirstByte(found);
    }
    while (p < end && !stop(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Where a value's or a text's characters end, at '<'; escaped when a reference or a carriage
// return comes first, which the text then needs decoded.
inline const char* TextEnd(const char* p, const char* end, bool& escaped)
{
    escaped = false;
    p = FindStop(
        p, end,
        [](std::uint64_t w) {
            return BytesEqual(w, '<') | BytesEqual(w, '&') | BytesEqual(w, '\r');
        },
        [](unsigned char c) { return c == '<' || c == '&' || c == '\r'; });
    if (p == end || *p == '<')
        return p < end ? p : nullptr;
    escaped = true;
    return Find(p, end, '<');
}

// Where a quoted attribute value ends, at '"'; anything the fast path leaves to the general one
// ('<', references, control characters) stops it too.
inline const char* QuotedEnd(const char* p, const char* end)
{
    return FindStop(
        p, end,
        [](std::uint64_t w) {
            return BytesEqual(w, '"') | BytesEqual(w, '<') | BytesEqual(w, '&') |
                   BytesBelow(w, 0x20);
        },
        [](unsigned char c) { return c == '"' || c == '<' || c == '&' || c < 0x20; });
}

} // namespace velmora::xlsx::bytes
