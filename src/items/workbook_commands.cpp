#include "items/workbook_commands.h"

#include "items/item_list_file.h"
#include "workbook/workbook_link.h"

namespace velmora {

WorkbookCommands::WorkbookCommands(ItemEditor& items, TextTable& imageTable, MessageSink& messages)
    : items_(items), imageTable_(imageTable), messages_(messages)
{}

const SheetListing& WorkbookCommands::StartExcelOpen(const std::u16string& path)
{
    WorkbookLink& link = WorkbookLink::Instance();
    link.requestedPath = path;
    listing_.OnInitDialog(link);
    return listing_;
}

bool WorkbookCommands::FinishExcelOpen(std::int32_t sheetIndex)
{
    listing_.OnOK(sheetIndex);
    const std::int32_t index = listing_.selectedIndex;
    WorkbookLink& link = WorkbookLink::Instance();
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

bool WorkbookCommands::ExcelSave()
{
    items_.WriteImageTable(imageTable_);
    return WorkbookLink::Instance().Save();
}

bool WorkbookCommands::ItemExtract(const std::filesystem::path& target)
{
    if (!SaveItemListFile(items_.All(), target, messages_))
        return false;
    // The built-in host calculates nothing: after edits, a formula's value is the file's.
    if (WorkbookLink::Instance().FormulasNotRecalculated(kItemColumnCount))
        messages_.ShowMessage(
            u"Warning",
            u"Formulas in the exported columns were not recalculated after the edits: the "
            u"built-in workbook engine keeps the values the file stored. Open the workbook "
            u"with the LibreOffice engine (velmora-cli --engine libreoffice, or the engine "
            u"setting in the window) to export recalculated values.",
            MessageIcon::Warning);
    return true;
}

} // namespace velmora
