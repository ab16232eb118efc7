#include "workbook/hosts/builtin_hosts.h"

namespace velmora {

void RegisterBuiltInHosts() {}

} // namespace velmora
