#pragma once

namespace velmora {

// Registers the workbook hosts Velmora ships ("Excel.Application": the .xlsx host).
void RegisterBuiltInHosts();

} // namespace velmora
