/*
 * Settles how two files are read and shown: their kind by extension, the shared options, and
 * colour by mode and environment.
 */
#include "cli/compare_files.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace velmora::cli {

std::optional<diff::DataFileKind> DataKindOf(const std::vector<std::filesystem::path>& names)
{
    // The first name with an extension decides alone: for "", "a.xlsx", "b.vkls" the answer is
    // that for a.xlsx.
    for (const auto& name : names)
        if (!name.empty() && name.has_extension())
            return diff::DataFileKindOf(name);
    return std::nullopt;
}

// CLI11 keeps references to the members of options, so options must live until the command line is
// parsed.
void AddFileOptions(CLI::App* cmd, FileOptions& options)
{
    cmd->add_option("--sheet", options.sheet,
                    "Workbooks: the item worksheet, a 1-based number or a name (default 1)");
    cmd->add_option("--columns", options.columns,
                    "Item lists (.vkit): the fields of a record (default 20)")
        ->check(CLI::Range(1, kItemColumnCount));
    cmd->add_option("--name", options.name,
                    "The file's name in the repository, whose extension tells its kind when the "
                    "files' own names have none (git's %P for the merge driver's copies)");
    cmd->add_option("--color", options.colour, "auto (on a terminal; default), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
}

bool UseColour(const std::string& mode)
{
    if (mode == "always")
        return true;
    if (mode == "never")
        return false;
    // getenv gives null for an unset TERM, which strcmp must not get. NO_COLOR counts by being
    // set, whatever its value.
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR") &&
           !(term && std::strcmp(term, "dumb") == 0);
}

} // namespace velmora::cli
