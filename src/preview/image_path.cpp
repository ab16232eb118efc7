#include "preview/image_path.h"

#include "common/text.h"

#include <string>
#include <vector>

namespace velmora {

namespace {

std::vector<std::string> SplitName(std::string_view name, bool& escapes)
{
    std::vector<std::string> parts;
    std::string part;
    auto finish = [&] {
        if (part == "..")
            escapes = true;
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    };
    for (char c : name) {
        if (c == '/' || c == '\\')
            finish();
        else
            part += c;
    }
    finish();
    return parts;
}

// The entry of folder called `part`, or one whose name differs from it only in letter case
// (the first in name order, so the choice does not depend on the directory's order).
std::filesystem::path FindPart(const std::filesystem::path& folder, const std::string& part)
{
    std::filesystem::path exact = folder / part;
    std::error_code ec;
    if (std::filesystem::symlink_status(exact, ec).type() != std::filesystem::file_type::not_found)
        return exact;
    std::string best;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (EqualsIgnoringCase(candidate, part) && (best.empty() || candidate < best))
            best = candidate;
    }
    return best.empty() ? exact : folder / best;
}

} // namespace

std::optional<std::filesystem::path> ResolveImagePath(const std::filesystem::path& workDir,
                                                      std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return std::nullopt;
    // A drive letter would make the name absolute where the lists were written.
    if (name.size() >= 2 && name[1] == ':')
        return std::nullopt;
    bool escapes = false;
    std::vector<std::string> parts = SplitName(name, escapes);
    if (escapes || parts.empty())
        return std::nullopt;
    std::filesystem::path path = workDir / "..";
    for (const char* fixed : {"Data", "Picture", "Equipment"})
        path = FindPart(path, fixed);
    for (const std::string& part : parts)
        path = FindPart(path, part);
    return path;
}

} // namespace velmora
