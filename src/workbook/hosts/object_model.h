// The automation objects a workbook host answers, written once over the book interface
// (book.h) each engine implements. Their members are those of the one table
// (automation/members.h):
//
// Application  Workbooks (with a number: one workbook), Sheets, Worksheets (with an index: one
//              sheet of the workbook opened last), Save([overwrite]), Quit,
//              StaleFormulas(worksheet, last column); the undo steps of the workbook opened
//              last: BeginStep, EndStep, Undo (the last step), UndoSteps (how many), ForgetSteps
// Workbooks    Count, Item(n), Open(path[, read-only if locked[, read-only]])
// Workbook     Name, Sheets, Worksheets, Save([overwrite]), Saved
// Sheets       Count, Item(n or name) — Sheets counts every sheet, Worksheets only worksheets
// Worksheet    Range(text), Name, UsedRange, Rows([n or "2:4"]); a chart or other sheet: Name
// Range        Value (get and put), Address, Formula (get; put into one cell), HasFormula,
//              Delete([shift]) and Insert([shift[, 0]]) of whole rows
//
// Save refuses a file changed on disk since it was opened (E_CHANGED_STATE) unless overwrite
// is true; Open refuses a workbook another program holds locked (STG_E_LOCKVIOLATION) unless
// told to open it read-only. Other failures of an engine are DISP_E_EXCEPTION; every failure
// leaves its reason as the error info. Once the application quits, every object it gave out
// fails, and what was not saved is gone.
#pragma once

#include "workbook/automation/automation.h"
#include "workbook/hosts/book.h"

namespace velmora::hosts {

// A new application object with one reference, owned by the caller; its Workbooks.Open opens
// each workbook with `open`.
automation::IDispatch* CreateApplication(BookOpener open);

} // namespace velmora::hosts
