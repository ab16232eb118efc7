// A private headless office, driven through UNO, and the workbooks loaded in it. This header
// names no UNO type: the object model above it builds without the office's SDK, and what
// speaks UNO lives in a module (office_module.h) loaded when the first office is needed.
//
// Every call that reaches the office runs under a watchdog: an office that does not answer in
// time is killed, and the call fails with a reason. Every failure gives a reason in UTF-8.
#pragma once

#include "workbook/cell_text.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::lo {

// The package that brings the office, named in the message when it is missing.
inline constexpr const char* kOfficePackage = "libreoffice-calc-nogui";

// 1-based, inclusive.
using Rect = cells::CellRect;

// A cell as the office gives it. Booleans are numbers there, told apart by their format.
struct CellValue
{
    enum class Kind : std::uint8_t { Empty, Number, Text, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    std::u16string text; // the text, or an error's code ("#DIV/0!")
};

// What a cell's number format makes of its number.
enum class Shown : std::uint8_t { Number, Date, Boolean };

// A block of cells, row-major.
struct Block
{
    Rect rect;
    std::vector<CellValue> cells;
    std::vector<Shown> shown;
};

// A value to write: a number, or else a text (an empty text empties the cell).
struct CellInput
{
    bool isNumber = false;
    double number = 0;
    std::u16string text;
};

struct CellWrite
{
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    CellInput input;
};

class Office;

// A workbook loaded in the office. The office's module implements it; this side only calls.
class OfficeDocument
{
public:
    virtual ~OfficeDocument() = default;
    OfficeDocument(const OfficeDocument&) = delete;
    OfficeDocument& operator=(const OfficeDocument&) = delete;

    // The document, or null with the reason: missing, damaged, read as another format,
    // protected by a password, locked (unless readOnlyIfLocked; locked then tells so), or the
    // office failing.
    static std::unique_ptr<OfficeDocument> Load(const std::shared_ptr<Office>& office,
                                                const std::filesystem::path& path,
                                                bool readOnlyIfLocked, std::string& error,
                                                bool* locked = nullptr);
    // Opened read-only, because another program holds it.
    virtual bool ReadOnly() const = 0;

    virtual const std::vector<std::u16string>& SheetNames() const = 0;
    // Days from 1899-12-30 (where automation dates count from) to the document's day 0.
    virtual double DateOffset() const = 0;
    // The used area (empty: false in hasCells), its cells, and where formulas are.
    virtual bool ReadUsedArea(std::size_t sheet, Block& block, bool& hasCells,
                              std::vector<Rect>& formulas, std::string& error) = 0;
    virtual bool ReadBlock(std::size_t sheet, const Rect& rect, Block& block,
                           std::string& error) = 0;
    virtual bool FormulaCells(std::size_t sheet, const Rect& within, std::vector<Rect>& formulas,
                              std::string& error) = 0;
    // inputs row-major over rect.
    virtual bool Write(std::size_t sheet, const Rect& rect, const std::vector<CellInput>& inputs,
                       std::string& error) = 0;
    // Cell by cell, each as Write puts it: each is undone exactly (the office's undo of a block
    // write leaves what it put into cells that were empty).
    virtual bool WriteCells(std::size_t sheet, const std::vector<CellWrite>& writes,
                            std::string& error) = 0;
    // In the format it was loaded from, to another file; the document stays bound to its own.
    virtual bool StoreTo(const std::filesystem::path& target, std::string& error) = 0;

    // The office's own row removal and insertion: what the rows hold, and every reference to
    // them, follows as in the office's window. Rows 1-based; what the office refuses (a part
    // of an array formula, content pushed off the sheet) changes nothing.
    virtual bool DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                            std::string& error) = 0;
    virtual bool InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                            std::string& error) = 0;
    // A cell's formula as a spreadsheet shows it ("=G2+'Other sheet'!B3", English function
    // names, "," between arguments, whatever the office's locale); the empty text when it
    // holds none. WriteFormula reads the same language (formula with its "=").
    virtual bool ReadFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                             std::u16string& formula, std::string& error) = 0;
    virtual bool WriteFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                              std::u16string_view formula, std::string& error) = 0;
    // Each cell (row, column) that has no format of its own takes the format of the cell
    // above it, as a spreadsheet extends a list's formats; copied[i] tells whether it did.
    virtual bool ExtendFormats(std::size_t sheet,
                               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cells,
                               std::vector<bool>& copied, std::string& error) = 0;

    // Undo steps, in the office's undo manager. Only what is changed between BeginUndoStep
    // and EndUndoStep is recorded, as one undo action of the office (recorded tells whether it
    // holds one: a step that changed nothing leaves none). The office keeps the last
    // HeldUndoSteps() of them; UndoStep takes back the last one, and refuses when the office
    // no longer holds it.
    virtual bool BeginUndoStep(std::string& error) = 0;
    virtual bool EndUndoStep(bool& recorded, std::string& error) = 0;
    virtual bool UndoStep(std::string& error) = 0;
    virtual std::size_t HeldUndoSteps() const = 0;
    virtual bool ForgetUndoSteps(std::string& error) = 0;
    // After an undo moved rows back: the sheet's comments anchored to their cells again. The
    // office's undo leaves the caption of a comment it brought back anchored where its row
    // was, and an .ods save then drops the comment.
    virtual bool ReanchorComments(std::size_t sheet, std::string& error) = 0;

    // What the office holds within rect of every sheet, as text to compare two states of a
    // workbook by: each cell's type, value, shown text, formula, comment and format, each
    // row's height and visibility, and the workbook's named ranges.
    virtual bool Describe(const Rect& rect, std::u16string& text, std::string& error) = 0;
    virtual void Close() = 0;

protected:
    OfficeDocument() = default;
};

// The office process this process runs, started on first need; a second Velmora runs its own.
// It ends when the last holder lets it go, and never outlives this process.
std::shared_ptr<Office> AcquireOffice(std::string& error);
// True when an office could be started here (its module loads, its program is installed).
bool OfficeInstalled();

// Process id of the running office, 0 when none runs (for tests that make it fail).
int RunningOfficeProcess();
// True once this process has loaded the office's module, whether or not an office still runs.
bool OfficeLoaded();
// How long one call may take before the office counts as hung (default 120 s).
void SetCallTimeout(std::chrono::milliseconds timeout);
// The office's program folder: VELMORA_OFFICE_PROGRAM, or else /usr/lib/libreoffice/program.
void SetProgramFolder(std::filesystem::path folder);

} // namespace velmora::lo
