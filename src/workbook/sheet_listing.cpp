#include "workbook/sheet_listing.h"

#include "workbook/workbook_link.h"

#include <cstdint>

namespace velmora {

void SheetListing::OnInitDialog(WorkbookLink& link, LockedWorkbook locked)
{
    if (link.RequestedPath() != openedPath) {
        link.Quit();
        // Taken before Open, so a workbook that failed to open is not retried for the same path.
        openedPath = link.RequestedPath();
        // Taken now: the listing below would put "no workbook is open" in its place.
        openError = link.Open(openedPath, locked) ? std::u16string() : link.TakeLastError();
    }
    names.clear();
    // The count is asked again for every entry, as the host may answer differently meanwhile.
    for (std::int64_t i = 1; i <= INT32_MAX && i <= link.GetSheetCount(); ++i) {
        std::u16string name;
        link.GetSheetName(static_cast<std::int32_t>(i), name);
        names.push_back(std::move(name));
    }
}

void SheetListing::OnOK(std::int32_t selection)
{
    const bool inList = selection >= 0 && static_cast<std::size_t>(selection) < names.size();
    selectedIndex = inList ? selection : -1;
}

} // namespace velmora
