// Fixed-size record fields of the game's data files: little-endian int32 and the 128-byte
// text field (64 UTF-16LE units, NUL-padded, no terminator when full).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t kTextFieldUnits = 64;
inline constexpr std::size_t kTextFieldBytes = kTextFieldUnits * 2;

void AppendInt32(std::string& out, std::int32_t value);
std::int32_t ReadInt32(const unsigned char* bytes);

// The first 64 code units of text, then NUL units up to 128 bytes.
void AppendTextField(std::string& out, std::u16string_view text);
// Up to the first NUL unit or all 64 units.
std::u16string ReadTextField(const unsigned char* bytes);

// Records of one size back to back, with no header: every whole record, and the length of a
// partial last one, which readers ignore.
template <typename Record>
struct RecordList
{
    std::vector<Record> records;
    std::size_t trailingBytes = 0;
};

template <typename Record, typename DecodeOne>
RecordList<Record> DecodeRecords(std::string_view bytes, std::size_t recordBytes,
                                 DecodeOne decodeOne)
{
    RecordList<Record> list;
    if (recordBytes == 0) {
        list.trailingBytes = bytes.size();
        return list;
    }
    const std::size_t count = bytes.size() / recordBytes;
    list.records.reserve(count);
    auto base = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i)
        list.records.push_back(decodeOne(base + i * recordBytes));
    list.trailingBytes = bytes.size() % recordBytes;
    return list;
}

} // namespace velmora
