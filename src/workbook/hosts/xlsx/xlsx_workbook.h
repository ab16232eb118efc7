// One open .xlsx/.xlsm workbook: its sheets in order, the cells of each worksheet indexed by
// row and column once the sheet is first used, reads and writes of single cells, and a save
// that rewrites only what was written.
#pragma once

#include "workbook/automation/automation.h"
#include "workbook/hosts/xlsx/xlsx_package.h"
#include "workbook/hosts/xlsx/xlsx_row_parts.h"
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
    // What undo steps may keep (the bytes of the rows and references they replaced); past it
    // the oldest steps are let go.
    std::size_t undoBytes = std::size_t(64) << 20;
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

    // Row operations as a spreadsheet makes them (hosts::Book::DeleteRows and InsertRows): the
    // rows move with all they hold and every reference of the workbook follows. A refusal
    // (an array formula cut through, a table wholly deleted, rows pushed off the sheet) or a
    // part that cannot be read changes nothing.
    bool DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count, std::string& error);
    bool InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count, std::string& error);
    // The Formula property: "=" and the formula (a shared formula's as it reads in this cell),
    // else the value as a read gives it as text.
    bool GetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string& formula, std::string& error);
    // A text starting with "=" puts that formula (without a value until a spreadsheet
    // calculates it); any other is put as SetText puts it.
    bool SetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string_view formula, std::string& error);
    // Whether a cell in columns 1 to lastColumn holds a formula, as the sheet is now.
    bool HasFormulaInColumns(std::size_t sheet, std::uint32_t lastColumn, std::string& error);

    // Undo steps (hosts::Book::BeginStep): what changes between BeginStep and EndStep is one
    // step; UndoStep gives every part back as it was before the last one, byte for byte. The
    // steps keep at most WorkbookLimits::undoBytes; older steps are let go first. A step whose
    // sheet was written outside the steps since is not undone (its edits no longer fit).
    void BeginStep();
    void EndStep();
    bool UndoStep(std::string& error);
    std::size_t UndoSteps() const { return steps_.size(); }
    void ForgetSteps();

private:
    struct SheetEntry
    {
        std::u16string name;
        SheetKind kind = SheetKind::Other;
        std::string part;
        std::unique_ptr<xlsx::Sheet> state;
        std::string failure; // why the part could not be read, once tried
        std::uint64_t outsideWrites = 0; // writes made outside undo steps
        std::uint32_t sheetId = 0;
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
    void RememberAll(Sheet& state);
    // A sheet's state replaced by one made of bytes: kept, with what reads gave out of it,
    // until the first write remembers that (a row operation or an undo need not), a few of
    // them at most.
    void Retire(std::unique_ptr<Sheet>& state);
    bool IsDateStyle(std::uint32_t style) const
    {
        return style < dateStyles_.size() && dateStyles_[style];
    }
    // A cell format like base that shows a date, added when the workbook has none.
    std::optional<std::uint32_t> DateStyle(std::uint32_t base, bool withTime);
    bool StylesChanges(std::vector<PartChange>& changes, std::string& error);
    bool RecalculationChanges(std::vector<PartChange>& changes, std::string& error);
    bool RecalculationByTree(std::string_view bytes, std::map<std::string, std::uint32_t>& stale,
                             std::vector<PartChange>& changes, std::string& error);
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

    // What undoes one change of a part: its edits, or the whole bytes before where no edits
    // say it (a tree written in the step).
    struct PartRecord
    {
        std::string part;
        std::optional<std::size_t> sheet;
        PartUndo undo;
        std::optional<std::string> whole;
        bool dirtyBefore = false;
        std::uint64_t outsideWrites = 0; // the sheet's when the change was made
        std::size_t bytes() const { return undo.bytes() + (whole ? whole->capacity() : 0); }
    };
    struct Step
    {
        std::vector<PartRecord> parts; // in the order the changes were made
        std::size_t saves = 0;         // saves_ when it began
        std::uint64_t outsideWrites = 0; // outsideWrites_ when it began
        bool formulaReplaced = false;
        std::size_t addedXfs = 0;
        std::size_t bytes = 0;
        // The sheets it changed: whether each was unsaved before, and a tree's bytes then.
        std::map<std::size_t, bool> dirtyBefore;
        std::map<std::size_t, std::string> treeBefore;
    };
    // A part other than a worksheet as row operations left it.
    struct ChangedPart
    {
        std::string bytes;
        bool dirty = false;
    };

    bool RowOperationOn(std::size_t sheet, RowOperation operation, std::string& error);
    // The parts around the sheets a row operation may change, with what they are.
    bool PartsToShift(std::size_t sheet, std::vector<std::pair<std::string, PartKind>>& parts,
                      std::vector<std::size_t>& tableSheets, std::string& error);
    // A part's bytes as they are now (changed by row operations, or the package's).
    bool CurrentPart(const std::string& name, std::string_view& bytes, std::string& error);
    // A worksheet's bytes as they are now, its rows written in place spliced in first (as
    // a change of the open step, or silently outside one).
    bool SheetBytes(std::size_t sheet, std::string_view& bytes, std::string& error);
    // The same for a loaded sheet, outside a step's bookkeeping.
    bool Held(std::size_t sheet, std::string_view& bytes, std::string& error);
    bool ReplaceSheet(std::size_t sheet, std::string_view bytes, std::string& error);
    // Before a change to a worksheet: within a step, what the step needs to undo it.
    bool Touch(std::size_t sheet, std::string& error);
    // The writes of the open step into the sheet, recorded and spliced into its bytes.
    bool Settle(std::size_t sheet, std::string& error);
    void Record(PartRecord record);
    void WroteOutside(std::size_t sheet);
    // Ready for a write: loaded, and touched within a step.
    Sheet* ForWrite(std::size_t sheet, std::string& error);
    // The same for a write of a cell within the sheet, its row indexed.
    Sheet* ForCellWrite(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                        std::string& error);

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

    std::map<std::string, ChangedPart> changedParts_;
    // States replaced before the first write, for RememberAll.
    std::vector<std::unique_ptr<Sheet>> retired_;
    std::vector<Step> steps_;
    std::optional<Step> open_;
    std::size_t undoBytes_ = 0;
    std::size_t saves_ = 0;
    std::uint64_t outsideWrites_ = 0;
};

} // namespace velmora::xlsx
