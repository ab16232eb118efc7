#include "common/fields.h"

namespace velmora {

void AppendInt32(std::string& out, std::int32_t value)
{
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
    for (std::size_t i = 0; i < kTextFieldUnits; ++i) {
        char16_t unit = i < text.size() ? text[i] : u'\0';
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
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
