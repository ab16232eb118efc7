// What a workbook engine gives the object model (object_model.h): one open workbook, its
// sheets, their cells as values, and its save. The six automation objects, their members,
// argument checks and errors are written once above this; an engine implements only this.
//
// Sheets are 0-based among all of the workbook's sheets; rows and columns are 1-based and
// within the sheet's limits (cell_text.h). Cell members are asked only of worksheets. Every
// failure gives its reason in words for the user (UTF-8).
#pragma once

#include "workbook/automation/automation.h"
#include "workbook/cell_text.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::hosts {

enum class SheetKind : std::uint8_t { Worksheet, Chartsheet, Other };

// A value put into a cell other than a text: nothing (the cell emptied), a number or a
// boolean.
struct TypedValue
{
    enum class Kind : std::uint8_t { Empty, Number, Boolean };
    Kind kind = Kind::Empty;
    double number = 0; // finite
    bool boolean = false;
};

class Book
{
public:
    virtual ~Book() = default;

    // The file it was opened from (absolute), which Save replaces.
    virtual const std::filesystem::path& Path() const = 0;
    virtual std::size_t SheetCount() const = 0;
    virtual const std::u16string& SheetName(std::size_t sheet) const = 0;
    virtual SheetKind Kind(std::size_t sheet) const = 0;

    // A cell as the Value property gives it: VT_EMPTY, VT_R8, VT_DATE, VT_BOOL, VT_BSTR or
    // VT_ERROR; the caller owns what value receives.
    virtual bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                          automation::Variant& value, std::string& error) = 0;
    // The cells of rect, row-major into values (rect.Cells() of them, VT_EMPTY on entry). One
    // GetValue each unless the engine has a better way; on failure the caller clears them.
    virtual bool GetValues(std::size_t sheet, const cells::CellRect& rect,
                           automation::Variant* values, std::string& error);
    // A text put into a cell as a person typing it gets it (the engine decides what reads as a
    // number); the empty text empties it.
    virtual bool SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                         std::u16string_view text, std::string& error) = 0;
    virtual bool SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                          const TypedValue& value, std::string& error) = 0;
    // The smallest rectangle of cells that hold a value (a formula counts); empty when none.
    virtual bool GetUsedRange(std::size_t sheet, cells::CellRect& rect, bool& empty,
                              std::string& error) = 0;
    // Whether formulas in columns 1 to lastColumn of the sheet may still show their values of
    // before this session's writes (an engine that recalculates answers false).
    virtual bool StaleFormulas(std::size_t sheet, std::uint32_t lastColumn) = 0;

    // Row operations, as a spreadsheet's own row delete and insert make them: the rows below
    // move with everything they hold (values, types, formulas, styles, rich text, comments,
    // row properties, merged ranges), and every reference in the workbook follows the cells it
    // names (formulas on every sheet, defined names, conditional formats, validations, merges,
    // hyperlinks, tables and autofilters, print areas); a reference to a deleted cell becomes
    // #REF!. row is the first row (1-based), count at least 1. An engine that cannot answers
    // false with its reason and changes nothing.
    virtual bool DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                            std::string& error);
    // Empty rows before row, formatted as the row above them, as a spreadsheet inserts them.
    virtual bool InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                            std::string& error);
    // The Formula property: a formula's text with its leading "=" (A1 style, as a spreadsheet
    // shows it), else the cell's value as text, the empty text for an empty cell.
    virtual bool GetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                            std::u16string& formula, std::string& error);
    // A text that starts with "=" puts that formula; any other text is put as SetText puts it.
    virtual bool SetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                            std::u16string_view formula, std::string& error);
    // Whether the cell holds a formula. By default from GetFormula and GetValue: a Formula
    // that starts with "=" and does not read as the cell's text.
    virtual bool HasFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                            bool& has, std::string& error);

    // Undo steps. What the book changes between BeginStep and EndStep (cell puts, formulas, row
    // operations) is one step, one that changed nothing too (its undo changes nothing), so
    // that a caller's steps and the book's stay one for one; UndoStep gives the book back as it was before the last step
    // that is not undone yet: every cell, row, reference, style and part as it was, but for
    // the recalculation flag and the order of shared strings. Changes made outside a step are
    // not recorded (and never touch what a recorded step changed). ForgetSteps drops them all
    // (a new import); a Save keeps them. Steps do not nest.
    virtual void BeginStep() {}
    virtual void EndStep() {}
    virtual bool UndoStep(std::string& error);
    virtual std::size_t UndoSteps() const { return 0; }
    virtual void ForgetSteps() {}

    // A workbook opened read-only (asked for, or another program holds it) refuses Save with
    // this reason, whichever engine holds it; the opener sets it.
    void SetReadOnly(std::string reason) { readOnly_ = std::move(reason); }
    const std::string& ReadOnlyReason() const { return readOnly_; }
    // What other programs see while the workbook is open for editing (its lock file); let go
    // with the book, after the engine's own teardown.
    void HoldLock(std::shared_ptr<const void> lock) { lock_ = std::move(lock); }

    // Whether it holds writes not saved yet.
    virtual bool Modified() const = 0;
    // Into its own file, in its own format. A file that changed on disk since it was opened or
    // last saved is not replaced (changedOnDisk tells so) unless overwriteChanged.
    virtual bool Save(bool overwriteChanged, std::string& error, bool& changedOnDisk) = 0;

private:
    std::string readOnly_;
    std::shared_ptr<const void> lock_;
};

// How an open treats what it may refuse.
struct OpenOptions
{
    // A workbook another program holds locked opens read-only (its Save refused) instead of
    // being refused; only when the user agreed.
    bool readOnlyIfLocked = false;
    // Opened for reading only: no lock taken, whoever holds one; Save refused.
    bool readOnly = false;
};

// Why an open failed, besides the reason in words.
enum class OpenRefusal : std::uint8_t { Other, Locked };

// Opens the workbook at path (absolute) with an engine; null with the reason.
using BookOpener = std::function<std::unique_ptr<Book>(
    const std::filesystem::path& path, const OpenOptions& options, std::string& error,
    OpenRefusal& refusal)>;

} // namespace velmora::hosts
