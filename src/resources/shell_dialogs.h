// The shell's dialog templates: the sheet selection (311) and the about box (100).
#pragma once

#include "resources/dialog_template.h"

namespace velmora {

const DialogTemplate& SheetSelectTemplate();
const DialogTemplate& AboutTemplate();

} // namespace velmora
