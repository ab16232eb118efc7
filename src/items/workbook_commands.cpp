#include "items/workbook_commands.h"

#include "items/item_list_file.h"
#include "workbook/workbook_link.h"

namespace velmora {

WorkbookCommands::WorkbookCommands(WorkbookLink& link, ItemEditor& items, TextTable& imageTable,
                                   MessageSink& messages)
    : link_(link), items_(items), imageTable_(imageTable), messages_(messages)
{}

const SheetListing& WorkbookCommands::StartExcelOpen(const std::u16string& path)
{
    WorkbookLink& link = link_;
    link.requestedPath = path;
    listing_.OnInitDialog(link);
    return listing_;
}

bool WorkbookCommands::FinishExcelOpen(std::int32_t sheetIndex)
{
    listing_.OnOK(sheetIndex);
    const std::int32_t index = listing_.selectedIndex;
    WorkbookLink& link = link_;
    // With no worksheet made current the import would read whichever sheet was current last,
    // worksheet 2 among them, and every later edit would be written there.
    if (index < 0 || !link.SelectSheet(index + 1))
        return false;
    link.chosenSheet = index + 1;
    items_.ImportItemHeader(imageTable_);
    items_.ImportItemRows();
    return true;
}

bool WorkbookCommands::ExcelOpen(const std::u16string& path, std::int32_t sheetIndex)
{
    StartExcelOpen(path);
    return FinishExcelOpen(sheetIndex);
}

bool WorkbookCommands::ExcelSave(bool overwriteChangedFile)
{
    items_.WriteImageTable(imageTable_);
    return link_.Save(overwriteChangedFile);
}

bool WorkbookCommands::ItemExtract(const std::filesystem::path& target)
{
    return SaveItemListFile(items_.All(), target, messages_);
}

} // namespace velmora
