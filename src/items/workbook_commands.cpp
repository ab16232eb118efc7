#include "items/workbook_commands.h"

#include "common/text.h"
#include "items/item_list_file.h"
#include "workbook/workbook_link.h"

namespace velmora {

WorkbookCommands::WorkbookCommands(WorkbookLink& link, ItemEditor& items, TextTable& imageTable,
                                   MessageSink& messages)
    : link_(link), items_(items), imageTable_(imageTable), messages_(messages)
{}

const SheetListing& WorkbookCommands::StartExcelOpen(const std::u16string& path,
                                                     LockedWorkbook locked)
{
    WorkbookLink& link = link_;
    link.SetRequestedPath(path);
    listing_.OnInitDialog(link, locked);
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
    link.SetChosenSheet(index + 1);
    items_.ImportItemHeader(imageTable_);
    items_.ImportItemRows();
    return items_.ImportFailure().empty();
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

SaveResult WorkbookCommands::ItemExtract(const std::filesystem::path& target)
{
    // The tables of a failed import are empty, not the sheet: they must not replace the file.
    if (!items_.ImportFailure().empty()) {
        messages_.ShowMessage(messages::kDataErrorCaption,
                              items_.ImportFailure() + u"; nothing was exported",
                              MessageIcon::Error);
        return {SaveStatus::Failed, ToUtf8(items_.ImportFailure())};
    }
    SaveOptions options;
    options.sources.push_back(OpenWorkbook());
    SaveResult saved = SaveItemListFile(items_.All(), target, messages_, options);
    if (saved)
        WarnOfStaleFormulas(kItemColumnCount, u"the exported columns");
    return saved;
}

bool WorkbookCommands::WarnOfStaleFormulas(std::uint32_t lastColumn, std::u16string_view where)
{
    // The built-in host calculates nothing: after edits, this session's or those an earlier
    // one saved, a formula's value is the one the file stored before them.
    if (!link_.FormulasNotRecalculated(lastColumn))
        return false;
    messages_.ShowMessage(
        u"Warning",
        u"Formulas in " + std::u16string(where) +
            u" were not recalculated after the edits: the built-in workbook engine keeps the "
            u"values the file stored. Open the workbook with the LibreOffice engine "
            u"(velmora-cli --engine libreoffice, or in the window 보기 > 엑셀 엔진 > "
            u"LibreOffice) to export recalculated values.",
        MessageIcon::Warning);
    return true;
}

std::filesystem::path WorkbookCommands::OpenWorkbook() const
{
    if (!link_.Started() || listing_.openedPath.empty())
        return {};
    return std::filesystem::path(ToUtf8(listing_.openedPath));
}

} // namespace velmora
