#include "workbook/hosts/xlsx/xlsx_row_shift.h"

#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include <algorithm>

namespace velmora::xlsx {

namespace {

enum class Outcome { Same, Moved, Deleted };

// How a span of rows follows the operation; the reference lists of a sheet's parts differ
// from formulas in two details, as LibreOffice has them.
struct SpanRules
{
    // A range reaching the last row keeps reaching it, also when the last rows are deleted.
    bool stickyOnBottomDelete = true;
    // Rows inserted just below a range join it, as they take the formats of the row above.
    bool widenBelow = false;
};

// The rows first..last (first <= last) of a cell (area false) or a range after the operation.
Outcome ShiftSpan(const RowOperation& op, std::uint32_t first, std::uint32_t last, bool area,
                  std::uint32_t& newFirst, std::uint32_t& newLast, SpanRules rules = {})
{
    const std::int64_t a = first, b = last, r = op.row, n = op.count, d = r + n - 1;
    // Whole columns never move, and a range reaching the last row keeps reaching it.
    if (area && a == 1 && b == kMaxRow)
        return Outcome::Same;
    bool sticky = area && a < b && b == kMaxRow;
    std::int64_t na, nb;
    if (op.kind == RowOperation::Kind::Delete) {
        if (a >= r && b <= d)
            return Outcome::Deleted;
        sticky = sticky && (rules.stickyOnBottomDelete || d < kMaxRow);
        na = a < r ? a : (a > d ? a - n : r);
        nb = sticky ? b : (b < r ? b : (b > d ? b - n : r - 1));
    } else {
        na = a >= r ? a + n : a;
        if (na > kMaxRow)
            return Outcome::Deleted;
        const bool below = b >= r || (rules.widenBelow && b + 1 == r);
        nb = sticky ? b : std::min<std::int64_t>(below ? b + n : b, kMaxRow);
    }
    newFirst = static_cast<std::uint32_t>(na);
    newLast = static_cast<std::uint32_t>(nb);
    return na == a && nb == b ? Outcome::Same : Outcome::Moved;
}

// A defined name's range with one relative row: the absolute corner alone follows the cells,
// as the edge of a range does; the relative one stays.
Outcome ShiftNameCorners(const RowOperation& op, RefCorner& first, RefCorner& last)
{
    const std::int64_t r = op.row, n = op.count, d = r + n - 1;
    const bool firstOnTop = first.row <= last.row;
    bool moved = false;
    for (RefCorner* corner : {&first, &last}) {
        if (!corner->rowAbsolute)
            continue;
        const bool top = (corner == &first) == firstOnTop;
        const std::int64_t row = corner->row;
        std::int64_t to = row;
        if (op.kind == RowOperation::Kind::Delete)
            to = row < r ? row : (row > d ? row - n : (top ? r : std::max<std::int64_t>(r - 1, 1)));
        else if (row >= r)
            to = std::min<std::int64_t>(row + n, kMaxRow);
        moved = moved || to != row;
        corner->row = static_cast<std::uint32_t>(to);
    }
    return moved ? Outcome::Moved : Outcome::Same;
}

// A 3-D reference over the operated sheet and others keeps its place on all of them and only
// changes its size by the rows deleted or inserted inside it.
Outcome ResizeSpan(const RowOperation& op, std::uint32_t first, std::uint32_t last,
                   std::uint32_t& newFirst, std::uint32_t& newLast)
{
    const std::int64_t a = first, b = last, r = op.row, n = op.count, d = r + n - 1;
    newFirst = first;
    if (op.kind == RowOperation::Kind::Delete) {
        std::int64_t inside = std::max<std::int64_t>(0, std::min(b, d) - std::max(a, r) + 1);
        if (inside == b - a + 1)
            return Outcome::Deleted;
        newLast = static_cast<std::uint32_t>(b - inside);
    } else {
        newLast = a < r && r <= b ? static_cast<std::uint32_t>(std::min<std::int64_t>(b + n, kMaxRow))
                                  : last;
    }
    return newLast == last ? Outcome::Same : Outcome::Moved;
}

// A corner as written ("$b7") with the corner's row: its column part kept as it was, letter
// case included, since a row operation never moves columns.
void AppendCorner(std::string& out, std::string_view written, const RefCorner& corner)
{
    std::size_t columnEnd = 0;
    if (corner.column != 0) {
        if (columnEnd < written.size() && written[columnEnd] == '$')
            ++columnEnd;
        while (columnEnd < written.size() && IsAsciiLetter(written[columnEnd]))
            ++columnEnd;
    }
    out.append(written.substr(0, columnEnd));
    AppendRow(out, corner);
}

// The corners of "A1:B2" (both "A1" for a cell).
std::pair<std::string_view, std::string_view> Corners(std::string_view cells)
{
    std::size_t colon = cells.find(':');
    if (colon == std::string_view::npos)
        return {cells, cells};
    return {cells.substr(0, colon), cells.substr(colon + 1)};
}

// "B3" or "B3:D7" of a sqref item; false for anything else.
bool ParseListItem(std::string_view item, RefCorner& first, RefCorner& last, bool& area)
{
    FormulaScanner scanner(item);
    FormulaRef ref;
    if (!scanner.Next(ref) || ref.begin != 0 || ref.end != item.size() || ref.cellsBegin != 0 ||
        (ref.shape != FormulaRef::Shape::Cell && ref.shape != FormulaRef::Shape::Area))
        return false;
    first = ref.first;
    last = ref.last;
    area = ref.shape == FormulaRef::Shape::Area;
    return true;
}

// Calls visit(item, offset) for each space-separated item of a list.
template <typename Visit> void ForEachItem(std::string_view list, Visit visit)
{
    std::size_t i = 0;
    while (i < list.size()) {
        if (list[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = std::min(list.find(' ', i), list.size());
        visit(list.substr(i, end - i), i);
        i = end;
    }
}

} // namespace

std::optional<RowShift> RowShift::Make(std::vector<std::string> sheets, std::size_t operatedSheet,
                                       RowOperation operation)
{
    if (operatedSheet >= sheets.size() || operation.row < 1 || operation.row > kMaxRow ||
        operation.count < 1 || operation.count > kMaxRow)
        return std::nullopt;
    if (operation.kind == RowOperation::Kind::Delete &&
        operation.count > kMaxRow - operation.row + 1)
        return std::nullopt;
    return RowShift(std::move(sheets), operatedSheet, operation);
}

RowShift::RowShift(std::vector<std::string> sheets, std::size_t operatedSheet,
                   RowOperation operation)
    : sheets_(std::move(sheets)), operated_(operatedSheet), operation_(operation)
{
}

std::optional<std::size_t> RowShift::SheetIndex(std::string_view written, bool quoted) const
{
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (SheetNameIs(written, quoted, sheets_[i]))
            return i;
    return std::nullopt;
}

ShiftResult RowShift::RewriteFormula(std::string_view formula, std::size_t formulaSheet,
                                     std::string& out) const
{
    return Rewrite(formula, formulaSheet == operated_, false, out);
}

ShiftResult RowShift::RewriteDefinedName(std::string_view formula, std::string& out) const
{
    return Rewrite(formula, false, true, out);
}

ShiftResult RowShift::Rewrite(std::string_view f, bool unqualifiedMoves, bool definedName,
                              std::string& out) const
{
    // Only a sheet part can name the operated sheet from elsewhere.
    if (!unqualifiedMoves && f.find('!') == std::string_view::npos)
        return ShiftResult::Unchanged;
    FormulaScanner scanner(f);
    FormulaRef ref;
    std::size_t copied = 0;
    bool changed = false;
    // The text up to 'to' as it was; the reference from 'to' to its end is written anew.
    auto keepUpTo = [&](std::size_t to) {
        if (!changed) {
            out.clear();
            changed = true;
        }
        out.append(f.substr(copied, to - copied));
        copied = ref.end;
    };
    while (scanner.Next(ref)) {
        if (ref.shape == FormulaRef::Shape::Columns || ref.external)
            continue;
        bool resize = false;
        if (ref.firstSheet.empty()) {
            if (!unqualifiedMoves)
                continue;
        } else if (ref.firstSheet.size() == ref.lastSheet.size() &&
                   ref.firstSheet.data() == ref.lastSheet.data()) {
            if (!SheetNameIs(ref.firstSheet, ref.quoted, sheets_[operated_]))
                continue;
        } else {
            auto from = SheetIndex(ref.firstSheet, ref.quoted);
            auto to = SheetIndex(ref.lastSheet, ref.quoted);
            if (!from || !to || operated_ < std::min(*from, *to) || operated_ > std::max(*from, *to))
                continue;
            resize = *from != *to;
        }
        if (definedName && !(ref.first.rowAbsolute && ref.last.rowAbsolute)) {
            RefCorner first = ref.first, last = ref.last;
            if (ref.shape == FormulaRef::Shape::Cell || resize ||
                ShiftNameCorners(operation_, first, last) == Outcome::Same)
                continue;
            auto [firstText, lastText] = Corners(f.substr(ref.cellsBegin, ref.end - ref.cellsBegin));
            keepUpTo(ref.cellsBegin);
            AppendCorner(out, firstText, first);
            out += ':';
            AppendCorner(out, lastText, last);
            continue;
        }
        // Corners given bottom first ("A7:A3") keep their order.
        const bool swapped = ref.first.row > ref.last.row;
        std::uint32_t top = swapped ? ref.last.row : ref.first.row;
        std::uint32_t bottom = swapped ? ref.first.row : ref.last.row;
        std::uint32_t newTop = top, newBottom = bottom;
        const bool area = ref.shape != FormulaRef::Shape::Cell;
        Outcome outcome = resize ? ResizeSpan(operation_, top, bottom, newTop, newBottom)
                                 : ShiftSpan(operation_, top, bottom, area, newTop, newBottom);
        if (outcome == Outcome::Same)
            continue;
        if (outcome == Outcome::Deleted) {
            keepUpTo(ref.begin);
            out += "#REF!";
            continue;
        }
        auto [firstText, lastText] = Corners(f.substr(ref.cellsBegin, ref.end - ref.cellsBegin));
        keepUpTo(ref.cellsBegin);
        RefCorner first = ref.first, last = ref.last;
        first.row = swapped ? newBottom : newTop;
        last.row = swapped ? newTop : newBottom;
        if (ref.shape == FormulaRef::Shape::Area && newTop == 1 && newBottom == kMaxRow)
            first.row = last.row = 0;
        AppendCorner(out, firstText, first);
        if (ref.shape != FormulaRef::Shape::Cell) {
            out += ':';
            AppendCorner(out, lastText, last);
        }
    }
    if (!changed)
        return ShiftResult::Unchanged;
    out.append(f.substr(copied));
    return ShiftResult::Changed;
}

ShiftResult RowShift::RewriteRefList(std::string_view list, RefList kind,
                                     std::string& out) const
{
    const SpanRules rules{false, kind == RefList::Formatted};
    bool changed = false;
    bool any = false;
    auto separate = [&] {
        if (!out.empty())
            out += ' ';
    };
    ForEachItem(list, [&](std::string_view item, std::size_t begin) {
        RefCorner first, last;
        bool area = false;
        Outcome outcome = Outcome::Same;
        std::uint32_t newTop = 0, newBottom = 0;
        const bool swapped = ParseListItem(item, first, last, area) && first.row > last.row;
        const std::uint32_t top = std::min(first.row, last.row);
        if (first.row != 0)
            outcome = ShiftSpan(operation_, top, std::max(first.row, last.row), area, newTop,
                                newBottom, rules);
        // A merged range shows its top-left cell: it goes with it, and when one cell is left.
        if (kind == RefList::MergedCells && outcome == Outcome::Moved &&
            ((newTop == newBottom && first.column == last.column) ||
             (operation_.kind == RowOperation::Kind::Delete && top >= operation_.row &&
              top < operation_.row + operation_.count)))
            outcome = Outcome::Deleted;
        if (outcome != Outcome::Same && !changed) {
            out.clear();
            ForEachItem(list.substr(0, begin), [&](std::string_view kept, std::size_t) {
                separate();
                out.append(kept);
            });
            changed = true;
        }
        if (outcome == Outcome::Deleted)
            return;
        any = true;
        if (!changed)
            return;
        separate();
        if (outcome == Outcome::Same) {
            out.append(item);
            return;
        }
        first.row = swapped ? newBottom : newTop;
        last.row = swapped ? newTop : newBottom;
        auto [firstText, lastText] = Corners(item);
        AppendCorner(out, firstText, first);
        if (first.row != last.row || first.column != last.column) {
            out += ':';
            AppendCorner(out, lastText, last);
        }
    });
    if (!changed)
        return ShiftResult::Unchanged;
    return any ? ShiftResult::Changed : ShiftResult::Gone;
}

ShiftResult RowShift::RewriteAnchoredFormula(std::string_view formula, std::size_t formulaSheet,
                                             std::string_view sqref, std::string& out) const
{
    const RowOperation& op = operation_;
    if (formulaSheet != operated_ || op.kind != RowOperation::Kind::Delete)
        return RewriteFormula(formula, formulaSheet, out);
    // The top row of the range before and after the operation.
    std::optional<std::uint32_t> top, newTop;
    ForEachItem(sqref, [&](std::string_view item, std::size_t) {
        RefCorner first, last;
        bool area = false;
        if (!ParseListItem(item, first, last, area))
            return;
        std::uint32_t a = std::min(first.row, last.row), b = std::max(first.row, last.row);
        top = std::min(top.value_or(a), a);
        std::uint32_t na = a, nb = b;
        if (ShiftSpan(op, a, b, area, na, nb, {false, true}) != Outcome::Deleted)
            newTop = std::min(newTop.value_or(na), na);
    });
    const std::uint32_t d = op.row + op.count - 1;
    if (!top || !newTop || *top < op.row || *top > d)
        return RewriteFormula(formula, formulaSheet, out);
    // The new top-left cell was below the deleted rows: its formula is the range's formula
    // moved down to it, and then follows the operation like any other.
    std::string moved = ShiftFormula(formula, std::int64_t(*newTop) + op.count - *top, 0);
    std::string followed;
    if (RewriteFormula(moved, formulaSheet, followed) == ShiftResult::Changed)
        moved = std::move(followed);
    if (moved == formula)
        return ShiftResult::Unchanged;
    out = std::move(moved);
    return ShiftResult::Changed;
}

} // namespace velmora::xlsx
