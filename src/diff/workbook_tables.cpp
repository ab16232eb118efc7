/*
 * Turns worksheet contents into record tables, either from caption and row lists or from what a
 * session has imported. Both kinds pass through ItemRecordTable, so images get the same key and
 * label columns as items. ReadWorkbookTables opens a workbook in a temporary session, copies its
 * tables out through TablesOf and then quits the link's host.
 */
#include "diff/workbook_tables.h"

#include "common/messages.h"
#include "common/text.h"
#include "common/text_table.h"
#include "session/editor_session.h"
#include "session/open_sheet.h"
#include "workbook/cell_text.h"
#include "workbook/workbook_link.h"

namespace velmora::diff {

namespace {

std::vector<std::u16string> FieldNames(const std::vector<std::u16string>& captions)
{
    std::vector<std::u16string> names = captions;
    for (std::size_t c = 0; c < names.size(); ++c)
        if (names[c].empty()) {
            // The address is made for row 1, so dropping one character leaves the letters: an
            // empty third caption gives "C1", then "(C)". Distinct names keep unnamed columns from
            // being paired with one another when fields are matched by name.
            std::string letters = cells::CellAddress(std::uint32_t(c) + 1, 1);
            letters.pop_back();
            names[c] = u"(" + FromUtf8(letters) + u")";
        }
    return names;
}

RecordTable SheetTable(const std::vector<Cells>& contents,
                       RecordTable (*make)(const std::vector<std::u16string>&, std::vector<Cells>))
{
    // Without even a caption row there is no front() to take, so the table gets no fields and no
    // rows.
    if (contents.empty())
        return make({}, {});
    return make(contents.front(), std::vector<Cells>(contents.begin() + 1, contents.end()));
}

} // namespace

RecordTable ItemRecordTable(const std::vector<std::u16string>& captions, std::vector<Cells> rows)
{
    RecordTable table;
    table.title = u"Items";
    table.recordName = u"item";
    table.fields = FieldNames(captions);
    table.rows = std::move(rows);
    table.keyField = 0;
    table.labelField = captions.size() > 1 ? 1 : -1;
    return table;
}

RecordTable ImageRecordTable(const std::vector<std::u16string>& captions, std::vector<Cells> rows)
{
    RecordTable table = ItemRecordTable(captions, std::move(rows));
    table.title = u"Images";
    table.recordName = u"image";
    return table;
}

RecordTable ItemRecordTable(const std::vector<Cells>& contents)
{
    return SheetTable(contents, ItemRecordTable);
}

RecordTable ImageRecordTable(const std::vector<Cells>& contents)
{
    return SheetTable(contents, ImageRecordTable);
}

std::vector<Cells> ContentsOf(const TextTable& table)
{
    // Captions become row 0, where SheetTable expects them.
    std::vector<Cells> contents{table.Columns()};
    contents.reserve(std::size_t(table.RowCount()) + 1);
    for (int r = 0; r < table.RowCount(); ++r)
        contents.push_back(table.RowCells(r));
    return contents;
}

WorkbookTables TablesOf(const EditorSession& session)
{
    WorkbookTables tables;
    tables.sheetNames = session.commands.Listing().names;
    tables.itemSheet = session.link.ChosenSheet();
    tables.items = ItemRecordTable(ContentsOf(session.items.All()));
    tables.imagesRead = session.items.ImageTableRead();
    tables.images = ImageRecordTable(ContentsOf(session.images.imageTable));
    return tables;
}

bool ReadWorkbookTables(WorkbookLink& link, MessageSink& messages,
                        const std::filesystem::path& workbook, const std::string& sheet,
                        WorkbookTables& tables, std::string& error)
{
    EditorSession session(link, messages);
    // Read as saved last, whoever holds it open.
    const bool readOnly = link.ReadOnly();
    // Must be set before the open; the caller's setting is put back right after it, whether or not
    // the open succeeded.
    link.SetReadOnly(true);
    const auto failure = OpenItemSheet(session, workbook.string(), sheet);
    link.SetReadOnly(readOnly);
    // Has to come before Quit, as TablesOf still asks the link for the chosen sheet. On failure
    // tables is left untouched.
    if (!failure)
        tables = TablesOf(session);
    else
        error = *failure;
    link.Quit();
    return !failure;
}

} // namespace velmora::diff
