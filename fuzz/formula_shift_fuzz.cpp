// Seeds: fuzz/corpus/formula_shift, dictionary fuzz/formula_shift.dict.
// A formula's references rewritten: 2 bytes of rows and 2 of columns, then the formula.
// - A shared formula's text moved to another cell by the rows and columns: moved there and
//   back, a formula with no reference pushed off the sheet reads as it was moved by nothing;
//   moved by nothing twice, it stays.
// - A row operation on a workbook's sheet (row, count, kind and sheets taken from the same 4
//   bytes): the rewrite never grows without bound, says "unchanged" only when it wrote nothing
//   and "changed" only with another text; a delete followed by the insert back (and an insert
//   followed by the delete), on a formula whose references stay clear of the rows they would
//   lose or push off, gives the original text.
#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_row_shift.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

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

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// What a rewrite answered, checked: the text it stands for.
std::string Text(xlsx::ShiftResult result, std::string_view before, const std::string& out)
{
    Check(result != xlsx::ShiftResult::Unchanged || out == "untouched");
    Check(result != xlsx::ShiftResult::Changed || out != before);
    Check(out.size() <= 4 * before.size() + 16);
    return result == xlsx::ShiftResult::Changed ? out : std::string(before);
}

// Whether every row a reference names is outside first..last and above the last rows that an
// insert of count rows would push off.
bool ClearOf(std::string_view formula, std::uint32_t first, std::uint32_t last,
             std::uint32_t count, bool allowThreeD)
{
    xlsx::FormulaScanner scanner(formula);
    xlsx::FormulaRef ref;
    while (scanner.Next(ref)) {
        if (!allowThreeD && ref.firstSheet.data() != ref.lastSheet.data())
            return false;
        if (ref.shape == xlsx::FormulaRef::Shape::Columns)
            continue;
        std::uint32_t top = std::min(ref.first.row, ref.last.row);
        std::uint32_t bottom = std::max(ref.first.row, ref.last.row);
        if (bottom + count >= xlsx::kMaxRow || !(bottom < first || top > last))
            return false;
    }
    return true;
}

void RowOperations(const std::uint8_t* data, std::string_view formula)
{
    const std::vector<std::string> sheets = {"First", "Items", "Last", "It's 품목"};
    const std::uint32_t row = 1 + (data[0] | data[1] << 8) % 48;
    const std::uint32_t count = 1 + data[2] % 4;
    const std::size_t operated = data[3] & 3;
    const std::size_t formulaSheet = (data[3] >> 2) & 3;
    auto make = [&](xlsx::RowOperation::Kind kind) {
        return *xlsx::RowShift::Make(sheets, operated, {kind, row, count});
    };
    const xlsx::RowShift remove = make(xlsx::RowOperation::Kind::Delete);
    const xlsx::RowShift insert = make(xlsx::RowOperation::Kind::Insert);
    std::string out = "untouched";
    auto formulaRewrite = [&](const xlsx::RowShift& shift, std::string_view text) {
        out = "untouched";
        return Text(shift.RewriteFormula(text, formulaSheet, out), text, out);
    };

    const std::string removed = formulaRewrite(remove, formula);
    const std::string inserted = formulaRewrite(insert, formula);
    if (Count(formula, "#REF!") == 0) {
        if (ClearOf(formula, row, row + count - 1, count, true))
            Check(formulaRewrite(insert, removed) == formula);
        if (ClearOf(formula, 0, 0, count, false))
            Check(formulaRewrite(remove, inserted) == formula);
    }

    // The other texts a row operation rewrites: no crash, no growth, honest answers.
    for (const xlsx::RowShift* shift : {&remove, &insert}) {
        out = "untouched";
        Text(shift->RewriteDefinedName(formula, out), formula, out);
        for (auto kind : {xlsx::RowShift::RefList::Plain, xlsx::RowShift::RefList::MergedCells,
                          xlsx::RowShift::RefList::Formatted}) {
            out = "untouched";
            auto result = shift->RewriteRefList(formula, kind, out);
            if (result != xlsx::ShiftResult::Gone)
                Text(result, formula, out);
        }
        out = "untouched";
        Text(shift->RewriteAnchoredFormula(formula, formulaSheet, "B3:B9 D2", out), formula, out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::int64_t rows = std::int16_t(data[0] | data[1] << 8);
    const std::int64_t columns = std::int16_t(data[2] | data[3] << 8);
    const std::string_view formula(reinterpret_cast<const char*>(data) + 4, size - 4);

    RowOperations(data, formula);

    const std::string still = xlsx::ShiftFormula(formula, 0, 0);
    Check(xlsx::ShiftFormula(still, 0, 0) == still);
    const std::string moved = xlsx::ShiftFormula(formula, rows, columns);
    if (Count(moved, "#REF!") != Count(formula, "#REF!"))
        return 0;
    Check(xlsx::ShiftFormula(moved, -rows, -columns) == still);
    return 0;
}
