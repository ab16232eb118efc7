#pragma once

#include <cstdint>

namespace velmora {

// What the item editor needs of the preview: show image `index`, or none when out of range.
class ImageSelector
{
public:
    virtual ~ImageSelector() = default;
    virtual void SelectImage(std::uint32_t index) = 0;
};

} // namespace velmora
