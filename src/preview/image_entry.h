// One image known to the preview side: shared by the texture list and the animation list.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct ImageEntry
{
    std::string fileName; // UTF-8, relative to the image folder
    std::string id;       // empty for animation entries
    std::int32_t index = 0;
    std::int32_t width = 0; // animation entries: the width of one frame
    std::int32_t height = 0;
};

} // namespace velmora
