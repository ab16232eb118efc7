#include "common/module.h"

#include <dlfcn.h>

#include <filesystem>

namespace velmora {

void* LoadModuleEntry(const char* file, const char* entry, std::string& error)
{
    // Relative to the executable, wherever it was started from and wherever it was installed.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto path =
        ((ec ? std::filesystem::path() : exe.parent_path()) / VELMORA_MODULE_PATH / file)
            .lexically_normal();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's reason names the file again, or the library the module lacks.
        const char* said = ::dlerror();
        std::string reason = said ? said : "";
        if (reason.rfind(path.string() + ": ", 0) == 0)
            reason.erase(0, path.string().size() + 2);
        error = "cannot load " + path.string() + (reason.empty() ? "" : ": " + reason);
        return nullptr;
    }
    void* address = ::dlsym(handle, entry);
    if (!address)
        error = path.string() + " is not the module Velmora expects (it lacks " + entry + ")";
    return address;
}

} // namespace velmora
