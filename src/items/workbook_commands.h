// The frame's three workbook commands without their dialogs: Excel open (once a path and a
// sheet were chosen), Excel save and item extract.
#pragma once

#include "common/messages.h"
#include "common/save_data_file.h"
#include "common/text_table.h"
#include "items/item_editor.h"
#include "workbook/sheet_listing.h"
#include "workbook/workbook_link.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora {

inline constexpr std::u16string_view kItemListFileName = u"ItemList.vkit";

class WorkbookCommands
{
public:
    // imageTable is the image information table (it belongs to the image info editor).
    WorkbookCommands(WorkbookLink& link, ItemEditor& items, TextTable& imageTable,
                     MessageSink& messages);

    // The open-file dialog gave `path`: it becomes the requested path and the sheet dialog's
    // start opens it (when it is not the workbook opened last) and lists its sheets. A workbook
    // another program holds locked opens read-only only when the user agreed.
    const SheetListing& StartExcelOpen(const std::u16string& path,
                                       LockedWorkbook locked = LockedWorkbook::Refuse);
    // The sheet dialog closed with OK on 0-based position sheetIndex (-1: nothing chosen).
    // Without a sheet that can be selected nothing is imported and the tables stay as they
    // were; true when the import ran and read the item worksheet (else ItemEditor's
    // ImportFailure says why).
    bool FinishExcelOpen(std::int32_t sheetIndex);
    // Both steps.
    bool ExcelOpen(const std::u16string& path, std::int32_t sheetIndex);

    // Image table back into worksheet 2, then the workbook saved; false when the save failed.
    // A workbook that changed on disk since it was opened is saved over only when asked to.
    bool ExcelSave(bool overwriteChangedFile = false);
    // The All table as ItemList.vkit; the outcome is told through the messages. The open
    // workbook itself is never the target.
    SaveResult
    ItemExtract(const std::filesystem::path& target = std::filesystem::path(kItemListFileName));
    // The workbook the link holds open; empty when none is.
    std::filesystem::path OpenWorkbook() const;
    // Warns that formulas in columns 1 to lastColumn of the item sheet show values of before
    // edits (this session's, or an earlier one's saved since), naming where they are shown;
    // true when it did.
    bool WarnOfStaleFormulas(std::uint32_t lastColumn, const MessageText& where);

    SheetListing& Listing() { return listing_; }
    const SheetListing& Listing() const { return listing_; }
    WorkbookLink& Link() { return link_; }

private:
    WorkbookLink& link_;
    ItemEditor& items_;
    TextTable& imageTable_;
    MessageSink& messages_;
    // The frame keeps one sheet dialog for its whole life.
    SheetListing listing_;
};

} // namespace velmora
