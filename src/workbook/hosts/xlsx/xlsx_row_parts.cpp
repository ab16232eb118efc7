// The parts around the sheets under a row operation: the workbook's defined names, tables,
// comments, threaded comments, the drawing of the comments, drawings' anchors, charts and pivot
// caches.
#include "workbook/hosts/xlsx/xlsx_part_editor.h"

#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include <algorithm>
#include <optional>

namespace velmora::xlsx {

namespace {

using namespace xmlbytes;

// One pass over one part of the workbook, changing what a row operation moves. Run picks the
// method for the kind of part; that method reads the text and marks edits through the base class's
// Replace, Remove and Rewrite calls, and Finish turns them into the result. Edits are given as
// offsets into the text as it was read, so reading goes on undisturbed after each, and an edit
// inside a removed stretch has to be avoided.
class PartPass : public PartEditor
{
public:
    PartPass(PartKind kind, std::string_view part, const RowShift& shift, std::size_t sheet)
        : PartEditor(part, shift), kind_(kind), sheet_(sheet),
          operated_(sheet == shift.OperatedSheet()), op_(shift.Operation())
    {}
    bool Run(PartRewrite& out, std::string& error);

private:
    // A 0-based row of an anchor after the operation: rows below move, a row deleted gives
    // way to the row that comes up into its place.
    std::uint32_t AnchorRow(std::uint32_t row) const
    {
        // The operation's row is 1-based and anchors are 0-based. Deleting 3 rows from row 5 gives
        // first 4 and last 6: row 9 becomes 6, row 5 becomes 4, row 2 stays. Inserting 3 there
        // turns 4 into 7, held at the sheet's last row.
        const std::uint32_t first = op_.row - 1, last = first + op_.count - 1;
        if (op_.kind == RowOperation::Kind::Delete)
            return row > last ? row - op_.count : std::min(row, first);
        return row >= first ? std::min<std::uint32_t>(row + op_.count, kMaxRow - 1) : row;
    }
    bool Damaged(std::string& error)
    {
        error = "a part of the workbook cannot be read";
        return false;
    }
    // Every element of that local name under [begin, end), whole; false when damaged.
    template <typename Visit>
    bool Each(std::size_t begin, std::size_t end, std::string_view local, Visit&& visit);

    void Workbook(std::string& error);
    void Table(const Element& table);
    void Comments(std::string& error);
    void CommentDrawing(std::string& error);
    void Drawing(std::string& error);
    void Chart(std::string& error);
    void PivotCache(std::string& error);
    // A reference in element content: rows move, a reference deleted leaves its place.
    void Formula(const Element& element, std::size_t sheet)
    {
        RewriteContent(element.contentBegin, element.contentEnd,
                       [&](std::string_view text, std::string& out) {
                           return shift_.RewriteFormula(text, sheet, out);
                       });
    }

    const PartKind kind_;
    // Read by Table alone, as operated_ is; the other kinds of part do not depend on it.
    const std::size_t sheet_;
    const bool operated_;
    const RowOperation op_;
};

template <typename Visit>
bool PartPass::Each(std::size_t begin, std::size_t end, std::string_view local, Visit&& visit)
{
    // TakeElement reads on to the element's end, so one of the same name nested inside is not
    // visited on its own. Damage may show only after earlier elements were visited and their edits
    // marked, so a false result means the whole pass must be given up.
    TagReader reader(b_, begin, end);
    Tag tag;
    while (reader.Next(tag)) {
        if (!tag.Opens() || tag.LocalName() != local)
            continue;
        Element element;
        if (!TakeElement(reader, tag, element))
            return false;
        visit(element);
    }
    return !reader.failed();
}

bool PartPass::Run(PartRewrite& out, std::string& error)
{
    // Cleared first, so that a failed pass leaves nothing from an earlier one.
    out = PartRewrite();
    switch (kind_) {
    case PartKind::Workbook:
        Workbook(error);
        break;
    case PartKind::Table:
        if (!Each(0, b_.size(), "table", [&](const Element& table) { Table(table); }))
            return Damaged(error);
        break;
    case PartKind::Comments:
    case PartKind::ThreadedComments:
        Comments(error);
        break;
    case PartKind::CommentDrawing:
        CommentDrawing(error);
        break;
    case PartKind::Drawing:
        Drawing(error);
        break;
    case PartKind::Chart:
        Chart(error);
        break;
    case PartKind::PivotCache:
        PivotCache(error);
        break;
    }
    // Most of the methods above report failure only through error, so the caller must pass it in
    // empty: a message left from before would fail the pass.
    if (!error.empty())
        return false;
    return Finish(out, error);
}

void PartPass::Workbook(std::string& error)
{
    if (!Each(0, b_.size(), "definedName", [&](const Element& name) {
            RewriteContent(name.contentBegin, name.contentEnd,
                           [&](std::string_view text, std::string& out) {
                               return shift_.RewriteDefinedName(text, out);
                           });
        }))
        Damaged(error);
}

void PartPass::Table(const Element& table)
{
    // A table of the operated sheet shrinks and grows with its rows, as LibreOffice's do; its
    // columns' formulas are its sheet's formulas.
    if (operated_) {
        const Attribute* ref = table.start.Find("ref");
        std::string name = table.start.Find("displayName") ? Value(*table.start.Find("displayName"))
                                                            : std::string("a table");
        // Deleting rows 5 to 7 under a table at A5:C7 leaves it no range. The operation is then
        // refused, and the table's other ranges and formulas are not looked at.
        if (RewriteListAttribute(ref, RowShift::RefList::Plain) == ShiftResult::Gone) {
            Refuse("the rows hold all of the table " + name);
            return;
        }
    }
    Children(table, [&](const Element& child) {
        const std::string_view local = child.start.LocalName();
        // Filter and sort ranges lie on the table's own sheet, so they move only with it. The
        // column formulas below are gone through for every table, as they may name the operated
        // sheet from another one.
        if (operated_ && (local == "autoFilter" || local == "sortState")) {
            RewriteListAttribute(child.start.Find("ref"), RowShift::RefList::Plain);
            // A sort state may lie inside the filter; this search covers the filter's content, and
            // its conditions are moved along with it.
            Each(child.contentBegin, child.contentEnd, "sortState", [&](const Element& sort) {
                RewriteListAttribute(sort.start.Find("ref"), RowShift::RefList::Plain);
                Children(sort, [&](const Element& condition) {
                    RewriteListAttribute(condition.start.Find("ref"), RowShift::RefList::Plain);
                });
            });
            // When the child is itself the sort state, its conditions are its direct children,
            // which the search above does not reach.
            Children(child, [&](const Element& condition) {
                if (condition.start.LocalName() == "sortCondition")
                    RewriteListAttribute(condition.start.Find("ref"), RowShift::RefList::Plain);
            });
        } else if (local == "tableColumns") {
            Children(child, [&](const Element& column) {
                Children(column, [&](const Element& formula) {
                    const std::string_view name = formula.start.LocalName();
                    if (name == "calculatedColumnFormula" || name == "totalsRowFormula")
                        Formula(formula, sheet_);
                });
            });
        }
    });
}

void PartPass::Comments(std::string& error)
{
    // A comment on a deleted cell goes with it; a threaded comment's replies name the same cell.
    const std::string_view item = kind_ == PartKind::Comments ? "comment" : "threadedComment";
    if (!Each(0, b_.size(), item, [&](const Element& comment) {
            // One test serves both kinds, because a comment and a threaded comment each give their
            // cell in the same attribute.
            if (RewriteListAttribute(comment.start.Find("ref"), RowShift::RefList::Plain) ==
                ShiftResult::Gone)
                Remove(comment.start.begin, comment.end);
        }))
        Damaged(error);
}

void PartPass::CommentDrawing(std::string& error)
{
    // The legacy drawing of the comments: each note's shape names its cell (x:Row, x:Column,
    // 0-based) and where its box lies (x:Anchor: column, offset, row, offset, twice). The
    // drawing is read as it comes, one shape at a time: its HTML-like markup need not nest.
    TagReader reader(b_);
    Tag tag;
    while (reader.Next(tag)) {
        if (tag.kind != Tag::Kind::Start || tag.LocalName() != "shape")
            continue;
        const std::size_t shapeBegin = tag.begin;
        const std::string shapeName(tag.name);
        std::optional<Element> row, anchor;
        bool note = false;
        std::size_t shapeEnd = 0;
        Tag inner;
        while (reader.Next(inner)) {
            // Compared with its prefix, as the start tag wrote it. The first such end tag closes
            // the shape, whatever was left open inside.
            if (inner.kind == Tag::Kind::End && inner.name == shapeName) {
                shapeEnd = inner.end;
                break;
            }
            if (!inner.Opens())
                continue;
            const std::string_view local = inner.LocalName();
            if (local == "ClientData") {
                if (const Attribute* type = inner.Find("ObjectType"))
                    note = Value(*type) == "Note";
            } else if (local == "Row" || local == "Anchor") {
                // Row and anchor are only kept here and judged once the shape has ended, since
                // whether it is a note may be learned after them. If one occurs twice, the last
                // counts.
                Element element;
                if (!TakeElement(reader, inner, element)) {
                    Damaged(error);
                    return;
                }
                (local == "Row" ? row : anchor) = element;
            }
        }
        // No end tag can end at offset 0, so 0 means that the drawing ran out inside the shape.
        if (shapeEnd == 0) {
            Damaged(error);
            return;
        }
        std::uint32_t noteRow = 0;
        std::string holder;
        std::string_view text;
        // Blanks after the number are cut off before it is parsed. For text that is all blanks the
        // search gives npos, and adding 1 wraps to 0, an empty string.
        if (note && row && ContentText(row->contentBegin, row->contentEnd, holder, text) &&
            ParseUint(std::string_view(text).substr(0, text.find_last_not_of(" \t\r\n") + 1),
                      noteRow)) {
            const std::uint32_t first = op_.row - 1;
            // Deleting 3 rows from row 5 takes the notes with rows 4 to 6, 0-based. Going on to
            // the next shape matters: the anchor lies inside the stretch removed and must not be
            // edited as well.
            if (op_.kind == RowOperation::Kind::Delete && noteRow >= first &&
                noteRow < first + op_.count) {
                Remove(shapeBegin, shapeEnd);
                continue;
            }
            if (const std::uint32_t moved = AnchorRow(noteRow); moved != noteRow)
                Replace(row->contentBegin, row->contentEnd - row->contentBegin,
                        std::to_string(moved));
        }
        // Reached by shapes that are not notes too: their boxes move in the same way.
        if (!anchor)
            continue;
        // The third and seventh numbers are rows; the text around them stays.
        std::string_view list = b_.substr(anchor->contentBegin,
                                          anchor->contentEnd - anchor->contentBegin);
        std::size_t index = 0;
        // Only runs of digits are counted, so a minus sign stays as text and its number still
        // counts once. In "1, 15, 3, 10, 3, 31, 7, 9" the rows are 3 and 7; inserting 2 rows at
        // row 3 makes them 5 and 9, each replaced in its place.
        for (std::size_t i = 0; i < list.size();) {
            while (i < list.size() && !IsAsciiDigit(list[i]))
                ++i;
            std::size_t end = i;
            while (end < list.size() && IsAsciiDigit(list[end]))
                ++end;
            if (end == i)
                break;
            std::uint32_t value = 0;
            if ((index == 2 || index == 6) && ParseUint(list.substr(i, end - i), value)) {
                if (const std::uint32_t moved = AnchorRow(value); moved != value)
                    Replace(anchor->contentBegin + i, end - i, std::to_string(moved));
            }
            ++index;
            i = end;
        }
    }
    if (reader.failed())
        Damaged(error);
}

void PartPass::Drawing(std::string& error)
{
    // Pictures and charts anchored to cells: a two-cell anchor's corners follow their rows, a
    // one-cell one moves as its first corner does, an absolute one stays.
    auto corner = [&](const Element& element, std::int64_t& moved) {
        Children(element, [&](const Element& part) {
            if (part.start.LocalName() != "row")
                return;
            std::string holder;
            std::string_view text;
            std::uint32_t row = 0;
            if (!ContentText(part.contentBegin, part.contentEnd, holder, text) ||
                !ParseUint(text, row))
                return;
            // Deleting rows 5 to 7 under a one-cell anchor from row 5 to row 8, 0-based, moves the
            // first corner to 4, a distance of -1. The second then goes to 7 and the height is
            // kept, where AnchorRow would have put it at 5.
            const std::uint32_t to = moved == 0 ? AnchorRow(row)
                                                : static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                                                      row + moved, 0, kMaxRow - 1));
            moved = std::int64_t(to) - row;
            if (to != row)
                Replace(part.contentBegin, part.contentEnd - part.contentBegin,
                        std::to_string(to));
        });
    };
    // Absolute anchors are not searched for at all, as they name no rows.
    for (const char* kind : {"twoCellAnchor", "oneCellAnchor"}) {
        if (!Each(0, b_.size(), kind, [&](const Element& anchor) {
                const Attribute* editAs = anchor.start.Find("editAs");
                // A missing attribute counts as "twoCell", the default of the file format.
                const std::string how = editAs ? Value(*editAs) : std::string("twoCell");
                if (how == "absolute")
                    return;
                std::int64_t fromMoved = 0;
                Children(anchor, [&](const Element& child) {
                    const std::string_view local = child.start.LocalName();
                    if (local == "from") {
                        corner(child, fromMoved);
                    } else if (local == "to") {
                        // Relies on the first corner coming before the second, the order the file
                        // format sets: fromMoved is known only once that corner has been handled.
                        std::int64_t moved = how == "oneCell" ? fromMoved : 0;
                        // With a one-cell anchor whose first corner stayed, the second must stay
                        // as well. Calling corner with 0 would move it by its own row and stretch
                        // the picture.
                        if (how != "oneCell" || moved != 0)
                            corner(child, moved);
                    }
                });
            }))
            Damaged(error);
    }
}

void PartPass::Chart(std::string& error)
{
    // Series, categories and titles name their cells by sheet: only those of the operated
    // sheet move.
    if (!Each(0, b_.size(), "f", [&](const Element& f) { Formula(f, shift_.Sheets().size()); }))
        Damaged(error);
}

void PartPass::PivotCache(std::string& error)
{
    if (!Each(0, b_.size(), "worksheetSource", [&](const Element& source) {
            const Attribute* sheet = source.start.Find("sheet");
            // A source that names no sheet is left alone; otherwise the range moves only when the
            // name is that of the operated sheet.
            if (sheet && SheetNameIs(Value(*sheet), false,
                                     shift_.Sheets()[shift_.OperatedSheet()]))
                RewriteListAttribute(source.start.Find("ref"), RowShift::RefList::Plain);
        }))
        Damaged(error);
}

// The chain's cells name their sheet by id, each after the first the one before it unless it
// says otherwise: a cell that goes hands its id on.
class CalcChainPass : public PartEditor
{
public:
    CalcChainPass(std::string_view part, const RowShift& shift, std::uint32_t sheetId)
        : PartEditor(part, shift), sheetId_(sheetId)
    {}
    bool Run(PartRewrite& out, std::string& error)
    {
        out = PartRewrite();
        TagReader reader(b_);
        Tag tag;
        // Keeps the last id read, so a cell without one belongs to the sheet of the cell before
        // it. It follows the text as read, whatever is removed from the result.
        std::uint32_t sheet = 0;
        std::optional<std::string> handOn;
        while (reader.Next(tag)) {
            if (!tag.Opens() || tag.LocalName() != "c")
                continue;
            const Attribute* i = tag.Find("i");
            if (i && !ParseUint(Raw(*i), sheet)) {
                error = "the calculation chain cannot be read";
                return false;
            }
            if (handOn && !i)
                Replace(tag.end - (tag.kind == Tag::Kind::Empty ? 2 : 1), 0,
                        " i=\"" + *handOn + "\"");
            handOn.reset();
            // Cells of other sheets keep their references; only the id carried along matters for
            // them.
            if (sheet != sheetId_)
                continue;
            if (RewriteListAttribute(tag.Find("r"), RowShift::RefList::Plain) == ShiftResult::Gone) {
                Element element;
                if (!TakeElement(reader, tag, element)) {
                    error = "the calculation chain cannot be read";
                    return false;
                }
                Remove(tag.begin, element.end);
                if (i)
                    handOn = std::string(Raw(*i));
            }
        }
        if (reader.failed()) {
            error = "the calculation chain cannot be read";
            return false;
        }
        return Finish(out, error);
    }

private:
    // The id the chain writes for the sheet, not the sheet's index that RewritePart works with.
    const std::uint32_t sheetId_;
};

} // namespace

bool RewriteCalcChain(std::string_view part, const RowShift& shift, std::uint32_t sheetId,
                      PartRewrite& out, std::string& error)
{
    CalcChainPass pass(part, shift, sheetId);
    return pass.Run(out, error);
}

// The tableSheet index affects tables only; for the other kinds its value changes nothing. The
// caller's error must be empty on entry, as Run takes any text in it for a failure.
bool RewritePart(PartKind kind, std::string_view part, const RowShift& shift,
                 std::size_t tableSheet, PartRewrite& out, std::string& error)
{
    PartPass pass(kind, part, shift, tableSheet);
    return pass.Run(out, error);
}

} // namespace velmora::xlsx
