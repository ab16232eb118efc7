// One open .xlsx/.xlsm workbook: its sheets in order, the cells of each worksheet indexed by
// row and column once the sheet is first used, reads and writes of single cells, and a save
// that rewrites only what was written.
#pragma once

#include "workbook/automation/automation.h"
#include "workbook/hosts/xlsx/xlsx_package.h"
#include "workbook/hosts/xlsx/xlsx_sheet.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xlsx {

enum class SheetKind { Worksheet, Chartsheet, Other };

// Text as typed into a cell: a number when it reads as one, the empty text clears, anything
// else (a leading "=" too) stays text.
CellInput CellInputFromText(std::u16string_view text);

struct WorkbookLimits
{
    PackageLimits package;
    SheetOptions sheet;
};

class Workbook
{
public:
    // The reason of a failure goes to error, in words for the user.
    static std::unique_ptr<Workbook> Open(const std::filesystem::path& path, std::string& error,
                                          const WorkbookLimits& limits = {});
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const std::filesystem::path& path() const;
    std::size_t SheetCount() const { return sheets_.size(); }
    const std::u16string& SheetName(std::size_t sheet) const { return sheets_[sheet].name; }
    SheetKind Kind(std::size_t sheet) const { return sheets_[sheet].kind; }
    bool modified() const;

    // A worksheet's cell as the Value property gives it: VT_EMPTY, VT_R8, VT_DATE, VT_BSTR,
    // VT_BOOL or VT_ERROR. The caller owns what value receives.
    bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  automation::Variant& value, std::string& error);
    bool SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  const CellInput& input, std::string& error);
    // The smallest rectangle of cells that hold a value (a formula counts); empty when none.
    bool GetUsedRange(std::size_t sheet, CellRect& rect, bool& empty, std::string& error);
    // See Package::Save for a file that changed on disk since it was opened.
    bool Save(std::string& error, bool replaceChanged = false, bool* changedOnDisk = nullptr);

private:
    struct SheetEntry
    {
        std::u16string name;
        SheetKind kind = SheetKind::Other;
        std::string part;
        std::unique_ptr<xlsx::Sheet> state;
        std::string failure; // why the part could not be read, once tried
    };

    Workbook() = default;
    bool ReadWorkbookParts(std::string& error);
    bool ReadSharedStrings(const std::string& part, std::string& error);
    bool ReadStyles(const std::string& part, std::string& error);
    xlsx::Sheet* LoadedSheet(std::size_t sheet, std::string& error);
    bool CellValue(const xlsx::Sheet& state, const CellSlot& cell, std::uint32_t row,
                   std::uint32_t column, automation::Variant& value, std::string& error) const;
    bool CalcChainChanges(std::vector<PartChange>& changes, std::string& error);

    std::unique_ptr<Package> package_;
    WorkbookLimits limits_;
    std::vector<SheetEntry> sheets_;
    bool date1904_ = false;
    std::string workbookPart_;
    std::string calcChainPart_;
    bool formulaReplaced_ = false;
    // Shared strings, decoded once: spans into one text.
    std::u16string sharedText_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sharedSpans_;
    // Per cell format (cellXfs index): whether its number format shows a date or time.
    std::vector<bool> dateStyles_;
};

} // namespace velmora::xlsx
