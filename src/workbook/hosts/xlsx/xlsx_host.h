// The built-in workbook host: an application object answering, over .xlsx and .xlsm files,
// the automation members the workbook link calls.
//
// application  Workbooks, Sheets, Worksheets (with an index: one sheet), Save, Quit
// Workbooks    Count, Item, Open(path)
// workbook     Name, Sheets, Worksheets, Save, Saved
// Save([overwrite]) refuses a file changed on disk since it was opened (E_CHANGED_STATE)
// unless overwrite is true.
// Sheets       Count, Item (Sheets counts every sheet, Worksheets only worksheets)
// worksheet    Name, UsedRange, Range(text)      chart sheet: Name
// range        Address, Value (get and put)
#pragma once

#include "workbook/automation/automation.h"

namespace velmora::xlsx {

inline constexpr automation::DISPID kDispName = 0x6E;
inline constexpr automation::DISPID kDispCount = 0x76;
inline constexpr automation::DISPID kDispUsedRange = 0x19C;
inline constexpr automation::DISPID kDispAddress = 0xEC;

// A new application object with one reference, owned by the caller.
automation::IDispatch* CreateApplication();

} // namespace velmora::xlsx
