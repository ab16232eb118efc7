// Parts a program loads only when it first needs them (Qt for drawing, the office's runtime):
// modules kept in a folder of their own beside the programs' (lib/velmora, in the build folder
// as installed), so that what never needs them never maps them.
#pragma once

#include <string>

namespace velmora {

// The module `file` of the running executable's module folder, loaded and never closed (what
// they bring cannot be unloaded), and the address of its `entry`; null with the reason when the
// module is missing, cannot be loaded, or lacks entry.
void* LoadModuleEntry(const char* file, const char* entry, std::string& error);

} // namespace velmora
