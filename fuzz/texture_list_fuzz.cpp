// The texture list reader over arbitrary text, through the file it really reads: whatever the
// bytes, it stops, accepts gapless numbers and never keeps a token longer than 63 bytes.
#include "common/atomic_file.h"
#include "fuzz_support.h"
#include "preview/sprite_mgr.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

const std::filesystem::path& ToolFolder()
{
    static const std::filesystem::path tool = [] {
        const auto root = velmora::fuzz::ScratchFolder();
        std::filesystem::create_directories(root / "Data");
        std::filesystem::create_directories(root / "Tool");
        return root / "Tool";
    }();
    return tool;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& tool = ToolFolder();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!velmora::WriteFileAtomically(tool / "../Data/TextureList.txt", text))
        std::abort();
    velmora::fuzz::NullSink sink;
    velmora::CSpriteMgr manager(sink);
    manager.LoadTextureList(tool);
    const auto& entries = manager.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].index != static_cast<std::int32_t>(i) ||
            entries[i].id.size() > velmora::kMaxTokenBytes ||
            entries[i].fileName.size() > velmora::kMaxTokenBytes)
            std::abort();
    }
    return 0;
}
