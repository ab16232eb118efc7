// Writes of cells: the texts reads gave out remembered with the values they came from, a text
// put back as that value, any other typed as a person typing it gets it.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"

#include <limits>

namespace velmora::xlsx {

using automation::Variant;

CellInput CellInputFromText(std::u16string_view text)
{
    CellInput input;
    if (text.empty())
        return input;
    if (auto number = ParseTypedNumber(text)) {
        input.kind = CellInput::Kind::Number;
        input.number = *number;
        return input;
    }
    input.kind = CellInput::Kind::Text;
    input.text = text;
    return input;
}

namespace {

// The text a read gives for a value, whole.
bool ValueText(const Variant& value, std::u16string& text)
{
    return automation::Succeeded(
        automation::VariantToText(&value, text, std::numeric_limits<std::size_t>::max()));
}

} // namespace

void Workbook::Remember(const Sheet& state, const CellSlot& cell, const Variant& value)
{
    // Texts and whole numbers, most values, without a copy of their text.
    char16_t digits[automation::kNumberTextUnits];
    if (value.vt == automation::VT_BSTR)
        return RememberText(state, cell, automation::BstrView(value.bstrVal));
    if (value.vt == automation::VT_R8) {
        if (auto whole = automation::WholeNumberText(value.dblVal, digits))
            return RememberText(state, cell, *whole);
    }
    std::u16string text;
    if (ValueText(value, text))
        RememberText(state, cell, text);
}

void Workbook::RememberText(const Sheet& state, const CellSlot& cell, std::u16string_view text)
{
    if (text.empty())
        return;
    using Kind = Origin::Kind;
    // Looked up first: most texts are known already, and one known as ambiguous stays so.
    auto it = handedOut_.find(text);
    if (it != handedOut_.end() && it->second.ambiguous)
        return;
    // A value of an unknown kind counts as plain text, ambiguous.
    Kind kind = Kind::Plain;
    std::string scratch, markup;
    std::string_view payload;
    switch (cell.kind) {
    case ValueKind::Number:
    case ValueKind::Boolean:
    case ValueKind::Error:
    case ValueKind::Date:
        kind = cell.kind == ValueKind::Number    ? Kind::Number
               : cell.kind == ValueKind::Boolean ? Kind::Boolean
               : cell.kind == ValueKind::Error   ? Kind::Error
                                                 : Kind::Date;
        payload = state.StoredText(cell, scratch);
        break;
    case ValueKind::Shared:
        kind = cell.sharedIndex < sharedRich_.size() && sharedRich_[cell.sharedIndex]
                   ? Kind::SharedRich
                   : Kind::SharedPlain;
        payload = state.StoredText(cell, scratch);
        break;
    case ValueKind::Text:
    case ValueKind::Unknown:
        break;
    case ValueKind::Inline: {
        // Runs or phonetic text make it rich; a lone <t> is the plain text. Runs are copied
        // as markup, which holds only in a sheet of the same prefix.
        bool samePrefix = state.names().text == "t";
        if (state.InlineRich(cell, samePrefix ? &markup : nullptr) && samePrefix) {
            kind = Kind::Rich;
            payload = markup;
        }
        break;
    }
    }
    const bool unknown = cell.kind == ValueKind::Unknown;
    if (it == handedOut_.end()) {
        Origin origin;
        origin.kind = kind;
        origin.ambiguous = unknown;
        origin.style = cell.style;
        origin.payload = std::string(payload);
        handedOut_.emplace(std::u16string(text), std::move(origin));
        return;
    }
    Origin& known = it->second;
    auto plain = [](Kind k) { return k == Kind::Plain || k == Kind::SharedPlain; };
    bool same = (plain(known.kind) && plain(kind)) ||
                (known.kind == kind && known.payload == payload && !unknown);
    if (!same)
        known.ambiguous = true;
    else if (known.style != cell.style)
        known.styleMixed = true;
}

void Workbook::RememberAll()
{
    handedOutKnown_ = true;
    for (const SheetEntry& entry : sheets_) {
        if (entry.state)
            RememberAll(*entry.state);
    }
    // Those of the sheets as they were before row operations too: their texts are the same.
    for (const std::unique_ptr<Sheet>& state : retired_)
        RememberAll(*state);
    retired_.clear();
}

void Workbook::RememberAll(Sheet& state)
{
    std::string ignored;
    {
        for (const RowSlot& row : state.rows()) {
            for (const CellSlot& cell : row.cells) {
                if (!cell.handedOut)
                    continue;
                // Texts as they are, without a value made for them.
                if (cell.stored && cell.readable && cell.kind == ValueKind::Shared &&
                    cell.sharedIndex < sharedSpans_.size()) {
                    auto [start, length] = sharedSpans_[cell.sharedIndex];
                    RememberText(state, cell,
                                 std::u16string_view(sharedText_).substr(start, length));
                    continue;
                }
                if ((cell.kind == ValueKind::Text || cell.kind == ValueKind::Inline) &&
                    state.HasValueElement(cell)) {
                    RememberText(state, cell, CellText(state, cell));
                    continue;
                }
                char16_t digits[automation::kNumberTextUnits];
                if (cell.stored && cell.readable && cell.kind == ValueKind::Number &&
                    !IsDateStyle(cell.style)) {
                    if (auto whole = automation::WholeNumberText(cell.number, digits)) {
                        RememberText(state, cell, *whole);
                        continue;
                    }
                }
                Variant value;
                if (ReadValue(state, cell, row.row, cell.column, value, ignored))
                    Remember(state, cell, value);
                automation::VariantClear(&value);
            }
        }
    }
}

namespace {

// The host's own date texts: "2024-01-05" and "2024-01-05T13:45:00".
std::optional<double> HostDateText(std::u16string_view text, bool& withTime)
{
    if (text.size() != 10 && !(text.size() == 19 && text[10] == u'T'))
        return std::nullopt;
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    withTime = text.size() == 19;
    return ParseIsoDateTime(ascii);
}

bool EqualsAsciiNoCase(std::u16string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i] >= u'a' && text[i] <= u'z' ? char16_t(text[i] - 32) : text[i];
        if (c != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

} // namespace

bool Workbook::SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                       std::u16string_view text, std::string& error)
{
    Sheet* state = ForCellWrite(sheet, row, column, error);
    if (!state)
        return false;
    // What the cell already reads as stays exactly as it is: its type, formula and format.
    const CellSlot* cell = state->FindCell(row, column);
    if (!cell || !cell->hasValue) {
        if (text.empty())
            return true;
    } else if (ReadsAs(*state, *cell, row, column, text)) {
        return true;
    }
    if (!handedOutKnown_)
        RememberAll();

    using Kind = Origin::Kind;
    CellInput input;
    std::uint32_t styleIfNone = 0;
    bool date = false, withTime = false;
    std::string dateSerial;
    auto known = text.empty() || handedOut_.empty() ? handedOut_.end() : handedOut_.find(text);
    if (known != handedOut_.end() && !known->second.ambiguous) {
        // The value the text came from; a formula's cached value, not the formula.
        const Origin& origin = known->second;
        if (!origin.styleMixed)
            styleIfNone = origin.style;
        input.kind = CellInput::Kind::Stored;
        input.stored = origin.payload;
        switch (origin.kind) {
        case Kind::Number:
            date = IsDateStyle(origin.style);
            withTime = text.size() > 10;
            break;
        case Kind::SharedPlain:
        case Kind::SharedRich:
            input.type = "s";
            break;
        case Kind::Plain:
            input.kind = CellInput::Kind::Text;
            input.text = text;
            break;
        case Kind::Rich:
            input.type = "inlineStr";
            input.storedInline = true;
            break;
        case Kind::Boolean:
            input.type = "b";
            break;
        case Kind::Error:
            input.type = "e";
            break;
        case Kind::Date:
            input.type = "d";
            break;
        }
    } else if (input = CellInputFromText(text); input.kind == CellInput::Kind::Text) {
        // As typed: TRUE and FALSE are truth values, the host's date texts dates.
        if (EqualsAsciiNoCase(text, "TRUE") || EqualsAsciiNoCase(text, "FALSE")) {
            input.kind = CellInput::Kind::Boolean;
            input.boolean = text.size() == 4;
        } else if (auto when = HostDateText(text, withTime); when && !stylesPart_.empty()) {
            double serial = *when;
            if (date1904_)
                serial -= 1462;
            else if (serial >= 2 && serial < 61)
                serial -= 1; // the 29 February 1900 the 1900 system counts
            if (serial >= 1) {
                date = true;
                dateSerial = FormatStoredNumber(serial);
                input.kind = CellInput::Kind::Stored;
                input.stored = dateSerial;
            }
        }
    }
    bool formulaReplaced = false;
    WroteOutside(sheet);
    if (!state->Write(row, column, input, formulaReplaced, error))
        return false;
    formulaReplaced_ = formulaReplaced_ || formulaReplaced;
    const CellSlot* written = state->FindCell(row, column);
    std::uint32_t style = written ? written->style : 0;
    if (style == 0 && styleIfNone != 0)
        style = styleIfNone;
    if (date && !IsDateStyle(style)) {
        if (auto dateStyle = DateStyle(style, withTime))
            style = *dateStyle;
    }
    if (written && style != written->style)
        state->SetStyle(row, column, style);
    return true;
}

bool Workbook::ReadsAs(const Sheet& state, const CellSlot& cell, std::uint32_t row,
                       std::uint32_t column, std::u16string_view text)
{
    // Shared strings, the usual texts, without a string made for the comparison.
    if (cell.stored && cell.readable && cell.kind == ValueKind::Shared &&
        cell.sharedIndex < sharedSpans_.size()) {
        auto [start, length] = sharedSpans_[cell.sharedIndex];
        return std::u16string_view(sharedText_).substr(start, length) == text;
    }
    // A number's text starts with a digit or its sign.
    if (cell.stored && cell.readable && cell.kind == ValueKind::Number &&
        !IsDateStyle(cell.style)) {
        if (text.empty() || !(text[0] == u'-' || (text[0] >= u'0' && text[0] <= u'9')))
            return false;
        char16_t digits[automation::kNumberTextUnits];
        if (auto whole = automation::WholeNumberText(cell.number, digits))
            return *whole == text;
    }
    // Texts compared as a read gives them, without a value made for them.
    if ((cell.kind == ValueKind::Text || cell.kind == ValueKind::Inline) &&
        state.HasValueElement(cell) && cell.hasValue)
        return CellText(state, cell) == text;
    Variant value;
    std::string ignored;
    bool same = ReadValue(state, cell, row, column, value, ignored) && ValueText(value, scratch_) &&
                scratch_ == text;
    automation::VariantClear(&value);
    return same;
}

bool Workbook::SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                        const CellInput& input, std::string& error)
{
    Sheet* state = ForWrite(sheet, error);
    if (!state)
        return false;
    if (!handedOutKnown_)
        RememberAll();
    bool formulaReplaced = false;
    WroteOutside(sheet);
    bool ok = state->Write(row, column, input, formulaReplaced, error);
    formulaReplaced_ = formulaReplaced_ || formulaReplaced;
    return ok;
}

} // namespace velmora::xlsx
