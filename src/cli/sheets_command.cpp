#include "cli/commands.h"

namespace velmora::cli {

void RegisterSheetsCommand(CLI::App&, int&) {}

} // namespace velmora::cli
