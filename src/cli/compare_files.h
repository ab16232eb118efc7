// What velmora-cli diff and merge share: which kind of file they compare, and colour on a
// terminal.
#pragma once

#include "diff/data_tables.h"
#include "items/item_table.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

// A data file by the extension of the first name that has one of theirs (a version-control
// system's scratch copies have none, so the file's own name comes first); else a workbook.
std::optional<diff::DataFileKind> DataKindOf(const std::vector<std::filesystem::path>& names);

// The options of both commands: the item sheet, the fields of an item list's records, the name
// that tells the kind of file, and colour.
struct FileOptions
{
    std::string sheet = "1";
    int columns = kItemColumnCount;
    std::string name;
    std::string colour = "auto";
};
void AddFileOptions(CLI::App* cmd, FileOptions& options);

// "auto": on a terminal, unless NO_COLOR is set or TERM is dumb.
bool UseColour(const std::string& mode);

} // namespace velmora::cli
