#include "cli/commands.h"

namespace velmora::cli {

void RegisterDumpCommand(CLI::App&, int&) {}

} // namespace velmora::cli
