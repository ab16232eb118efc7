// A workbook as the diff and the merge see it: what the Excel open command imports, through
// the session on a WorkbookLink (either engine): the item sheet's rows with every column read
// (the twenty item fields and those after them), and the image table of worksheet 2.
#pragma once

#include "diff/record_table.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {
class EditorSession;
class MessageSink;
class TextTable;
class WorkbookLink;
} // namespace velmora

namespace velmora::diff {

struct WorkbookTables
{
    std::vector<std::u16string> sheetNames;
    // 1-based, as the link numbers worksheets.
    int itemSheet = 0;
    RecordTable items;
    // Whether worksheet 2 was read as the image table (not when it is the item sheet).
    bool imagesRead = false;
    RecordTable images;
};

// The item table or image table of a session (captions as field names, an empty caption as
// its column's letters), described for the diff.
RecordTable ItemRecordTable(const std::vector<std::u16string>& captions,
                            std::vector<Cells> rows);
RecordTable ImageRecordTable(const std::vector<std::u16string>& captions,
                             std::vector<Cells> rows);
// Captions first, as EditorSession::Contents holds a table.
RecordTable ItemRecordTable(const std::vector<Cells>& contents);
RecordTable ImageRecordTable(const std::vector<Cells>& contents);
std::vector<Cells> ContentsOf(const TextTable& table);

// What the session imported last.
WorkbookTables TablesOf(const EditorSession& session);

// Opens and imports the workbook through a session of its own on link, then quits the host.
// sheet: a 1-based number or a name. False, with error (UTF-8), when it could not be read.
bool ReadWorkbookTables(WorkbookLink& link, MessageSink& messages,
                        const std::filesystem::path& workbook, const std::string& sheet,
                        WorkbookTables& tables, std::string& error);

} // namespace velmora::diff
