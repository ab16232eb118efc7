/*
 * Registers one automation server, Excel.Application, whose factory makes a new application object
 * each time it runs.
 */
#include "workbook/hosts/builtin_hosts.h"

#include "workbook/automation/automation.h"
#include "workbook/hosts/xlsx/xlsx_host.h"

namespace velmora {

void RegisterBuiltInHosts()
{
    automation::RegisterServer(u"Excel.Application", [] { return xlsx::CreateApplication(); });
}

} // namespace velmora
