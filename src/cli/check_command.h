// The check subcommand's run after its workbook was imported.
#pragma once

#include "session/editor_session.h"

#include <iosfwd>

namespace velmora::cli {

// The findings on out; 1 when one of them is an error, else 0.
int RunDataCheck(EditorSession& core, std::ostream& out);

} // namespace velmora::cli
