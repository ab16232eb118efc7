// AnimationList.vkal: 144-byte records (Index, FileName text field, FrameNums, Width, Height),
// no header. Encoding and decoding over bytes; the atomic writer puts them on disk.
#pragma once

#include "common/fields.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t kAnimationRecordBytes = 144;

struct AnimationRecord
{
    std::int32_t index = 0;
    std::u16string fileName; // up to the first NUL, at most 64 units
    std::int32_t frameNums = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const AnimationRecord&) const = default;
};

void AppendAnimationRecord(std::string& out, const AnimationRecord& record);

using AnimationListContents = RecordList<AnimationRecord>;
AnimationListContents DecodeAnimationList(std::string_view bytes);

} // namespace velmora
