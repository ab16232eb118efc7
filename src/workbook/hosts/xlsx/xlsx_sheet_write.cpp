// Writes of single cells into the tree, or into a scanned part's rows parsed on their own: the
// cell found or inserted where it belongs, its old value taken apart, the new one put in.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>
#include <cstring>

namespace velmora::xlsx {

namespace {

using namespace markup;

// The type attribute a new value needs, if any.
std::string_view TypeFor(const CellInput& input)
{
    switch (input.kind) {
    case CellInput::Kind::Empty:
    case CellInput::Kind::Number:
    case CellInput::Kind::Formula:
        return {};
    case CellInput::Kind::Boolean:
        return "b";
    case CellInput::Kind::Stored:
        return input.type;
    case CellInput::Kind::Text:
        return "inlineStr";
    }
    return {};
}

// What a write finds of a cell's old value: the <v> or <is> and the type the new value may keep,
// the extensions that new elements go before, the cell's format.
struct OldValue
{
    pugi::xml_node ext;
    pugi::xml_node value;
    pugi::xml_node inlineString;
    pugi::xml_attribute type;
    std::uint32_t style = 0;
};

// One pass over the cell's children: the value's elements go, the first formula is released
// (release) before it goes too. The first <v> or <is> the new value is made of waits: it may be
// kept.
template <typename Release>
OldValue TakeApartChildren(pugi::xml_node cell, const SheetNames& names, const CellInput& input,
                           bool& formulaReplaced, Release&& release)
{
    const bool valueElement = input.kind == CellInput::Kind::Number ||
                              input.kind == CellInput::Kind::Boolean ||
                              (input.kind == CellInput::Kind::Stored && !input.storedInline);
    const bool inlineText = input.kind == CellInput::Kind::Text;
    OldValue old;
    bool released = false;
    for (pugi::xml_node child = cell.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        const char* name = child.name();
        if (NameIs(name, names.formula)) {
            formulaReplaced = true;
            if (!released)
                release(child);
            released = true;
            cell.remove_child(child);
        } else if (valueElement && !old.value && NameIs(name, names.value)) {
            old.value = child;
        } else if (inlineText && !old.inlineString && NameIs(name, names.inlineString)) {
            old.inlineString = child;
        } else if (NameIs(name, names.value) || NameIs(name, names.inlineString)) {
            cell.remove_child(child);
        } else if (!old.ext && NameIs(name, names.ext)) {
            old.ext = child;
        }
        child = next;
    }
    return old;
}

// The type and the value and cell metadata belonged to the old value; a type the new value has
// too may stay. The format stays, read as when the cell was indexed.
void TakeApartAttributes(pugi::xml_node cell, std::string_view type, OldValue& old)
{
    for (pugi::xml_attribute a = cell.first_attribute(); a;) {
        pugi::xml_attribute next = a.next_attribute();
        const char* name = a.name();
        if (std::strcmp(name, "t") == 0 && !old.type && !type.empty() && a.value() == type)
            old.type = a;
        else if (std::strcmp(name, "t") == 0 || std::strcmp(name, "vm") == 0 ||
                 std::strcmp(name, "cm") == 0)
            cell.remove_attribute(a);
        else if (std::strcmp(name, "s") == 0)
            ParseUint(a.value(), old.style);
        a = next;
    }
}

// What is kept must stand where the new one would, and print alike: the type last, the <v> or
// <is> before the extensions or last, with nothing but character data (or <is> one <t> with
// it, its only attribute the one a new <t> may get). The rest goes.
void KeepWhatPrintsAlike(pugi::xml_node cell, const SheetNames& names, OldValue& old)
{
    if (old.type && old.type.next_attribute()) {
        cell.remove_attribute(old.type);
        old.type = pugi::xml_attribute();
    }
    auto onlyData = [](const pugi::xml_node& node) {
        pugi::xml_node data = node.first_child();
        return !data || (data.type() == pugi::node_pcdata && !data.next_sibling());
    };
    if (old.value && !(old.value.next_sibling() == old.ext && !old.value.first_attribute() &&
                       onlyData(old.value))) {
        cell.remove_child(old.value);
        old.value = pugi::xml_node();
    }
    if (old.inlineString) {
        pugi::xml_node t = old.inlineString.first_child();
        pugi::xml_attribute space = t.first_attribute();
        bool keep =
            old.inlineString.next_sibling() == old.ext && !old.inlineString.first_attribute() &&
            t && t.type() == pugi::node_element && NameIs(t.name(), names.text) &&
            !t.next_sibling() && onlyData(t) &&
            (!space || (std::strcmp(space.name(), "xml:space") == 0 &&
                        std::strcmp(space.value(), "preserve") == 0 && !space.next_attribute()));
        if (!keep) {
            cell.remove_child(old.inlineString);
            old.inlineString = pugi::xml_node();
        }
    }
}

// The new value's elements, and the character data of its <v>.
struct NewValue
{
    pugi::xml_node v;
    pugi::xml_node is;
    std::string_view written;
};

// The new value put into the cell, in what was kept of the old one where it may be (old); a
// number's text goes into number, which written then views.
NewValue PutValue(pugi::xml_node cell, const SheetNames& names, const CellInput& input,
                  std::string_view type, const OldValue& old, std::string& number)
{
    NewValue put;
    auto addChild = [&](const std::string& name) {
        return old.ext ? cell.insert_child_before(name.c_str(), old.ext)
                       : cell.append_child(name.c_str());
    };
    auto setValue = [&](std::string_view text) {
        pugi::xml_node v = old.value ? old.value : addChild(names.value);
        // Up to a NUL, as a C string would be.
        put.written = text.substr(0, text.find('\0'));
        v.text().set(put.written.data(), put.written.size());
        return v;
    };
    if (!type.empty() && !old.type)
        cell.append_attribute("t").set_value(std::string(type).c_str());
    switch (input.kind) {
    case CellInput::Kind::Empty:
        break;
    case CellInput::Kind::Number:
        number = FormatStoredNumber(input.number);
        put.v = setValue(number);
        break;
    case CellInput::Kind::Boolean:
        put.v = setValue(input.boolean ? "1" : "0");
        break;
    case CellInput::Kind::Formula: {
        // No value: it is the spreadsheet's to calculate, on open.
        pugi::xml_node f = addChild(names.formula);
        const std::string_view text = input.stored.substr(0, input.stored.find('\0'));
        f.text().set(std::string(text).c_str());
        break;
    }
    case CellInput::Kind::Stored:
        if (input.storedInline) {
            put.is = addChild(names.inlineString);
            put.is.append_buffer(input.stored.data(), input.stored.size(),
                                 kXmlParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
        } else {
            put.v = setValue(input.stored);
        }
        break;
    case CellInput::Kind::Text: {
        // Inline strings leave the shared string table as it was.
        put.is = old.inlineString ? old.inlineString : addChild(names.inlineString);
        pugi::xml_node t =
            old.inlineString ? put.is.first_child() : put.is.append_child(names.text.c_str());
        auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; };
        bool preserve =
            !input.text.empty() && (isSpace(input.text.front()) || isSpace(input.text.back()));
        pugi::xml_attribute space = t.first_attribute();
        if (preserve && !space)
            t.append_attribute("xml:space").set_value("preserve");
        else if (!preserve && space)
            t.remove_attribute(space);
        t.text().set(EncodeStringText(input.text).c_str());
        break;
    }
    }
    return put;
}

} // namespace

RowSlot& Sheet::RowForWrite(std::uint32_t row)
{
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                               [](const RowSlot& slot, std::uint32_t r) { return slot.row < r; });
    if (it != rows_.end() && it->row == row)
        return *it;
    // Beside the row it goes before or after, in whichever piece that row is.
    pugi::xml_node node;
    if (it != rows_.end())
        node = it->node.parent().insert_child_before(names_.row.c_str(), it->node);
    else if (!rows_.empty())
        node = rows_.back().node.parent().insert_child_after(names_.row.c_str(), rows_.back().node);
    else
        node = sheetData_.append_child(names_.row.c_str());
    node.append_attribute("r").set_value(row);
    RowSlot slot;
    slot.row = row;
    slot.added = true;
    slot.node = node;
    return *rows_.insert(it, std::move(slot));
}

std::string Sheet::StyleForNewCell(const RowSlot& row, std::uint32_t column) const
{
    // As a spreadsheet formats a cell typed into an empty place: the row's format when the row
    // has one of its own, else the column's.
    if (row.node.attribute("customFormat").as_bool()) {
        if (pugi::xml_attribute s = row.node.attribute("s"))
            return s.value();
    }
    for (const ColumnStyle& style : columnStyles_) {
        if (column >= style.first && column <= style.last)
            return style.style == "0" ? std::string() : style.style;
    }
    return {};
}

CellSlot& Sheet::InsertCell(std::uint32_t row, std::uint32_t column)
{
    RowSlot& slot = RowForWrite(row);
    auto it = std::lower_bound(slot.cells.begin(), slot.cells.end(), column,
                               [](const CellSlot& c, std::uint32_t col) { return c.column < col; });
    const char* name = names_.cell.c_str();
    pugi::xml_node node;
    if (it != slot.cells.end())
        node = slot.node.insert_child_before(name, it->node);
    else if (!slot.cells.empty())
        node = slot.node.insert_child_after(name, slot.cells.back().node);
    else if (pugi::xml_node ext = slot.node.child(names_.ext.c_str()))
        node = slot.node.insert_child_before(name, ext);
    else
        node = slot.node.append_child(name);
    node.append_attribute("r").set_value(CellRefText(row, column).c_str());
    std::string style = StyleForNewCell(slot, column);
    // A row added below a list looks like the rows above it, as spreadsheets extend a list's
    // formats.
    if (style.empty() && slot.added && row > 1) {
        if (const CellSlot* above = FindCell(row - 1, column); above && above->style != 0)
            style = std::to_string(above->style);
    }
    if (!style.empty())
        node.append_attribute("s").set_value(style.c_str());

    // The row's span hint and the sheet's dimension must still cover every cell.
    if (pugi::xml_attribute spans = slot.node.attribute("spans")) {
        std::uint32_t first = column, last = column;
        std::string_view text = spans.value();
        bool covered = false;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = std::min(text.find(' ', pos), text.size());
            std::string_view range = text.substr(pos, end - pos);
            std::size_t colon = range.find(':');
            std::uint32_t a = 0, b = 0;
            if (colon != std::string_view::npos && ParseUint(range.substr(0, colon), a) &&
                ParseUint(range.substr(colon + 1), b)) {
                first = std::min(first, a);
                last = std::max(last, b);
                covered = covered || (column >= a && column <= b);
            }
            pos = end + 1;
        }
        if (!covered)
            spans.set_value((std::to_string(first) + ":" + std::to_string(last)).c_str());
    }
    if (dimension_ && dimensionRect_) {
        CellRect wider = *dimensionRect_;
        Include(wider, row, column);
        if (RectRefText(wider) != RectRefText(*dimensionRect_)) {
            dimensionRect_ = wider;
            dimension_.attribute("ref").set_value(RectRefText(wider).c_str());
        }
    }
    ++cellCount_;
    CellSlot added;
    added.column = column;
    added.node = node;
    return *slot.cells.insert(it, added);
}

void Sheet::ReleaseSharedFormula(std::uint32_t row, std::uint32_t column, pugi::xml_node formula)
{
    // The other cells of a shared formula read its text from this cell: each gets its own copy,
    // moved to where it stands.
    if (std::strcmp(formula.attribute("t").value(), "shared") != 0)
        return;
    pugi::xml_attribute ref = formula.attribute("ref");
    pugi::xml_attribute si = formula.attribute("si");
    if (!ref || !si)
        return;
    std::string text;
    AppendNodeText(formula, text);
    auto rect = ParseRectRef(ref.value());
    if (text.empty() || !rect)
        return;
    std::string group = si.value();
    auto rowIt = std::lower_bound(rows_.begin(), rows_.end(), rect->firstRow,
                                  [](const RowSlot& s, std::uint32_t r) { return s.row < r; });
    for (; rowIt != rows_.end() && rowIt->row <= rect->lastRow; ++rowIt) {
        for (CellSlot& cell : rowIt->cells) {
            if (cell.column < rect->firstColumn || cell.column > rect->lastColumn ||
                (rowIt->row == row && cell.column == column))
                continue;
            pugi::xml_node other = cell.node.child(names_.formula.c_str());
            if (!other || std::strcmp(other.attribute("t").value(), "shared") != 0 ||
                group != other.attribute("si").value() || other.attribute("ref"))
                continue;
            std::string moved = ShiftFormula(text, static_cast<std::int64_t>(rowIt->row) - row,
                                             static_cast<std::int64_t>(cell.column) - column);
            while (pugi::xml_node old = other.first_child())
                other.remove_child(old);
            other.text().set(moved.c_str());
            other.remove_attribute("t");
            other.remove_attribute("si");
        }
    }
}

bool Sheet::CellForWrite(std::uint32_t row, std::uint32_t column, bool clearing, CellSlot*& slot,
                         std::string& error)
{
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
        error = "the cell lies outside the sheet";
        return false;
    }
    slot = const_cast<CellSlot*>(FindCell(row, column));
    if (!slot && clearing)
        return true;
    if (!ReadyForWrite(slot, row, column, error))
        return false;
    if (!slot && cellCount_ >= options_.maxCells) {
        error = "the sheet cannot hold more cells";
        return false;
    }
    if (!slot)
        slot = &InsertCell(row, column);
    return true;
}

bool Sheet::Write(std::uint32_t row, std::uint32_t column, const CellInput& input,
                  bool& formulaReplaced, std::string& error)
{
    CellSlot* slot = nullptr;
    if (!CellForWrite(row, column, input.kind == CellInput::Kind::Empty, slot, error))
        return false;
    if (!slot)
        return true; // no cell, and none wanted
    source_ = PartBytes();
    masters_.reset();
    firstFormulaColumn_.reset();
    pugi::xml_node cell = slot->node;
    const std::string_view type = TypeFor(input);
    OldValue old =
        TakeApartChildren(cell, names_, input, formulaReplaced, [&](pugi::xml_node formula) {
            ReleaseSharedFormula(row, column, formula);
        });
    TakeApartAttributes(cell, type, old);
    KeepWhatPrintsAlike(cell, names_, old);
    std::string number;
    const NewValue put = PutValue(cell, names_, input, type, old, number);
    slot->kind = KindOf(type);
    slot->style = old.style;
    slot->spanned = false; // read from its node from now on
    DescribeValue(*slot, put.v, put.is, input.kind == CellInput::Kind::Formula, put.written);
    slot->handedOut = false;
    if (!slot->hasValue) {
        usedKnown_ = false;
    } else if (usedKnown_) {
        if (usedEmpty_)
            used_ = CellRect{row, column, row, column};
        else
            Include(used_, row, column);
        usedEmpty_ = false;
    }
    dirty_ = true;
    written_ = true;
    return true;
}

void Sheet::SetStyle(std::uint32_t row, std::uint32_t column, std::uint32_t style)
{
    CellSlot* slot = const_cast<CellSlot*>(FindCell(row, column));
    if (!slot || slot->style == style)
        return;
    if (std::string error; !ReadyForWrite(slot, row, column, error) || !slot)
        return;
    source_ = PartBytes();
    pugi::xml_attribute s = slot->node.attribute("s");
    if (style == 0)
        slot->node.remove_attribute(s);
    else
        (s ? s : slot->node.append_attribute("s")).set_value(style);
    slot->style = style;
    dirty_ = true;
    written_ = true;
}

} // namespace velmora::xlsx
