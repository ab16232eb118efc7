// A cell's value read, as the Value property gives it: the usual cells straight from what the
// index holds, the rest through their text.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"

namespace velmora::xlsx {

using automation::Variant;

// Turns an indexed cell into a Variant by two paths. QuickValue takes plain numbers, shared
// strings and text; its false is no error but sends the cell on to CellValue, which handles dates,
// truth values and errors and reports what cannot be read. GetValue first makes sure that the row
// is indexed and also notes that the cell's value was given out, while ReadValue takes the same
// two paths without that note. Text passes through scratch buffers that the workbook keeps and
// uses again.
bool Workbook::QuickValue(const Sheet& state, const CellSlot& cell, Variant& value) const
{
    // The usual cells, read when the sheet was indexed, without the general path's setup.
    switch (cell.kind) {
    case ValueKind::Number:
        if (!cell.stored || !cell.readable || IsDateStyle(cell.style))
            return false;
        value = automation::MakeDouble(cell.number);
        return true;
    case ValueKind::Shared: {
        if (!cell.stored || !cell.readable || cell.sharedIndex >= sharedSpans_.size())
            return false;
        // Shared strings lie one after another in a single text, and each span gives a start and a
        // length in it. The index was checked against the number of spans just above.
        auto [start, length] = sharedSpans_[cell.sharedIndex];
        value = automation::MakeString(std::u16string_view(sharedText_).substr(start, length));
        return true;
    }
    case ValueKind::Text:
    case ValueKind::Inline:
        if (!state.HasValueElement(cell))
            return false;
        value = automation::MakeString(CellText(state, cell));
        return true;
    default:
        return false;
    }
}

bool Workbook::GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, Variant& value,
                        std::string& error)
{
    Sheet* state = sheets_[sheet].state ? sheets_[sheet].state.get() : LoadedSheet(sheet, error);
    if (!state)
        return false;
    if (!state->IndexedThrough(row) && !Reach(sheet, *state, row, error))
        return false;
    // The result is reset first, so a missing cell or one without a value gives an empty Variant
    // and success, not an error.
    value = Variant();
    auto* cell = const_cast<CellSlot*>(state->FindIndexedCell(row, column));
    if (!cell || !cell->hasValue)
        return true;
    if (!QuickValue(*state, *cell, value) && !CellValue(*state, *cell, row, column, value, error))
        return false;
    // The first read marks the cell. Before handedOutKnown_ is set the mark alone is enough,
    // because RememberAll comes later; after that the value has to be remembered here.
    if (!cell->handedOut) {
        cell->handedOut = true;
        if (handedOutKnown_)
            Remember(*state, *cell, value);
    }
    return true;
}

bool Workbook::ReadValue(const Sheet& state, const CellSlot& cell, std::uint32_t row,
                         std::uint32_t column, Variant& value, std::string& error) const
{
    return QuickValue(state, cell, value) || CellValue(state, cell, row, column, value, error);
}

bool Workbook::CellValue(const Sheet& state, const CellSlot& cell, std::uint32_t row,
                         std::uint32_t column, Variant& value, std::string& error) const
{
    auto fail = [&](const char* what) {
        error = "the cell " + CellRefText(row, column) + " holds " + what;
        return false;
    };
    // Numbers and shared strings were read when the sheet was indexed.
    if (cell.kind == ValueKind::Number || cell.kind == ValueKind::Shared) {
        // A cell with nothing stored leaves the Variant as the caller passed it and counts as
        // read.
        if (!cell.stored)
            return true;
        if (!cell.readable)
            return fail(cell.kind == ValueKind::Number ? "a number that is not one"
                                                       : "a shared string that does not exist");
    }
    std::string scratch;
    std::string_view text;
    if (cell.kind == ValueKind::Boolean || cell.kind == ValueKind::Error ||
        cell.kind == ValueKind::Date)
        text = state.StoredText(cell, scratch);
    switch (cell.kind) {
    case ValueKind::Number: {
        if (cell.style < dateStyles_.size() && dateStyles_[cell.style]) {
            // A date-styled number that has no date for its serial falls through and is given as a
            // plain double.
            if (auto date = SerialToAutomationDate(cell.number, date1904_)) {
                value = automation::MakeDate(*date);
                return true;
            }
        }
        value = automation::MakeDouble(cell.number);
        return true;
    }
    case ValueKind::Shared: {
        if (cell.sharedIndex >= sharedSpans_.size())
            return fail("a shared string that does not exist");
        auto [start, length] = sharedSpans_[cell.sharedIndex];
        value = automation::MakeString(std::u16string_view(sharedText_).substr(start, length));
        return true;
    }
    case ValueKind::Text:
    case ValueKind::Inline: {
        if (!state.HasValueElement(cell))
            return true;
        value = automation::MakeString(CellText(state, cell));
        return true;
    }
    case ValueKind::Boolean:
        if (text.empty())
            return true;
        // These are the four spellings that XML Schema allows for a boolean; other text is an
        // error, not false.
        if (text != "0" && text != "1" && text != "true" && text != "false")
            return fail("a truth value that is not one");
        value = automation::MakeBool(text == "1" || text == "true");
        return true;
    case ValueKind::Error: {
        std::u16string code = FromUtf8(text);
        // An error text without a known code is given as a string, so that it is not lost.
        if (automation::SCODE scode = automation::ErrorCodeFromText(code))
            value = automation::MakeError(scode);
        else if (!code.empty())
            value = automation::MakeString(code);
        return true;
    }
    case ValueKind::Date:
        if (text.empty())
            return true;
        if (auto date = ParseIsoDateTime(text))
            value = automation::MakeDate(*date);
        else
            value = automation::MakeString(FromUtf8(text));
        return true;
    case ValueKind::Unknown:
        break;
    }
    return fail("a value of an unknown kind");
}

// The view lies in units_ or textScratch_, so the next call overwrites what it shows. It has to be
// used before another cell's text is asked for.
std::u16string_view Workbook::CellText(const Sheet& state, const CellSlot& cell) const
{
    // Through buffers kept for it: a read makes no string but the one it hands out. The usual
    // text is decoded straight from the part, or after a write from the tree's one piece of
    // character data.
    std::string_view raw;
    if (state.RawCellText(cell, raw) || state.TreeCellText(cell, raw)) {
        // One unit for each byte is room enough: three bytes of UTF-8 make one UTF-16 unit, and
        // four bytes make two. The buffer grows and is not shrunk here.
        if (units_.size() < raw.size())
            units_.resize(raw.size());
        std::size_t length = DecodeUnescapedText(raw, units_.data());
        // With npos the text could not be taken this way, and the general decoding below does it.
        if (length != std::string_view::npos)
            return std::u16string_view(units_.data(), length);
    }
    utf8Scratch_.clear();
    state.AppendCellText(cell, utf8Scratch_);
    textScratch_.clear();
    AppendDecodedStringText(utf8Scratch_, textScratch_);
    return textScratch_;
}

bool Workbook::GetUsedRange(std::size_t sheet, CellRect& rect, bool& empty, std::string& error)
{
    Sheet* state = LoadedSheet(sheet, error);
    if (!state)
        return false;
    if (state->pending() && !Reach(sheet, *state, 0, error))
        return false;
    // A sheet without cells in use is a success with empty set; false is kept for a sheet that
    // could not be loaded or read.
    empty = !state->UsedRange(rect);
    return true;
}

} // namespace velmora::xlsx
