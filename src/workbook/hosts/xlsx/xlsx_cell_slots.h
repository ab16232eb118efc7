// What a sheet's index keeps of each row and cell, filled from the part's bytes or from the tree,
// and the element names it looks for.
#pragma once

#include "workbook/hosts/xlsx/xlsx_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace velmora::xlsx {

// What a cell's type attribute says its value is.
enum class ValueKind : std::uint8_t { Number, Shared, Text, Inline, Boolean, Error, Date, Unknown };

// One cell, described when the sheet is indexed and again when it is written, so that a read
// looks at no attribute.
struct CellSlot
{
    std::uint32_t column = 0;
    std::uint32_t style = 0;
    union {
        double number = 0;         // ValueKind::Number, read when indexed
        std::uint32_t sharedIndex; // ValueKind::Shared
    };
    // Indexed without a tree: where the content of that <v> or <is> lies in the part.
    std::uint32_t spanStart = 0;
    std::uint32_t spanSize = 0;
    pugi::xml_node value; // <v>, or <is> for an inline string
    pugi::xml_node node;
    ValueKind kind = ValueKind::Number;
    bool hasValue = false;  // a value, an inline string or a formula
    bool stored = false;    // <v> holds text
    bool readable = true;   // a number or shared string index that reads as one
    bool handedOut = false; // its value was read since it was last written
    bool spanned = false;
    // The content of <is>; otherwise the characters the value is read from, of a <v> or of
    // the one text element of an inline string.
    bool spanInline = false;
    bool spanEscaped = false; // holds references or carriage returns
};
static_assert(sizeof(CellSlot) <= 48, "a cell's slot stays small: a sheet holds millions");

// What the decoded text of a cell's <v> makes of its slot, when the sheet is indexed (from the
// part or from the tree) and when the cell is written: numbers are parsed then, not at each
// read. held: a formula or an inline string gives the cell a value besides.
inline void TakeStoredValue(CellSlot& cell, std::string_view text, bool held)
{
    cell.stored = !text.empty();
    cell.hasValue = held || cell.stored;
    cell.readable = true;
    if (cell.stored && cell.kind == ValueKind::Number) {
        auto number = ParseStoredNumber(text);
        cell.readable = number.has_value();
        cell.number = number.value_or(0);
    } else if (cell.stored && cell.kind == ValueKind::Shared) {
        cell.readable = ParseUint(text, cell.sharedIndex);
    }
}

// What the value's elements hold, the kind and format known; text is the <v>'s character data.
inline void DescribeValue(CellSlot& slot, pugi::xml_node v, pugi::xml_node is, bool formula,
                          std::string_view text)
{
    slot.value = slot.kind == ValueKind::Inline && is ? is : v;
    TakeStoredValue(slot, text, formula || is);
}

struct RowSlot
{
    std::uint32_t row = 0;
    std::uint32_t start = 0; // indexed from the bytes: where its element begins in the part
    bool added = false;      // not in the part as it was read
    pugi::xml_node node;
    std::vector<CellSlot> cells;
};

// Element names with the prefix the sheet uses for its namespace.
struct SheetNames
{
    explicit SheetNames(const std::string& prefix = {});
    std::string row, cell, value, formula, inlineString, text, ext;
};

} // namespace velmora::xlsx
