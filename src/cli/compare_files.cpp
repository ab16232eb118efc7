#include "cli/compare_files.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace velmora::cli {

std::optional<diff::DataFileKind> DataKindOf(const std::vector<std::filesystem::path>& names)
{
    for (const auto& name : names)
        if (!name.empty() && name.has_extension())
            return diff::DataFileKindOf(name);
    return std::nullopt;
}

bool UseColour(const std::string& mode)
{
    if (mode == "always")
        return true;
    if (mode == "never")
        return false;
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR") &&
           !(term && std::strcmp(term, "dumb") == 0);
}

} // namespace velmora::cli
