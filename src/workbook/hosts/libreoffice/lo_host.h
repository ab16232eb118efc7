// The LibreOffice workbook host: an application object answering the automation members the
// workbook link calls, over every workbook the office reads (.xls, .ods, .xlsx …), so that
// formulas recalculate after edits.
//
// application  Workbooks, Sheets, Worksheets (with an index: one sheet), Save, Quit
// Workbooks    Count, Item, Open(path)
// workbook     Name, Sheets, Worksheets, Save, Saved
// Save([overwrite]) refuses a file changed on disk since it was opened (E_CHANGED_STATE)
// unless overwrite is true; Open refuses a workbook another program holds locked
// (STG_E_LOCKVIOLATION) unless SetOpenLockedReadOnly(true).
// Sheets       Count, Item
// worksheet    Name, UsedRange, Range(text)
// range        Address, Value (get and put)
//
// A sheet's used area is read from the office in one transfer when the sheet is first read and
// reads answer from that copy; writes are kept and sent in blocks before the next read of the
// sheet and before Save, after which formula cells are read again.
#pragma once

#include "workbook/automation/automation.h"

namespace velmora::lo {

// A new application object with one reference, owned by the caller. The office starts with
// the first Open and ends with Quit (or when the last application lets it go).
automation::IDispatch* CreateApplication();

// A workbook another program holds locked is refused (the command line never does otherwise);
// when the user agreed in the window, it is opened read-only instead, and its Save refused.
void SetOpenLockedReadOnly(bool readOnly);

} // namespace velmora::lo
