// Seeds: fuzz/corpus/formula_shift, dictionary fuzz/formula_shift.dict.
// A shared formula's text moved to another cell (what a save does when the cell that holds a
// shared formula is overwritten): 2 bytes of rows and 2 of columns to move by, then the formula.
// Moved there and back, a formula with no reference pushed off the sheet reads as it was
// moved by nothing; moved by nothing twice, it stays.
#include "workbook/hosts/xlsx/xlsx_formula.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace velmora;

namespace {

std::size_t Count(std::string_view text, std::string_view part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::int64_t rows = std::int16_t(data[0] | data[1] << 8);
    const std::int64_t columns = std::int16_t(data[2] | data[3] << 8);
    const std::string_view formula(reinterpret_cast<const char*>(data) + 4, size - 4);

    const std::string still = xlsx::ShiftFormula(formula, 0, 0);
    if (xlsx::ShiftFormula(still, 0, 0) != still)
        std::abort();
    const std::string moved = xlsx::ShiftFormula(formula, rows, columns);
    if (Count(moved, "#REF!") != Count(formula, "#REF!"))
        return 0;
    if (xlsx::ShiftFormula(moved, -rows, -columns) != still)
        std::abort();
    return 0;
}
