// Two versions of a workbook or of a data file, compared table by table.
#pragma once

#include "diff/report.h"
#include "diff/workbook_tables.h"

#include <string>

namespace velmora::diff {

// The item tables, the image tables (when both sides read one), and a note for worksheets
// that differ in name or order and an image table that only one side has.
Comparison CompareWorkbooks(const WorkbookTables& oldBook, const WorkbookTables& newBook,
                            std::string oldName, std::string newName);

// What the session changed since its workbook was imported or last saved: the tables as they
// were then against the tables now.
Comparison SessionChanges(const EditorSession& session);

Comparison CompareTables(const RecordTable& oldTable, const RecordTable& newTable,
                         std::string oldName, std::string newName);

} // namespace velmora::diff
