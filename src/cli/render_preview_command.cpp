#include "cli/commands.h"

namespace velmora::cli {

void RegisterRenderPreviewCommand(CLI::App&, int&) {}

} // namespace velmora::cli
