// What the sheet selection dialog does, without the window: opens the workbook when the chosen
// path changed, lists its worksheet names, and keeps the position picked with OK.
#pragma once

#include "workbook/workbook_link.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {


class SheetListing
{
public:
    // The dialog's start: quit and open when the link's requested path is not the path opened
    // last, then rebuild the names from the workbook. A locked workbook opens read-only only
    // when `locked` says the user agreed.
    void OnInitDialog(WorkbookLink& link, LockedWorkbook locked = LockedWorkbook::Refuse);
    // OK with the list's selection: a 0-based position, or -1 when nothing was chosen.
    void OnOK(std::int32_t selection);
    // Cancel changes nothing.
    void OnCancel() {}

    // Kept between showings, as the frame keeps one dialog for its whole life.
    std::u16string openedPath;
    // Why that Open failed (the host's reason), empty when it succeeded; the window shows none
    // of it, the command line prints it.
    std::u16string openError;
    std::int32_t selectedIndex = -1;
    // Entry k is worksheet k + 1; an unreadable name is an empty entry.
    std::vector<std::u16string> names;
};

} // namespace velmora
