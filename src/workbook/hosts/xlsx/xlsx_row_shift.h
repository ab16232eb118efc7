// The references of a workbook after a row delete or insert on one of its sheets, as the
// spreadsheet's own row operation leaves them: references follow the cells they name (absolute
// and relative alike: the operation moves cells, not formulas), a reference to deleted cells
// becomes #REF!, a range partly deleted shrinks, rows inserted inside a range widen it. The
// texts are those of the .xlsx parts: formulas in stored form (no leading "="), space-separated
// reference lists (sqref), sheet names in UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xlsx {

struct RowOperation
{
    enum class Kind { Delete, Insert };
    Kind kind = Kind::Delete;
    // The first row deleted, or the row the new rows go before (1-based).
    std::uint32_t row = 1;
    std::uint32_t count = 1;
};

// Unchanged: the text stays as it is, byte for byte (nothing was written to out). Changed: out
// holds the new text. Gone: nothing of a reference list is left (a merged range, a format's or
// validation's range, a hyperlink wholly deleted: the caller removes the element).
enum class ShiftResult { Unchanged, Changed, Gone };

class RowShift
{
public:
    // Nothing for an operation outside the sheet (row 0 or past the last row, count 0, a
    // delete past the last row, an operated sheet not among the sheets).
    static std::optional<RowShift> Make(std::vector<std::string> sheets, std::size_t operatedSheet,
                                        RowOperation operation);

    // A cell formula (shared and array formulas included) of the sheet with index formulaSheet.
    // References without a sheet part shift when it is the operated sheet; qualified ones
    // ('Items'!A1, Items!A1:B2) when they name it; a 3-D reference (First:Last!A1) whose span
    // holds the operated sheet and others changes its size, not its place, as LibreOffice does:
    // it shrinks by the deleted rows inside it (#REF! when none is left) and widens by rows
    // inserted inside it. References of other workbooks ([1]Items!A1), texts, structured
    // references, names and functions stay. A reference pushed past the last row becomes
    // #REF!, but a range's end there stays at the last row (a range reaching it keeps reaching
    // it), and a range of whole columns (A1:A1048576) never moves. #REF! replaces the sheet
    // part too, and a range that comes to span all rows is written as whole columns (A:A), as
    // LibreOffice writes both. A formula that names no moved cell costs a scan and no
    // allocation.
    ShiftResult RewriteFormula(std::string_view formula, std::size_t formulaSheet,
                               std::string& out) const;

    // A defined name's formula (print areas and titles included). Only qualified references
    // can name the operated sheet, and only their absolute rows move: a relative row in a name
    // is an offset from the cell that uses it, which a row operation does not change.
    ShiftResult RewriteDefinedName(std::string_view formula, std::string& out) const;

    // A reference list of the operated sheet's own parts: a sqref (conditional formats, data
    // validations, selections), a merged range, a hyperlink's, table's or autofilter's ref, the
    // dimension. An item wholly deleted drops out, a range partly deleted shrinks (one cell
    // left is written as a cell). Unlike in formulas, a range reaching the last row stops
    // reaching it when the last rows are deleted. The dimension comes back shifted as a range;
    // the used columns can still shrink when the deleted rows held their only cells, which
    // only the cells tell.
    enum class RefList {
        Plain,
        // A merged range also goes when its top-left cell (the one it shows) is deleted or
        // when one cell is left.
        MergedCells,
        // Conditional formats and validations also take rows inserted just below them, as
        // the inserted rows take the formats of the row above.
        Formatted,
    };
    ShiftResult RewriteRefList(std::string_view list, RefList kind, std::string& out) const;

    // A conditional format's or data validation's formula, relative to the top-left cell of its
    // range (sqref, before the operation) on the sheet formulaSheet. It is rewritten as the
    // formula of that cell is; when the operation deletes that cell but not the whole range,
    // as the formula of the cell that becomes the range's top-left one, so that the cells left
    // keep their condition.
    ShiftResult RewriteAnchoredFormula(std::string_view formula, std::size_t formulaSheet,
                                       std::string_view sqref, std::string& out) const;

    const RowOperation& Operation() const { return operation_; }

private:
    RowShift(std::vector<std::string> sheets, std::size_t operatedSheet, RowOperation operation);
    ShiftResult Rewrite(std::string_view formula, bool unqualifiedMoves, bool definedName,
                        std::string& out) const;
    std::optional<std::size_t> SheetIndex(std::string_view written, bool quoted) const;

    std::vector<std::string> sheets_;
    std::size_t operated_ = 0;
    RowOperation operation_;
};

} // namespace velmora::xlsx
