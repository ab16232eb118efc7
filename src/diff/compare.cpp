#include "diff/compare.h"

#include "common/text.h"
#include "session/editor_session.h"

namespace velmora::diff {

namespace {

std::string SheetList(const WorkbookTables& book)
{
    std::string list;
    for (const auto& name : book.sheetNames)
        list += (list.empty() ? "" : ", ") + EscapeForTsv(name);
    return list;
}

} // namespace

Comparison CompareWorkbooks(const WorkbookTables& oldBook, const WorkbookTables& newBook,
                            std::string oldName, std::string newName)
{
    Comparison comparison =
        CompareTables(oldBook.items, newBook.items, std::move(oldName), std::move(newName));
    if (oldBook.sheetNames != newBook.sheetNames)
        comparison.notes.push_back("worksheets: " + SheetList(oldBook) + " → " +
                                   SheetList(newBook));
    if (oldBook.itemSheet != newBook.itemSheet)
        comparison.notes.push_back("item sheet: worksheet " + std::to_string(oldBook.itemSheet) +
                                   " → worksheet " + std::to_string(newBook.itemSheet));
    if (oldBook.imagesRead && newBook.imagesRead)
        comparison.tables.push_back(
            {oldBook.images, newBook.images, DiffTables(oldBook.images, newBook.images)});
    else if (oldBook.imagesRead != newBook.imagesRead)
        comparison.notes.push_back(std::string("image table (worksheet 2): only in ") +
                                   (oldBook.imagesRead ? "the old" : "the new") + " workbook");
    return comparison;
}

Comparison SessionChanges(const EditorSession& session)
{
    const WorkbookTables now = TablesOf(session);
    WorkbookTables saved = now;
    saved.items = ItemRecordTable(session.SavedItems());
    saved.images = ImageRecordTable(session.SavedImageSheet());
    return CompareWorkbooks(saved, now, "saved", "session");
}

Comparison CompareTables(const RecordTable& oldTable, const RecordTable& newTable,
                         std::string oldName, std::string newName)
{
    Comparison comparison;
    comparison.oldName = std::move(oldName);
    comparison.newName = std::move(newName);
    comparison.tables.push_back({oldTable, newTable, DiffTables(oldTable, newTable)});
    return comparison;
}

} // namespace velmora::diff
