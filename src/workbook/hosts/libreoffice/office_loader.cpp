// office.h through the office's module, loaded on the first call that needs an office.
#include "workbook/hosts/libreoffice/office_module.h"

#include "common/module.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace velmora::lo {

namespace {

// Null until Module() has loaded the module and accepted its version. OfficeLoaded and
// RunningOfficeProcess read it directly, so asking them does not load anything.
std::atomic<const OfficeModule*> loadedModule{nullptr};

// The UNO libraries the module links, loaded from the office's program folder first, so that the
// module finds them loaded. Through the links Debian keeps in the system's library folder (the
// module has no search path of its own) they would not find the rest of the office beside them.
// One that is missing: the module's own load says so.
void LoadUnoRuntime()
{
    for (const char* library : {"libuno_sal.so.3", "libuno_salhelpergcc3.so.3", "libuno_cppu.so.3",
                                "libuno_cppuhelpergcc3.so.3"})
        ::dlopen((std::string(VELMORA_OFFICE_PROGRAM) + "/" + library).c_str(),
                 RTLD_NOW | RTLD_LOCAL);
}

const OfficeModule* Module(std::string& error)
{
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        LoadUnoRuntime();
        auto* entry = reinterpret_cast<OfficeModuleEntry*>(
            LoadModuleEntry(kOfficeModuleFile, kOfficeModuleSymbol, failure));
        const OfficeModule* module = entry ? entry() : nullptr;
        if (entry && (!module || module->version != kOfficeModuleVersion))
            failure = std::string(kOfficeModuleFile) + " is of another build of Velmora";
        if (!failure.empty()) {
            failure = "the office cannot be used: " + failure + " (.xls, .ods and the " +
                      "LibreOffice engine need it, and the package " + kOfficePackage + ")";
            return;
        }
        loadedModule = module;
    });
    const OfficeModule* module = loadedModule;
    if (!module)
        error = failure;
    return module;
}

} // namespace

std::unique_ptr<OfficeDocument> OfficeDocument::Load(const std::shared_ptr<Office>& office,
                                                     const std::filesystem::path& path,
                                                     bool readOnlyIfLocked, std::string& error,
                                                     bool* locked)
{
    // Cleared before the module is asked for, so the caller reads false even when no module loads.
    if (locked)
        *locked = false;
    const OfficeModule* module = Module(error);
    return module ? module->load(office, path, readOnlyIfLocked, error, locked) : nullptr;
}

std::shared_ptr<Office> AcquireOffice(std::string& error)
{
    const OfficeModule* module = Module(error);
    return module ? module->acquire(error) : nullptr;
}

// Asking this loads the module as a side effect, but starts no office.
bool OfficeInstalled()
{
    std::string ignored;
    const OfficeModule* module = Module(ignored);
    return module && module->installed();
}

bool OfficeLoaded()
{
    return loadedModule != nullptr;
}

int RunningOfficeProcess()
{
    // No module loaded, no office started.
    const OfficeModule* module = loadedModule;
    return module ? module->runningProcess() : 0;
}

// The timeout lives inside the module, so setting it loads the module. Where that fails the value
// is dropped, as there is no office it could apply to.
void SetCallTimeout(std::chrono::milliseconds timeout)
{
    std::string ignored;
    if (const OfficeModule* module = Module(ignored))
        module->setCallTimeout(timeout);
}

void SetProgramFolder(std::filesystem::path folder)
{
    std::string ignored;
    if (const OfficeModule* module = Module(ignored))
        module->setProgramFolder(std::move(folder));
}

} // namespace velmora::lo

// Under LeakSanitizer (read from the executable only): the UNO runtime keeps its type
// descriptions for the process's life.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libuno_cppu.so\nleak:libuno_sal.so\nleak:libuno_cppuhelpergcc3.so\n";
}
