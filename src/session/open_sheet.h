// The Excel open command with the sheet given as text: a 1-based worksheet number or a sheet
// name (the exact name first, then letter case aside, as spreadsheets match sheet names).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class EditorSession;

// -1 when the workbook has no such worksheet.
int SheetIndexOf(const std::vector<std::u16string>& names, const std::string& sheet);

// Opens the workbook and imports the sheet into the session; on failure why, in UTF-8,
// naming the workbook as given.
std::optional<std::string> OpenItemSheet(EditorSession& session, const std::string& workbook,
                                         const std::string& sheet);

} // namespace velmora
