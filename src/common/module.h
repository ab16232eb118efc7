// Parts a program loads only when it first needs them (Qt for drawing, the office's runtime):
// modules kept beside the executable, so that what never needs them never maps them.
#pragma once

#include <string>

namespace velmora {

// The module `file` beside the running executable, loaded and never closed (what they bring
// cannot be unloaded), and the address of its `entry`; null with the reason when the module is
// missing, cannot be loaded, or lacks entry.
void* LoadModuleEntry(const char* file, const char* entry, std::string& error);

} // namespace velmora
