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
        messages_.Show(Ui(messages::kDataErrorCaption),
                       Ui(u"%1; nothing was exported").Arg(items_.ImportFailure()),
                       MessageIcon::Error);
        return {SaveStatus::Failed, ToUtf8(items_.ImportFailure()),
                MessageText(u"%1").Arg(items_.ImportFailure())};
    }
    SaveOptions options;
    options.sources.push_back(OpenWorkbook());
    SaveResult saved = SaveItemListFile(items_.All(), target, messages_, options);
    messages_.Note(
        saved
            ? Ui(u"추출: %1, %2개").Arg(target.filename().u16string()).Arg(items_.All().RowCount())
            : Ui(u"추출하지 않았습니다: %1").Arg(target.filename().u16string()));
    if (saved)
        WarnOfStaleFormulas(kItemColumnCount, Ui(u"the exported columns"));
    return saved;
}

bool WorkbookCommands::WarnOfStaleFormulas(std::uint32_t lastColumn, const MessageText& where)
{
    // The built-in host calculates nothing: after edits, this session's or those an earlier
    // one saved, a formula's value is the one the file stored before them.
    if (!link_.FormulasNotRecalculated(lastColumn))
        return false;
    messages_.Show(Ui(u"Warning"),
                   Ui(u"Formulas in %1 were not recalculated after the edits: the built-in "
                      u"workbook engine keeps the values the file stored. Open the workbook "
                      u"with the LibreOffice engine (velmora-cli --engine libreoffice, or in the "
                      u"window %2) to export recalculated values.")
                       .Arg(where)
                       .Arg(Ui(u"보기 > 엑셀 엔진 > LibreOffice")),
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
