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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::xlsx {

enum class SheetKind { Worksheet, Chartsheet, Other };

// Text as typed into a cell: a number when it reads as one, the empty text clears, anything
// else (a leading "=" too) stays text.
CellInput CellInputFromText(std::u16string_view text);

// Velmora's mark of the formulas a save of its own left stale, an extension of the workbook
// part (other programs skip extensions they do not know): worksheet parts and their checksums.
void ReadStaleMark(const pugi::xml_node& extLst, std::map<std::string, std::uint32_t>& parts);
void WriteStaleMark(pugi::xml_node workbook, const std::map<std::string, std::uint32_t>& parts);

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
    // Whether the worksheet's formulas show values an earlier save of Velmora's left as they
    // were before its edits: the workbook asks for a recalculation on open, and Velmora's mark
    // names the sheet's part with the checksum it had then. A program that recalculates and
    // saves drops the mark or changes the part; other writers' own recalculation flag (set by
    // some on every file they write) says nothing of Velmora's edits and is no mark.
    bool FormulasLeftStale(std::size_t sheet) const;

    // A worksheet's cell as the Value property gives it: VT_EMPTY, VT_R8, VT_DATE, VT_BSTR,
    // VT_BOOL or VT_ERROR. The caller owns what value receives.
    bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  automation::Variant& value, std::string& error);
    bool SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  const CellInput& input, std::string& error);
    // A text put into a cell. The text the cell reads as already leaves it exactly as it is;
    // a text a read of this workbook gave goes back as the value it came from (its style too
    // where the cell has none); any other text is stored as a person typing it would get it.
    bool SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                 std::u16string_view text, std::string& error);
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

    // The value behind a text that reads gave out.
    struct Origin
    {
        enum class Kind : std::uint8_t {
            Number,
            SharedPlain,
            Plain,
            SharedRich,
            Rich,
            Boolean,
            Error,
            Date
        };
        Kind kind = Kind::Plain;
        bool ambiguous = false;  // cells of other values gave the same text
        bool styleMixed = false; // cells of other formats gave it
        std::uint32_t style = 0;
        std::string payload; // the <v> text, or the content of a rich <is>
    };

    Workbook() = default;
    // The usual cells' values; false for the rest, which CellValue reads. Inlined: the path of
    // most reads.
    [[gnu::always_inline]] inline bool QuickValue(const xlsx::Sheet& state, const CellSlot& cell,
                                                  automation::Variant& value) const;
    bool ReadValue(const xlsx::Sheet& state, const CellSlot& cell, std::uint32_t row,
                   std::uint32_t column, automation::Variant& value, std::string& error) const;
    bool ReadsAs(const xlsx::Sheet& state, const CellSlot& cell, std::uint32_t row,
                 std::uint32_t column, std::u16string_view text);
    void Remember(const xlsx::Sheet& state, const CellSlot& cell, const automation::Variant& value);
    void RememberText(const xlsx::Sheet& state, const CellSlot& cell, std::u16string_view text);
    void RememberAll();
    bool IsDateStyle(std::uint32_t style) const
    {
        return style < dateStyles_.size() && dateStyles_[style];
    }
    // A cell format like base that shows a date, added when the workbook has none.
    std::optional<std::uint32_t> DateStyle(std::uint32_t base, bool withTime);
    bool StylesChanges(std::vector<PartChange>& changes, std::string& error);
    bool RecalculationChanges(std::vector<PartChange>& changes, std::string& error);
    bool ReadWorkbookParts(std::string& error);
    bool ReadSharedStrings(const std::string& part, std::string& error);
    bool ReadStyles(const std::string& part, std::string& error);
    xlsx::Sheet* LoadedSheet(std::size_t sheet, std::string& error);
    // The rows of a scanned sheet through row indexed, or (row 0) every value's place known.
    bool Reach(std::size_t sheet, xlsx::Sheet& state, std::uint32_t row, std::string& error);
    bool CellValue(const xlsx::Sheet& state, const CellSlot& cell, std::uint32_t row,
                   std::uint32_t column, automation::Variant& value, std::string& error) const;
    // A text or inline string cell's text, in a buffer the next read reuses.
    std::u16string_view CellText(const xlsx::Sheet& state, const CellSlot& cell) const;
    bool CalcChainChanges(std::vector<PartChange>& changes, std::string& error);

    std::unique_ptr<Package> package_;
    WorkbookLimits limits_;
    std::vector<SheetEntry> sheets_;
    bool date1904_ = false;
    std::string workbookPart_;
    std::string calcChainPart_;
    bool fullCalcOnLoad_ = false;
    // Velmora's mark: the worksheet parts its save left with stale formulas, and their
    // checksums then.
    std::map<std::string, std::uint32_t> staleParts_;
    bool formulaReplaced_ = false;
    // Shared strings, decoded once: spans into one text.
    std::u16string sharedText_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sharedSpans_;
    std::vector<bool> sharedRich_;
    // Per cell format (cellXfs index): whether its number format shows a date or time.
    std::vector<bool> dateStyles_;
    std::string stylesPart_;
    std::size_t readXfCount_ = 0;
    bool hasCellXfs_ = false;
    // Formats added for dates: the format each copies and its number format.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> addedXfs_;
    std::map<std::pair<std::uint32_t, bool>, std::uint32_t> dateXfFor_;
    // Texts reads gave out. Until the first write only the cells are marked; the texts are
    // made then, once.
    struct TextHash
    {
        using is_transparent = void;
        // FNV-1a over the units: the texts are short, and are hashed at every write.
        std::size_t operator()(std::u16string_view text) const
        {
            std::uint64_t hash = 0xcbf29ce484222325u;
            for (char16_t unit : text)
                hash = (hash ^ unit) * 0x100000001b3u;
            return static_cast<std::size_t>(hash);
        }
    };
    std::unordered_map<std::u16string, Origin, TextHash, std::equal_to<>> handedOut_;
    std::u16string scratch_; // a cell's text, compared with what a write puts there
    mutable std::string utf8Scratch_;
    mutable std::u16string textScratch_;
    mutable std::vector<char16_t> units_;
    bool handedOutKnown_ = false;
};

} // namespace velmora::xlsx
