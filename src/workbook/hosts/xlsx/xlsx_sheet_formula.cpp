// The formulas of a sheet's cells, from the nodes of rows written or parsed, else from the
// bytes of the row's element.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>
#include <cstring>

namespace velmora::xlsx {

namespace {

using namespace xmlbytes;

// Fills everything but row and column, which the caller knows from its slots. An attribute that is
// absent reads as an empty string.
void FromNode(const pugi::xml_node& f, CellFormula& formula)
{
    // The same CellFormula serves one cell after another, and AppendNodeText adds to what is
    // there.
    formula.text.clear();
    AppendNodeText(f, formula.text);
    formula.type = f.attribute("t").value();
    formula.ref = f.attribute("ref").value();
    formula.si = f.attribute("si").value();
}

// Empty both for an absent attribute and for a value that fails to decode, so no half-decoded text
// gets out.
std::string AttributeText(std::string_view bytes, const Tag& tag, std::string_view name)
{
    const Attribute* a = tag.Find(name);
    std::string text;
    if (a && !DecodeAttribute(bytes.substr(a->valueBegin, a->valueEnd - a->valueBegin), text))
        text.clear();
    return text;
}

} // namespace

// Visits the row's formulas in cell order. The visitor is handed one CellFormula that is refilled
// for each, so it must copy what it wants to keep beyond the call.
template <typename Visit> void Sheet::RowFormulas(const RowSlot& row, Visit&& visit) const
{
    CellFormula formula;
    formula.row = row.row;
    // A row with a node may have been written since the scan, so its node is read and not the
    // bytes it had in the part.
    if (row.node || !scanned_) {
        for (const CellSlot& cell : row.cells) {
            if (!cell.hasValue || !cell.node)
                continue;
            if (pugi::xml_node f = cell.node.child(names_.formula.c_str())) {
                FromNode(f, formula);
                formula.column = cell.column;
                visit(formula);
            }
        }
        return;
    }
    // The row's element as the part holds it: its cells in order, as the scan counted them.
    const std::string_view raw = raw_.view();
    // Column numbers come from the indexed slots, not from the bytes, so the iterator has to move
    // exactly once for each cell element passed.
    TagReader reader(raw, row.start);
    Tag tag;
    auto cell = row.cells.begin();
    bool inCell = false;
    while (reader.Next(tag)) {
        if (tag.kind == Tag::Kind::End && tag.name == names_.row)
            break;
        if (tag.Opens() && tag.name == names_.cell) {
            // An empty cell has no end tag to count it later, so it is counted here. In a row of
            // an empty A1 and then B1 with a formula, A1 moves the iterator on and the formula
            // gets B1's column.
            inCell = tag.kind == Tag::Kind::Start;
            if (tag.kind == Tag::Kind::Empty)
                ++cell;
            continue;
        }
        if (tag.kind == Tag::Kind::End && tag.name == names_.cell) {
            inCell = false;
            ++cell;
            continue;
        }
        // The test against end() guards the read of cell->column below, should the bytes hold more
        // cells than the index.
        if (!inCell || cell == row.cells.end() || !tag.Opens() || tag.name != names_.formula)
            continue;
        // Content that can't be taken or decoded leaves the text empty, but the formula is still
        // visited with its type, ref and si.
        Element element;
        if (!TakeElement(reader, tag, element) ||
            !DecodeContent(raw.substr(element.contentBegin,
                                      element.contentEnd - element.contentBegin),
                           formula.text))
            formula.text.clear();
        formula.type = AttributeText(raw, tag, "t");
        formula.ref = AttributeText(raw, tag, "ref");
        formula.si = AttributeText(raw, tag, "si");
        formula.column = cell->column;
        visit(formula);
    }
}

// Asks the index first, so a cell that is absent or has no value costs no reading of the row.
// Otherwise the whole row is visited, as a visitor can't stop it, and the first formula in the
// column is kept.
bool Sheet::FormulaOf(std::uint32_t row, std::uint32_t column, CellFormula& formula) const
{
    const CellSlot* cell = FindIndexedCell(row, column);
    if (!cell || !cell->hasValue)
        return false;
    const RowSlot* slot = const_cast<Sheet*>(this)->FindRow(row);
    bool found = false;
    RowFormulas(*slot, [&](const CellFormula& f) {
        if (f.column == column && !found) {
            formula = f;
            found = true;
        }
    });
    return found;
}

// Gathered over all rows on the first call and kept in masters_, which later calls return as it
// is. Rows still pending are indexed first, since a master may stand in any of them.
const Sheet::Masters& Sheet::FindMasters()
{
    if (!masters_) {
        std::string ignored;
        if (pending())
            IndexThrough(kMaxRow, ignored);
        masters_.emplace();
        for (const RowSlot& row : rows_) {
            RowFormulas(row, [&](const CellFormula& f) {
                // The cells that share a formula name it by si alone; the one with a ref as well
                // holds the text for them.
                if (f.type == "shared" && !f.ref.empty() && !f.si.empty())
                    masters_->shared.emplace(f.si, f);
                else if (f.type == "array")
                    if (auto rect = ParseRectRef(f.ref))
                        masters_->arrays.emplace_back(*rect, f);
            });
        }
    }
    return *masters_;
}

bool Sheet::SharedMaster(const std::string& si, CellFormula& master)
{
    const Masters& masters = FindMasters();
    auto it = masters.shared.find(si);
    if (it == masters.shared.end())
        return false;
    master = it->second;
    return true;
}

// Both ends of the range count: B2:C4 covers row 4, column 3, but not row 5. Where ranges overlap,
// the first in row order is given.
bool Sheet::ArrayCovering(std::uint32_t row, std::uint32_t column, CellFormula& array)
{
    for (const auto& [rect, formula] : FindMasters().arrays) {
        if (row >= rect.firstRow && row <= rect.lastRow && column >= rect.firstColumn &&
            column <= rect.lastColumn) {
            array = formula;
            return true;
        }
    }
    return false;
}

// Finds the smallest column with a formula once and answers from it for any lastColumn: if it is
// 3, then 2 gives false and 5 gives true. A kept 0 means no formula at all. False is also the
// answer when reading or indexing fails, but then nothing is kept and the next call tries again.
bool Sheet::FormulaInColumns(std::uint32_t lastColumn, std::string& error)
{
    if (firstFormulaColumn_)
        return *firstFormulaColumn_ != 0 && *firstFormulaColumn_ <= lastColumn;
    std::uint32_t first = 0;
    auto take = [&](std::uint32_t column) { first = first == 0 ? column : std::min(first, column); };
    if (!scanned_) {
        if (pending() && !IndexThrough(kMaxRow, error))
            return false;
        for (const RowSlot& row : rows_)
            RowFormulas(row, [&](const CellFormula& f) { take(f.column); });
    } else {
        // The rows written in place from their nodes; the others from the part's bytes, where
        // a formula's tag is found by a search and its cell's column read from the cell's
        // start tag before it (no scanned row hides markup in a comment or CDATA).
        if (!EnsureWhole(error))
            return false;
        // The bytes these ranges cover are out of date, as their rows are read from nodes instead.
        // Sorted, they can be searched by position below.
        std::vector<std::pair<std::size_t, std::size_t>> written;
        for (const Patch& patch : patchList_)
            written.emplace_back(patch.start, patch.end);
        std::sort(written.begin(), written.end());
        for (const RowSlot& row : rows_) {
            if (row.node)
                RowFormulas(row, [&](const CellFormula& f) { take(f.column); });
        }
        const std::string_view raw = raw_.view();
        const std::string tag = "<" + names_.formula, cell = "<" + names_.cell;
        // By its last byte, rarer than the '<' of every tag.
        auto next = [&](std::size_t from) {
            // Starts at the tag's last byte and steps back on a match. For a tag of two bytes and
            // from = 100, the search begins at 101, and a hit at 140 is compared from 139, which
            // is returned.
            for (std::size_t at = from + tag.size() - 1; at < rowsEnd_;) {
                const void* found = std::memchr(raw.data() + at, tag.back(), rowsEnd_ - at);
                if (!found)
                    break;
                at = static_cast<const char*>(found) - raw.data();
                if (raw.compare(at + 1 - tag.size(), tag.size(), tag) == 0)
                    return at + 1 - tag.size();
                ++at;
            }
            return std::string_view::npos;
        };
        for (std::size_t at = next(rowsStart_); at != std::string_view::npos; at = next(at + 1)) {
            // A longer element name can begin with the same bytes, so the byte after the name
            // decides.
            const char after = at + tag.size() < raw.size() ? raw[at + tag.size()] : '\0';
            if (after != '>' && after != '/' && after != ' ')
                continue;
            // Finds the last range that starts at or before this position; the tag is skipped if
            // it lies before that range's end. With a range of 100 to 150, a tag at 120 is skipped
            // and one at 150 is not.
            auto inWritten = std::upper_bound(written.begin(), written.end(),
                                              std::make_pair(at, std::size_t(-1)));
            if (inWritten != written.begin() && at < std::prev(inWritten)->second)
                continue;
            const std::size_t start = raw.rfind(cell, at);
            TagReader reader(raw, start == std::string_view::npos ? at : start, at);
            Tag c;
            const Attribute* r = start != std::string_view::npos && reader.Next(c) ? c.Find("r") : nullptr;
            std::uint32_t row = 0, column = 0;
            if (!r || !ParseCellRef(raw.substr(r->valueBegin, r->valueEnd - r->valueBegin), row, column)) {
                // A cell without its reference: counted from the row's start, as indexed.
                if (pending() && !IndexThrough(kMaxRow, error))
                    return false;
                // Goes over every row, those already taken too. That does no harm, since only the
                // minimum is kept, and it leaves nothing to search for, hence the break.
                for (const RowSlot& slot : rows_)
                    RowFormulas(slot, [&](const CellFormula& f) { take(f.column); });
                break;
            }
            take(column);
        }
    }
    firstFormulaColumn_ = first;
    return first != 0 && first <= lastColumn;
}

} // namespace velmora::xlsx
