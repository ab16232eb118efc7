#include "cli/commands.h"

namespace velmora::cli {

void RegisterItemCommands(CLI::App&, int&) {}

} // namespace velmora::cli
