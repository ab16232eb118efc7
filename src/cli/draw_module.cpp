#include "cli/draw_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace velmora::cli {

const DrawModule* LoadDrawModule(std::string& error)
{
    static DrawModule module;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Beside the executable, wherever it was started from.
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const auto path = (ec ? std::filesystem::path() : exe.parent_path()) / kDrawModuleFile;
        // Never closed: Qt cannot be unloaded.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            failure = "cannot load " + path.string() + (reason ? std::string(": ") + reason : "");
        } else {
            module.renderPreview =
                reinterpret_cast<RenderPreviewFunction*>(::dlsym(handle, kRenderPreviewSymbol));
            module.readImageSize =
                reinterpret_cast<ReadImageSizeFunction*>(::dlsym(handle, kReadImageSizeSymbol));
            if (!module.renderPreview || !module.readImageSize)
                failure = path.string() + " is not velmora-cli's drawing module";
        }
    }
    if (!failure.empty()) {
        error = failure;
        return nullptr;
    }
    return &module;
}

} // namespace velmora::cli
