// Fixed-size record fields of the game's data files: little-endian int32 and the 128-byte
// text field (64 UTF-16LE units, NUL-padded, no terminator when full).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kTextFieldUnits = 64;
inline constexpr std::size_t kTextFieldBytes = kTextFieldUnits * 2;

void AppendInt32(std::string& out, std::int32_t value);
std::int32_t ReadInt32(const unsigned char* bytes);

// The first 64 code units of text, then NUL units up to 128 bytes.
void AppendTextField(std::string& out, std::u16string_view text);
// Up to the first NUL unit or all 64 units.
std::u16string ReadTextField(const unsigned char* bytes);

} // namespace velmora
