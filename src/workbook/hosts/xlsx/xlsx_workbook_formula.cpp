// The Formula property of a cell, read and put.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_formula.h"

#include <limits>

namespace velmora::xlsx {

// Gives a cell's formula as text that begins with '=' and writes such text back. A read tries the
// cell's own formula, then an array formula that covers the cell, and last the value from GetValue
// turned into text. A write passes text without a leading '=' to SetText and stores the rest
// without the sign. The sheet index must be valid, since sheets_ is indexed with it directly.
bool Workbook::GetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                          std::u16string& formula, std::string& error)
{
    formula.clear();
    Sheet* state = sheets_[sheet].state ? sheets_[sheet].state.get() : LoadedSheet(sheet, error);
    if (!state || (state->pending() && !Reach(sheet, *state, row, error)))
        return false;
    CellFormula found;
    if (state->FormulaOf(row, column, found)) {
        // A shared formula's other cells read its first cell's text, moved to where they are.
        CellFormula master;
        // The shift is the distance from the first cell: a first cell in row 2 read from row 5 of
        // the same column gives 3 rows and 0 columns. The signed casts let the distance be
        // negative.
        if (found.type == "shared" && found.ref.empty() && state->SharedMaster(found.si, master))
            found.text = ShiftFormula(master.text, std::int64_t(row) - master.row,
                                      std::int64_t(column) - master.column);
        formula = u"=" + FromUtf8(found.text);
        return true;
    }
    // The other cells of an array formula give its formula, as a spreadsheet gives it.
    if (state->ArrayCovering(row, column, found)) {
        formula = u"=" + FromUtf8(found.text);
        return true;
    }
    automation::Variant value;
    if (!GetValue(sheet, row, column, value, error))
        return false;
    const bool ok = automation::Succeeded(
        automation::VariantToText(&value, formula, std::numeric_limits<std::size_t>::max()));
    automation::VariantClear(&value);
    if (!ok)
        error = "the cell's value cannot be given as text";
    return ok;
}

bool Workbook::SetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                          std::u16string_view formula, std::string& error)
{
    if (formula.empty() || formula[0] != u'=')
        return SetText(sheet, row, column, formula, error);
    if (formula.size() == 1) {
        error = "the formula is empty";
        return false;
    }
    // Below 0x20, XML 1.0 takes only these three characters. The test comes before ForCellWrite,
    // so a refused formula leaves the sheet as it was.
    for (char16_t c : formula) {
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
            error = "the formula holds a character a workbook cannot store";
            return false;
        }
    }
    const std::string text = ToUtf8(formula.substr(1));
    Sheet* state = ForCellWrite(sheet, row, column, error);
    if (!state)
        return false;
    // The formula the cell already holds stays as it is, with its value.
    CellFormula held;
    if (state->FormulaOf(row, column, held) && held.type.empty() && held.text == text)
        return true;
    // This must come before Write, while the cells still hold the values that earlier reads gave
    // out.
    if (!handedOutKnown_)
        RememberAll();
    CellInput input;
    input.kind = CellInput::Kind::Formula;
    input.stored = text;
    bool formulaReplaced = false;
    WroteOutside(sheet);
    if (!state->Write(row, column, input, formulaReplaced, error))
        return false;
    // The flag is joined, not assigned: a later write that replaces no formula must not clear it,
    // because Save drops the calculation chain by it.
    formulaReplaced_ = formulaReplaced_ || formulaReplaced;
    return true;
}

bool Workbook::HasFormulaInColumns(std::size_t sheet, std::uint32_t lastColumn,
                                   std::string& error)
{
    Sheet* state = sheets_[sheet].state ? sheets_[sheet].state.get() : LoadedSheet(sheet, error);
    if (!state)
        return false;
    return state->FormulaInColumns(lastColumn, error);
}

} // namespace velmora::xlsx
