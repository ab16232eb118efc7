/*
 * Converts int32 values and UTF-16 text to and from little-endian bytes by shifts and masks, so
 * the host's byte order does not matter. The writers append to the end of a growing record; the
 * readers take a bare pointer and check no length, so the caller must have 4 or 128 bytes there.
 */
#include "common/fields.h"

#include <algorithm>

namespace velmora {

void AppendInt32(std::string& out, std::int32_t value)
{
    // Taken as a bit pattern: -2 is appended as FE FF FF FF.
    auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t ReadInt32(const unsigned char* bytes)
{
    std::uint32_t u = std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) |
                      (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24);
    return static_cast<std::int32_t>(u);
}

void AppendTextField(std::string& out, std::u16string_view text)
{
    // The field grown once, NUL-filled, then the units written in: a byte at a time was a
    // tenth of an item export.
    const std::size_t at = out.size();
    out.resize(at + 2 * kTextFieldUnits);
    char* field = out.data() + at;
    // Text past 64 units is dropped, counted in units, not characters.
    const std::size_t units = std::min(text.size(), kTextFieldUnits);
    for (std::size_t i = 0; i < units; ++i) {
        field[2 * i] = static_cast<char>(text[i] & 0xFF);
        field[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
}

std::u16string ReadTextField(const unsigned char* bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i < kTextFieldUnits; ++i) {
        char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

} // namespace velmora
