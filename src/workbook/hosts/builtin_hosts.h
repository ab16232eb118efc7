#pragma once

namespace velmora {

// Registers the built-in engine alone as "Excel.Application", for programs and tests that need
// no office (RegisterWorkbookHosts registers both engines).
void RegisterBuiltInHosts();

} // namespace velmora
