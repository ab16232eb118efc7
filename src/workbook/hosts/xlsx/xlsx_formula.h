// The references of a formula in stored form (no leading "="), found without building tokens:
// moving a formula to another cell, as when a shared formula's text is given to one of the
// cells that share it, and the scanner the row operations rewrite references with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::xlsx {

// The formula as it reads rows and columns further on. Texts in quotes, quoted sheet names,
// structured references and names stay; a reference moved off the sheet becomes #REF!.
std::string ShiftFormula(std::string_view formula, std::int64_t rows, std::int64_t columns);

// One corner of a reference; a part the shape has not (the row of "A:B") is 0.
struct RefCorner
{
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    bool columnAbsolute = false;
    bool rowAbsolute = false;
};

// A reference as written: an optional sheet part ("Items!", "'It''s'!", "First:Last!",
// "[1]Items!"), then a cell, an area of cells, whole rows ("3:5") or whole columns ("A:C").
struct FormulaRef
{
    enum class Shape { Cell, Area, Rows, Columns };
    Shape shape = Shape::Cell;
    RefCorner first;
    RefCorner last; // first again for a cell
    // Offsets into the formula: the whole reference and where its cells part starts.
    std::size_t begin = 0;
    std::size_t cellsBegin = 0;
    std::size_t end = 0;
    // The sheet names as written, quotes and the doubled quotes inside them kept: empty
    // without a sheet part; lastSheet differs from firstSheet only for a 3-D reference.
    std::string_view firstSheet;
    std::string_view lastSheet;
    bool quoted = false;   // the sheet part in single quotes ('' then stands for ')
    bool external = false; // [n]Sheet!A1: a cell of another workbook
};

// Walks a formula's references left to right. Skips texts in double quotes, array constants,
// error literals, structured references (Table1[Col], [#This Row]), function names and
// defined names; each reference comes whole, its sheet part included.
class FormulaScanner
{
public:
    explicit FormulaScanner(std::string_view formula) : f_(formula) {}
    bool Next(FormulaRef& ref);

private:
    std::string_view f_;
    std::size_t i_ = 0;
};

// Whether a sheet name as a reference writes it (quoted: '' for ') names the sheet, letters
// compared without regard to ASCII case, as the spreadsheet compares sheet names.
bool SheetNameIs(std::string_view written, bool quoted, std::string_view sheet);

// Appends the corner's text ("$B$7", "C", "$5", as its shape has it).
void AppendColumn(std::string& out, const RefCorner& corner);
void AppendRow(std::string& out, const RefCorner& corner);

} // namespace velmora::xlsx
