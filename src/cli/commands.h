// The subcommands of velmora-cli. Each registers itself on the app; its callback stores the
// process exit status in `status`.
#pragma once

#include <CLI/CLI.hpp>

namespace velmora::cli {

void RegisterDumpCommand(CLI::App& app, int& status);
void RegisterSheetsCommand(CLI::App& app, int& status);
void RegisterItemCommands(CLI::App& app, int& status); // table, export-items, export-images, check,
                                                       // edit
void RegisterRenderPreviewCommand(CLI::App& app, int& status);
void RegisterDiffCommand(CLI::App& app, int& status);
void RegisterMergeCommand(CLI::App& app, int& status);
void RegisterVcsConfigCommand(CLI::App& app, int& status);

} // namespace velmora::cli
