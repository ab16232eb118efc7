#include "workbook/hosts/builtin_hosts.h"

#include "workbook/automation/automation.h"
#include "workbook/hosts/object_model.h"
#include "workbook/hosts/xlsx/xlsx_book.h"

namespace velmora {

void RegisterBuiltInHosts()
{
    automation::RegisterServer(u"Excel.Application",
                               [] { return hosts::CreateApplication(&xlsx::OpenBook); });
}

} // namespace velmora
