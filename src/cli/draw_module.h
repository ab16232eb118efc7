// What velmora-cli draws or decodes needs Qt: it lives in a module of its own (common/module.h),
// loaded the first time a command needs it, so that a command that draws nothing loads no Qt.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::cli {

inline constexpr const char* kDrawModuleFile = "velmora-cli-draw.so";

struct RenderOptions
{
    std::int32_t image = 0;
    int draws = 2;
    std::string output;
};

// The module's entry points, exported under these names.
using RenderPreviewFunction = int(const RenderOptions& options);
using ReadImageSizeFunction = bool(const std::string& bytes, int& width, int& height,
                                   std::string& error);
inline constexpr const char* kRenderPreviewSymbol = "VelmoraRenderPreview";
inline constexpr const char* kReadImageSizeSymbol = "VelmoraReadImageSize";

struct DrawModule
{
    RenderPreviewFunction* renderPreview = nullptr;
    ReadImageSizeFunction* readImageSize = nullptr;
};

// Loaded once and kept; null with the reason when the module is missing or not ours.
const DrawModule* LoadDrawModule(std::string& error);

} // namespace velmora::cli
