// A worksheet part under a row operation of its workbook, as bytes: on the operated sheet the
// rows deleted go with everything they hold, those below are renumbered, an insert's rows take
// the row above's height and formats; on every sheet the formulas (shared and array formulas
// included), conditional formats, validations and hyperlinks follow the cells they name, and on
// the operated sheet its own ranges too (dimension, selection, merges, autofilter, sort, page
// breaks, ignored errors, protected ranges, the extensions' formats, validations and
// sparklines).
#include "workbook/hosts/xlsx/xlsx_part_editor.h"

#include "common/parallel.h"
#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_scan_bytes.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

namespace velmora::xlsx {

namespace {

using namespace xmlbytes;
using bytes::SpaceByte;

void AppendNumber(std::string& out, std::uint64_t value)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// A row number as written; canonical when it is written as the number prints.
std::optional<std::uint32_t> RowNumber(std::string_view text, bool& canonical)
{
    std::uint32_t value = 0;
    if (!ParseUint(text, value) || value == 0 || value > kMaxRow)
        return std::nullopt;
    // Zero is refused above, so a leading '0' is padding: "07" is read as row 7 but prints as "7".
    // Adding and later subtracting a count would not bring such a text back.
    canonical = text[0] != '0';
    return value;
}

// A cell reference's column letters and row digits ("AB12"); false for anything else.
bool SplitCellRef(std::string_view ref, std::string_view& letters, std::string_view& digits,
                  std::uint32_t& column)
{
    std::size_t i = 0;
    column = 0;
    // Letters count in base 26 with A as 1, in either case: "AB" gives 1 * 26 + 2 = 28. Three are
    // taken at most; a fourth letter stays at the front of the digits, where it does not read as a
    // row number.
    while (i < ref.size() && IsAsciiLetter(ref[i]) && i < 3)
        column = column * 26 + static_cast<std::uint32_t>((ref[i++] | 0x20) - 'a' + 1);
    if (i == 0 || column > kMaxColumn)
        return false;
    letters = ref.substr(0, i);
    digits = ref.substr(i);
    bool canonical = false;
    return RowNumber(digits, canonical).has_value();
}

// One cell of a shared formula, as the pass finds it.
struct SharedMember
{
    std::uint32_t row = 0; // before the operation
    std::uint32_t column = 0;
    // Both flags come from the cell's row and exclude each other: a row within the deleted range
    // goes, a row past it moves. Neither is set on a sheet other than the operated one.
    bool removed = false;
    bool moved = false;
    // True for the cell whose <f> carries a ref attribute; its content is the text from which the
    // other cells' formulas are derived.
    bool master = false;
    std::size_t begin = 0; // the <f> element
    std::size_t end = 0;
    // The text between start and end tag. For an empty <f/> both offsets are the end of the tag,
    // so the range is empty but still a valid place.
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
    Tag tag; // its start tag
};

// One walk over a worksheet part that records byte edits instead of building a tree. Run goes
// through the children of the root; the rows are read by Row, Cells and Formula, and shared
// formulas are gathered on the way and settled after the walk, once all their cells are known.
// Offsets always refer to the part before the operation. The same class serves as a worker for a
// piece of the rows and, with renumberOnly_ set, as the engine of the undo.
class SheetPass : public PartEditor
{
public:
    SheetPass(std::string_view part, const RowShift& shift, std::size_t sheet)
        : PartEditor(part, shift), op_(shift.Operation()), sheet_(sheet),
          operated_(sheet == shift.OperatedSheet())
    {
        // Inclusive end of the operated rows and the signed distance the rows below travel.
        // Deleting 3 rows at row 5 gives last_ = 7 and delta_ = -3, so row 8 becomes row 5.
        last_ = op_.row + op_.count - 1;
        delta_ = op_.kind == RowOperation::Kind::Delete ? -std::int64_t(op_.count)
                                                        : std::int64_t(op_.count);
    }
    bool Run(PartRewrite& out, std::string& error);

    // Only the rows of [begin, end) renumbered by `by`, as implied edits: the undo of a row
    // operation.
    static bool Renumber(std::string_view part, std::size_t begin, std::size_t end,
                         std::int64_t by, const std::string& prefix, Edits& edits);

private:
    // Returns false so that a caller can fail with "return Damaged(error)". It stands for a
    // malformed part, as opposed to a refusal, where the part reads well but the operation may not
    // be done.
    bool Damaged(std::string& error)
    {
        error = "the part cannot be read as a worksheet";
        return false;
    }
    bool RewriteCellFormula(std::size_t begin, std::size_t end)
    {
        return RewriteContent(begin, end, [&](std::string_view text, std::string& out) {
            return shift_.RewriteFormula(text, sheet_, out);
        });
    }
    // What happens to the rows first..last (an array formula's, a table's) under the
    // operation: false when it cuts through them.
    bool CutsThrough(std::uint32_t first, std::uint32_t last) const
    {
        // A delete cuts when it overlaps the range without covering it: for rows 4..6, deleting
        // 6..7 cuts, while deleting 3..8 takes the range whole and deleting 7..8 misses it.
        if (op_.kind == RowOperation::Kind::Delete)
            return std::max(first, op_.row) <= std::min(last, last_) &&
                   !(first >= op_.row && last <= last_);
        // An insert cuts when it lands strictly inside. For rows 4..6, inserting at 4 pushes the
        // range down whole, at 5 or 6 splits it, and at 7 leaves it alone.
        return first < op_.row && op_.row <= last;
    }

    bool Rows(TagReader& reader, const Tag& sheetData, std::string& error);
    // The rows of [begin, end), each beginning at a row's start tag.
    bool RowsIn(std::size_t begin, std::size_t end, std::string& error);
    // Those of several pieces, on several threads; false when they do not follow one another.
    bool RowsInPieces(const std::vector<std::size_t>& cuts, std::string& error);
    // Where [begin, end) may be cut into pieces that begin at a numbered row: begin, the cuts,
    // end; only begin and end for a part too small, or where a row's tag could hide.
    std::vector<std::size_t> Cuts(std::size_t begin, std::size_t end) const;
    void Names(const std::string& prefix);
    bool Row(TagReader& reader, const Tag& tag, std::string& error);
    // The cells of a row, to its end (end then past it).
    bool Cells(TagReader& reader, const Tag& row, std::uint32_t number, bool canonical,
               bool removed, bool moved, bool keepAbove, std::size_t& end, std::string& error);
    bool Formula(TagReader& reader, const Tag& tag, std::uint32_t row, std::uint32_t column,
                 bool removed, bool moved, std::string& error);
    bool SharedFormulas();
    // The new rows of an insert at at: before the first row that moves (followed by its white
    // space) or after the last row (preceded by that row's).
    void InsertRows(std::size_t at, bool atEnd, std::string_view whiteSpace);
    std::string FormulaElement(const Tag& tag, std::string_view text, bool shared,
                               std::string_view ref, std::string_view si) const;

    bool Child(TagReader& reader, const Tag& tag, std::string& error);
    void Dimension(const Tag& tag);
    void SheetViews(const Element& element);
    void MergeCells(const Element& element);
    void ConditionalFormatting(const Element& element);
    void DataValidations(const Element& element);
    void Hyperlinks(const Element& element);
    void AutoFilter(const Element& element, bool nested);
    void SortState(const Element& element);
    void RowBreaks(const Element& element);
    void SqrefList(const Element& element);
    void Extensions(const Element& element);
    void ExtensionItem(const Element& element, std::string_view kind);
    // A container whose children each may go (gone(child) answers that, after making its own
    // edits): the container goes when none is left, else its count follows.
    template <typename Gone>
    void Container(const Element& element, std::string_view childName, Gone&& gone);

    const RowOperation op_;
    const std::size_t sheet_;
    const bool operated_;
    std::uint32_t last_ = 0;
    // Signed, and added to row numbers in 64 bits, so that a delete cannot wrap an unsigned row.
    // Renumber overwrites it with the distance it is given.
    std::int64_t delta_ = 0;
    std::string prefix_, rowName_, cellName_, formulaName_;
    bool plainNames_ = false; // no prefix: the usual shapes' literal names hold
    // Set for an undo: the rows met all move by delta_, none is removed, and formulas are passed
    // over because their former text is held in the undo's own edits.
    bool renumberOnly_ = false;
    // The rows that moved, in the part before the operation.
    std::optional<std::size_t> moveBegin_;
    std::size_t moveEnd_ = 0;
    // For an insert: the row above the new rows, its start tag and the cells it formats, and
    // the first row that moves, with the white space before it.
    std::optional<Tag> above_;
    std::vector<std::pair<std::string, std::string>> aboveCells_; // column letters, style
    std::optional<std::pair<std::size_t, std::string_view>> insertAt_;
    // Offset just past the last row read, where an insert below all the rows puts its new ones.
    std::size_t lastRowEnd_ = 0;
    bool anyRow_ = false;
    // First and last row number read by this pass. lastRowNumber_ enforces ascending rows and
    // numbers a row without an r attribute; when pieces are joined, the pair shows whether one
    // piece truly follows another.
    std::uint32_t firstRowNumber_ = 0;
    std::uint32_t lastRowNumber_ = 0;
    // Keyed by the si attribute, the members in document order. SharedFormulas relies on that
    // order to find the first cell left.
    std::map<std::string, std::vector<SharedMember>> shared_;
};

// A refusal is not an error: it returns true with out.refusal filled, so a caller must look there
// as well as at the result. An unreadable part returns false.
bool SheetPass::Run(PartRewrite& out, std::string& error)
{
    TagReader reader(b_);
    Tag tag;
    // Whatever stands before the root element, such as the XML declaration or comments, is read as
    // kind Other and skipped.
    do {
        if (!reader.Next(tag))
            return Damaged(error);
    } while (tag.kind == Tag::Kind::Other);
    if (tag.kind != Tag::Kind::Start || tag.LocalName() != "worksheet")
        return Damaged(error);
    // The root's own prefix, with its colon, is what the row and cell names must carry too:
    // "x:worksheet" gives "x:", so rows are looked for as "x:row". Without a prefix it is empty.
    Names(std::string(tag.name.substr(0, tag.name.size() - tag.LocalName().size())));
    // A refusal ends the walk: nothing of the part is written then.
    while (refusal_.empty()) {
        if (!reader.Next(tag))
            return Damaged(error);
        // Child reads past the end tag of whatever it handles, so an end tag seen here is the
        // root's own.
        if (tag.kind == Tag::Kind::End)
            break;
        if (tag.kind == Tag::Kind::Other)
            continue;
        // Child also fails when the operation is refused. That is not returned as an error: the
        // loop condition then ends the walk and the refusal is reported below.
        if (!Child(reader, tag, error) && refusal_.empty())
            return false;
    }
    if (!SharedFormulas() || !refusal_.empty()) {
        out.refusal = refusal_;
        return true;
    }
    // Where the moved rows will lie in the new part.
    std::optional<std::size_t> begin, end;
    if (moveBegin_) {
        // The offsets are shifted by adding up the edits before them, and the sum stops at the
        // first span that reaches past the offset, so the spans must be in order.
        edits_.Sort();
        auto moved = [&](std::size_t at) {
            std::int64_t shift = 0;
            for (const Edits::Span& span : edits_.spans()) {
                // An insertion of length zero exactly at the offset counts as lying before it.
                // With 120 bytes of new rows inserted at offset 1000, where the first moved row
                // begins, that row is found at 1120, after the new ones.
                if (span.at + std::size_t(span.length) > at)
                    break;
                shift += std::int64_t(span.textLength) - std::int64_t(span.length);
            }
            return static_cast<std::size_t>(std::int64_t(at) + shift);
        };
        begin = moved(*moveBegin_);
        end = moved(moveEnd_);
    }
    if (!Finish(out, error))
        return false;
    if (out.changed && begin) {
        // The undo keeps a byte range of the new part and a distance instead of one edit for each
        // renumbered cell. The distance is the reverse of the operation's: after inserting 3 rows
        // it is -3.
        out.undo.renumberBegin = *begin;
        out.undo.renumberEnd = *end;
        out.undo.renumberBy = -delta_;
        out.undo.prefix = prefix_;
    }
    return true;
}

// Handles one child of the root and leaves the reader behind it. Formats, validations, links and
// extensions are visited on any sheet, since their formulas may name cells of the operated one;
// elements that hold nothing but ranges of their own sheet are visited on the operated sheet
// alone.
bool SheetPass::Child(TagReader& reader, const Tag& tag, std::string& error)
{
    const std::string_view name = tag.LocalName();
    // The rows are read straight from the reader rather than taken as an element first, which
    // spares a second walk over what is usually the bulk of the part.
    if (name == "sheetData" && tag.name == prefix_ + "sheetData") {
        if (tag.kind == Tag::Kind::Empty)
            return true;
        return Rows(reader, tag, error);
    }
    if (name == "dimension") {
        if (operated_)
            Dimension(tag);
        // An empty tag has no end tag to pass. One written with a separate end tag falls through,
        // so that TakeElement moves the reader beyond it.
        if (tag.kind == Tag::Kind::Empty)
            return true;
    }
    Element element;
    if (!TakeElement(reader, tag, element))
        return Damaged(error);
    if (name == "sheetViews" && operated_)
        SheetViews(element);
    else if (name == "mergeCells" && operated_)
        MergeCells(element);
    else if (name == "conditionalFormatting")
        ConditionalFormatting(element);
    else if (name == "dataValidations")
        DataValidations(element);
    else if (name == "hyperlinks")
        Hyperlinks(element);
    else if (name == "autoFilter" && operated_)
        AutoFilter(element, false);
    else if (name == "sortState" && operated_)
        SortState(element);
    else if ((name == "rowBreaks") && operated_)
        RowBreaks(element);
    else if ((name == "ignoredErrors" || name == "protectedRanges") && operated_)
        SqrefList(element);
    else if (name == "extLst")
        Extensions(element);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The rows

void SheetPass::Names(const std::string& prefix)
{
    prefix_ = prefix;
    rowName_ = prefix_ + "row";
    cellName_ = prefix_ + "c";
    formulaName_ = prefix_ + "f";
    plainNames_ = prefix_.empty();
}

// The result has two entries when nothing is cut, so a caller tests for more than two. Pieces are
// at least 256 KiB, except the last, and a range of up to 512 KiB stays whole.
std::vector<std::size_t> SheetPass::Cuts(std::size_t begin, std::size_t end) const
{
    constexpr std::size_t kPiece = std::size_t(256) << 10;
    std::vector<std::size_t> cuts{begin};
    if (end != std::string_view::npos && end > begin + 2 * kPiece) {
        // Looked for by the rare byte after the '<'.
        auto hides = [&](char c) {
            // '<' is on nearly every cell while '!' and '?' are rare, so searching for the latter
            // and looking one byte back lets memchr cross long stretches in one go.
            for (const char* p = b_.data() + begin; p < b_.data() + end;) {
                p = static_cast<const char*>(std::memchr(p, c, b_.data() + end - p));
                if (!p)
                    return false;
                if (p[-1] == '<')
                    return true;
                ++p;
            }
            return false;
        };
        // A comment, CDATA section or processing instruction could contain the text of a row tag
        // that is no row. If one opens anywhere in the range, it is not cut at all.
        if (!hides('!') && !hides('?')) {
            const std::string tag = "<" + rowName_;
            for (std::size_t from = begin + kPiece; from < end;) {
                const std::size_t at = b_.find(tag, from);
                if (at == std::string_view::npos || at >= end)
                    break;
                TagReader probe(b_, at, end);
                Tag row;
                // The byte after the name rules out longer names that begin alike. The r attribute
                // is required because a worker starts counting from zero: a row without a number
                // at the head of its piece would be taken for row 1.
                if (!SpaceByte(b_[at + tag.size()]) || !probe.Next(row) || row.name != rowName_ ||
                    !row.Find("r")) {
                    from = at + 1;
                    continue;
                }
                cuts.push_back(at);
                from = at + kPiece;
            }
        }
    }
    cuts.push_back(end);
    return cuts;
}

// On return the reader stands behind the end tag of the sheet data, unless the operation was
// refused. The insert's new rows are added last, as the row above and the first row that moves
// must both be known by then.
bool SheetPass::Rows(TagReader& reader, const Tag& sheetData, std::string& error)
{
    // A large part in pieces of whole rows, each beginning at a numbered row, where nothing can
    // hide a row's tag (comments, CDATA, processing instructions).
    const std::size_t end = b_.rfind("</" + std::string(sheetData.name));
    const std::vector<std::size_t> cuts = Cuts(sheetData.end, end);
    // The workers have their own readers, so this one is moved to the closing tag by hand and must
    // find exactly that tag there.
    if (cuts.size() > 2) {
        if (!RowsInPieces(cuts, error))
            return false;
        reader.Seek(end);
        Tag close;
        if (!reader.Next(close) || close.kind != Tag::Kind::End || close.name != sheetData.name)
            return Damaged(error);
    } else {
        Tag tag;
        for (;;) {
            // Row consumes a row to its end, so the next tag of either name is a further row or
            // the end of the sheet data. An end tag of a row met here belongs to no open row and
            // means damage.
            if (!reader.NextNamed(tag, {rowName_, sheetData.name}))
                return Damaged(error);
            if (tag.kind == Tag::Kind::End) {
                if (tag.name != sheetData.name)
                    return Damaged(error);
                break;
            }
            if (tag.name == rowName_ && !Row(reader, tag, error))
                return false;
            if (!refusal_.empty())
                return true;
        }
    }
    // With no row to push down, new rows go after the last one. In both cases InsertRows writes
    // nothing when the row just above is absent: rows not present in the part are empty, and the
    // renumbering alone leaves the gap.
    if (operated_ && op_.kind == RowOperation::Kind::Insert) {
        if (insertAt_)
            InsertRows(insertAt_->first, false, insertAt_->second);
        else if (anyRow_)
            InsertRows(lastRowEnd_, true, {}); // below every row: after the last one
    }
    return true;
}

bool SheetPass::Renumber(std::string_view part, std::size_t begin, std::size_t end,
                         std::int64_t by, const std::string& prefix, Edits& edits)
{
    // The constructor needs a shift, but in a renumbering pass the row code does not consult it:
    // row numbers come from the text and the distance from delta_. One fixed object is therefore
    // shared by all calls.
    static const RowShift none =
        *RowShift::Make({std::string()}, 0, RowOperation{RowOperation::Kind::Insert, 1, 1});
    SheetPass pass(part, none, 0);
    pass.Names(prefix);
    pass.renumberOnly_ = true;
    pass.delta_ = by;
    // The message is dropped; the caller learns from false that the range did not read as rows or
    // that a number would leave the sheet.
    std::string error;
    const std::vector<std::size_t> cuts = pass.Cuts(begin, end);
    if (!(cuts.size() > 2 ? pass.RowsInPieces(cuts, error) : pass.RowsIn(begin, end, error)))
        return false;
    edits = std::move(pass.edits_);
    return true;
}

bool SheetPass::RowsIn(std::size_t begin, std::size_t end, std::string& error)
{
    TagReader reader(b_, begin, end);
    Tag tag;
    while (reader.NextNamed(tag, {rowName_})) {
        if (tag.Opens() && !Row(reader, tag, error))
            return false;
        if (!refusal_.empty())
            return true;
    }
    // NextNamed also ends the loop when the markup is broken, so the end of the range has to be
    // told from a failure.
    return !reader.failed() || Damaged(error);
}

bool SheetPass::RowsInPieces(const std::vector<std::size_t>& cuts, std::string& error)
{
    // Each worker sees the whole part and is confined by its offsets, so what it records needs no
    // translation when joined.
    std::vector<SheetPass> pieces;
    pieces.reserve(cuts.size() - 1);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        pieces.emplace_back(b_, shift_, sheet_);
        pieces.back().Names(prefix_);
        // The constructor derives delta_ from the operation, which is wrong for an undo; mode and
        // distance are therefore copied from this pass.
        pieces.back().renumberOnly_ = renumberOnly_;
        pieces.back().delta_ = delta_;
    }
    std::vector<std::string> errors(pieces.size());
    // A worker that refuses counts as finished well, with its refusal looked at afterwards.
    // Workers write to their own pass and their own error string, so they share nothing that
    // changes.
    const bool ok = InParallel(pieces.size(), true, [&](std::size_t k) {
        return pieces[k].RowsIn(cuts[k], cuts[k + 1], errors[k]) || !pieces[k].refusal_.empty();
    });
    // Outcomes are read in the order of the part, not in the order the threads finished.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!pieces[k].refusal_.empty())
            return Refuse(pieces[k].refusal_);
        if (!errors[k].empty()) {
            error = errors[k];
            return false;
        }
    }
    if (!ok)
        return Damaged(error);
    // Joined in order: the rows of each follow those of the one before.
    for (SheetPass& piece : pieces) {
        if (!piece.anyRow_)
            continue;
        // A worker checks the order of its own rows only. Across a cut it is checked here: a piece
        // ending at row 900 followed by one starting at row 900 or lower is damage.
        if (anyRow_ && piece.firstRowNumber_ <= lastRowNumber_)
            return Damaged(error);
        if (!piece.refusal_.empty())
            Refuse(piece.refusal_);
        edits_.Append(piece.edits_);
        // The cells of one shared formula may lie in several pieces. Appending them piece by piece
        // keeps them in document order.
        for (auto& [si, members] : piece.shared_) {
            auto& all = shared_[si];
            all.insert(all.end(), members.begin(), members.end());
        }
        // The moved rows form one run to the end of the sheet data, so the first piece that has
        // any gives the beginning and the last gives the end.
        if (piece.moveBegin_) {
            if (!moveBegin_)
                moveBegin_ = piece.moveBegin_;
            moveEnd_ = piece.moveEnd_;
        }
        if (piece.above_) {
            above_ = piece.above_;
            aboveCells_ = piece.aboveCells_;
        }
        // A worker notes the first moved row of its own piece, so several may have one; the
        // earliest is where the new rows belong.
        if (!insertAt_)
            insertAt_ = piece.insertAt_;
        if (!anyRow_)
            firstRowNumber_ = piece.firstRowNumber_;
        anyRow_ = true;
        lastRowNumber_ = piece.lastRowNumber_;
        lastRowEnd_ = piece.lastRowEnd_;
    }
    return true;
}

// Builds all the new rows as one text and records a single insertion. Inserting 2 rows at row 5
// writes rows 5 and 6 modelled on row 4, while the old row 5 is renumbered to 7 by its own edit.
void SheetPass::InsertRows(std::size_t at, bool atEnd, std::string_view whiteSpace)
{
    if (!above_)
        return;
    // As a spreadsheet inserts rows: the row above's height and other properties, and the
    // formats of its cells, no values.
    std::string text;
    for (std::uint32_t k = 0; k < op_.count; ++k) {
        const std::uint32_t number = op_.row + k;
        if (atEnd) {
            // After the last row, with the white space that stood before it.
            std::size_t space = above_->begin;
            while (space > 0 && SpaceByte(b_[space - 1]))
                --space;
            text.append(b_.substr(space, above_->begin - space));
        }
        text += '<';
        text += rowName_;
        text += " r=\"";
        AppendNumber(text, number);
        text += '"';
        // The number is written afresh, and a hidden or collapsed row above must not make the new
        // rows invisible. Everything else, such as the height, is copied.
        for (const Attribute& a : above_->attributes) {
            if (a.name == "r" || a.name == "hidden" || a.name == "collapsed")
                continue;
            text += ' ';
            // The attribute is copied with its name and quotes as it stands, so its value needs no
            // escaping. For ht="20" with the value at offset 104, the start is 104 - 2 - 2 = 100
            // and the end 106 + 1 = 107, seven bytes in all.
            text.append(b_.substr(a.valueBegin - a.name.size() - 2,
                                  a.valueEnd + 1 - (a.valueBegin - a.name.size() - 2)));
        }
        if (aboveCells_.empty()) {
            text += "/>";
        } else {
            text += '>';
            for (const auto& [letters, style] : aboveCells_) {
                text += '<';
                text += cellName_;
                text += " r=\"";
                text += letters;
                AppendNumber(text, number);
                text += "\" s=\"";
                text += style;
                text += "\"/>";
            }
            text += "</";
            text += rowName_;
            text += '>';
        }
        // Before a moved row the white space goes after the new row, because the space already in
        // front of the insertion point serves the first one. The indentation thus stays even.
        if (!atEnd)
            text.append(whiteSpace);
    }
    Replace(at, 0, text);
}


// Reads one row to its end and decides its fate: removed with its cells, moved with its references
// renumbered, or left with only its formulas followed. Rows must come in strictly ascending order;
// a repeated or smaller number is damage.
bool SheetPass::Row(TagReader& reader, const Tag& tag, std::string& error)
{
    bool canonical = true;
    std::uint32_t number = lastRowNumber_ + 1; // a row without a number follows the one before
    const Attribute* r = tag.Find("r");
    if (r) {
        auto parsed = RowNumber(Raw(*r), canonical);
        if (!parsed)
            return Damaged(error);
        number = *parsed;
    }
    if (number <= lastRowNumber_ || number > kMaxRow)
        return Damaged(error);
    if (!anyRow_)
        firstRowNumber_ = number;
    lastRowNumber_ = number;
    anyRow_ = true;

    const bool deleting = op_.kind == RowOperation::Kind::Delete && !renumberOnly_;
    // Deleting rows 5..7 removes those three and moves 8 and up; inserting at 5 moves 5 and up. On
    // other sheets both flags stay false and only formulas can change.
    const bool removed = operated_ && deleting && number >= op_.row && number <= last_;
    const bool moved =
        renumberOnly_ || (operated_ && (deleting ? number > last_ : number >= op_.row));
    // The undo works on numbers read from the part with a distance handed in, so the result is
    // checked at both ends before it is written.
    if (renumberOnly_ && (std::int64_t(number) + delta_ < 1 ||
                          std::int64_t(number) + delta_ > std::int64_t(kMaxRow)))
        return Damaged(error);
    // Compared in 64 bits so that the sum cannot wrap. A row pushed past the limit would lose its
    // content, so the whole operation is refused instead.
    if (!renumberOnly_ && moved && !deleting && number + std::uint64_t(op_.count) > kMaxRow)
        return Refuse("the last rows of the sheet are not empty: rows cannot be inserted");
    if (!renumberOnly_ && moved && !deleting && !insertAt_) {
        std::size_t space = tag.begin;
        // The white space in front of the row is remembered so that the new rows can be separated
        // in the same way. It is a view into the part, not a copy.
        while (space > 0 && SpaceByte(b_[space - 1]))
            --space;
        insertAt_.emplace(tag.begin, b_.substr(space, tag.begin - space));
    }
    // The last argument marks the edit as implied: for a number written as it prints, the undo
    // recomputes the old text by renumbering. One written otherwise, such as "007", is an ordinary
    // edit whose old text has to be kept.
    auto renumber = [&](const Attribute& a, std::string_view letters, std::uint32_t value,
                        bool plain) {
        std::string text(letters);
        AppendNumber(text, static_cast<std::uint64_t>(std::int64_t(value) + delta_));
        Replace(a.valueBegin, a.valueEnd - a.valueBegin, text, plain);
    };
    if (moved) {
        if (!moveBegin_)
            moveBegin_ = tag.begin;
        if (r)
            renumber(*r, {}, number, canonical);
    }
    // For an insert at row 5 this is row 4, the model for the new rows. Its cells are read in full
    // below because their styles are wanted.
    const bool keepAbove = !renumberOnly_ && operated_ && !deleting && number + 1 == op_.row;
    if (keepAbove) {
        above_ = tag;
        aboveCells_.clear();
    }

    std::size_t end = tag.end;
    if (tag.kind == Tag::Kind::Start && !Cells(reader, tag, number, canonical, removed, moved,
                                               keepAbove, end, error))
        return false;
    if (removed) {
        // The white space before the row goes along, so deleted rows leave no blank lines. Nothing
        // else is edited inside this span: removed cells are not renumbered and their formulas are
        // skipped, so the edits do not overlap.
        std::size_t from = tag.begin;
        while (from > 0 && SpaceByte(b_[from - 1]))
            --from;
        Replace(from, end - from, {});
    }
    if (moved)
        moveEnd_ = end;
    lastRowEnd_ = end;
    return true;
}

// Whether a tag of that name begins at p (just past its '<').
bool NameAt(const char* p, const char* end, const std::string& name)
{
    const std::size_t size = name.size();
    // More bytes than the name must remain, since the one after it is read as well. That byte must
    // not continue a name: looking for "c", "<c " matches and "<cols" does not.
    if (std::size_t(end - p) <= size || p[0] != name[0] || bytes::NameByte(p[size]))
        return false;
    for (std::size_t i = 1; i < size; ++i) {
        if (p[i] != name[i])
            return false;
    }
    return true;
}

// Walks the cells of one row, renumbering references and handing formulas to Formula. Common
// shapes are recognised directly in the bytes and anything unusual goes to the reader. It succeeds
// at the row's end tag, and also when a formula led to a refusal, which the callers find in
// refusal_.
bool SheetPass::Cells(TagReader& reader, const Tag& row, std::uint32_t number, bool canonical,
                      bool removed, bool moved, bool keepAbove, std::size_t& end,
                      std::string& error)
{
    // Read as it comes, a '<' at a time: a cell is nearly always <c r="..." ...> with a value
    // or a formula; anything else is read whole by the reader.
    const char* base = b_.data();
    const char* stop = base + reader.end();
    const Attribute* rowRef = row.Find("r");
    const std::string_view rowDigits = rowRef ? Raw(*rowRef) : std::string_view();
    std::string newDigits;
    // Made once for the row, since nearly all its cells end in the same digits.
    if (moved)
        AppendNumber(newDigits, static_cast<std::uint64_t>(std::int64_t(number) + delta_));
    std::uint32_t column = 0;
    std::size_t at = row.end;
    for (;;) {
        const char* lt = bytes::Find(base + at, stop, '<');
        if (!lt || lt + 1 >= stop)
            return Damaged(error);
        at = lt - base;
        // An end tag here can be the row's alone, as cells are read to their own ends below.
        // Comments and the like are stepped over.
        if (lt[1] == '/' || lt[1] == '!' || lt[1] == '?') {
            reader.Seek(at);
            Tag other;
            if (!reader.Next(other))
                return Damaged(error);
            if (other.kind == Tag::Kind::End) {
                if (other.name != rowName_)
                    return Damaged(error);
                end = other.end;
                return true;
            }
            at = other.end;
            continue;
        }
        if (!NameAt(lt + 1, stop, cellName_)) {
            // Another child of the row (its extensions): passed over whole.
            reader.Seek(at);
            Tag other;
            Element element;
            if (!reader.Next(other) || !TakeElement(reader, other, element))
                return Damaged(error);
            at = element.end;
            continue;
        }
        // The cell's reference, where it comes first, read here; else the tag read whole.
        std::size_t refBegin = 0, refEnd = 0, tagEnd = 0;
        bool empty = false, lean = false;
        const char* p = lt + 1 + cellName_.size();
        // The quick path keeps just the place of the reference. It is not taken for the row above
        // an insert, whose cells also need their s attribute looked up.
        if (!keepAbove && stop - p > 5 && p[0] == ' ' && p[1] == 'r' && p[2] == '=' && p[3] == '"') {
            const char* q = p + 4;
            // An '&' would mean a reference written with character entities, and a '<' broken
            // markup; both leave the quick path so that the reader judges the tag.
            while (q < stop && *q != '"' && *q != '<' && *q != '&')
                ++q;
            if (q < stop && *q == '"') {
                refBegin = p + 4 - base;
                refEnd = q - base;
                // Quoted values are skipped as a whole, because a '>' inside one does not end the
                // tag. Any irregularity leaves lean false, and the tag is read again by the
                // reader.
                for (++q; q < stop && *q != '>' && *q != '<'; ++q) {
                    if (*q == '"' || *q == '\'') {
                        const char quote = *q;
                        for (++q; q < stop && *q != quote && *q != '<'; ++q) {
                        }
                        if (q >= stop || *q != quote)
                            break;
                    }
                }
                if (q < stop && *q == '>') {
                    empty = q[-1] == '/';
                    tagEnd = q + 1 - base;
                    lean = true;
                }
            }
        }
        Tag cell;
        if (!lean) {
            reader.Seek(at);
            if (!reader.Next(cell) || !cell.Opens())
                return Damaged(error);
            empty = cell.kind == Tag::Kind::Empty;
            tagEnd = cell.end;
            if (const Attribute* ref = cell.Find("r")) {
                refBegin = ref->valueBegin;
                refEnd = ref->valueEnd;
            }
        }
        // A cell without a reference stands just right of the one before it, the first in column
        // 1.
        std::uint32_t cellColumn = column + 1;
        std::string_view letters;
        if (lean || cell.Find("r")) {
            const std::string_view ref = b_.substr(refBegin, refEnd - refBegin);
            std::string_view digits;
            // The usual reference ends in the row's own digits.
            const bool rowsDigits = !rowDigits.empty() && ref.size() > rowDigits.size() &&
                                    ref.substr(ref.size() - rowDigits.size()) == rowDigits &&
                                    ref.size() - rowDigits.size() <= 3;
            if (rowsDigits) {
                letters = ref.substr(0, ref.size() - rowDigits.size());
                cellColumn = 0;
                for (char c : letters) {
                    if (!IsAsciiLetter(c))
                        return Damaged(error);
                    cellColumn = cellColumn * 26 + static_cast<std::uint32_t>((c | 0x20) - 'a' + 1);
                }
                digits = rowDigits;
            } else if (!SplitCellRef(ref, letters, digits, cellColumn)) {
                return Damaged(error);
            }
            // Columns must rise strictly within the row, so a duplicated or misplaced cell counts
            // as damage.
            if (cellColumn <= column || cellColumn > kMaxColumn)
                return Damaged(error);
            // Only the digits are replaced, which leaves the letters in the case they were
            // written. The edit is implied when the row's number prints as written, since the cell
            // shares its digits.
            if (moved && rowsDigits && canonical) {
                Replace(refBegin + letters.size(), digits.size(), newDigits, true);
            } else if (moved) {
                // Here the cell's digits are written differently from the row's, or the row has
                // none. They are shifted by their own value and judged on their own for being
                // canonical.
                bool plain = true;
                if (auto digitsNumber = RowNumber(digits, plain)) {
                    std::string text;
                    AppendNumber(text,
                                 static_cast<std::uint64_t>(std::int64_t(*digitsNumber) + delta_));
                    Replace(refBegin + letters.size(), digits.size(), text, plain);
                }
            }
        }
        column = cellColumn;
        if (keepAbove) {
            const Attribute* s = cell.Find("s");
            // Style 0 is what a cell has without the attribute, so such cells need not be written
            // in the new rows.
            if (s && Raw(*s) != "0")
                aboveCells_.emplace_back(letters.empty() ? ColumnLetters(column)
                                                         : std::string(letters),
                                         std::string(Raw(*s)));
        }
        at = tagEnd;
        if (empty)
            continue;
        // The usual content in one step: a value, or an inline string of one text, with no
        // formula and nothing that could hide markup; then the cell's end tag.
        if (plainNames_) {
            // For "<v>42</v></c>" the first '<' after the value must begin exactly the two end
            // tags, and the cell is done. A comment or CDATA in the value puts another '<' first,
            // the comparison fails, and the slower loop below takes over.
            const char* c = base + at;
            const char* close = nullptr;
            if (stop - c > 8 && std::memcmp(c, "<v>", 3) == 0)
                close = static_cast<const char*>(std::memchr(c + 3, '<', stop - c - 3));
            else if (stop - c > 12 && std::memcmp(c, "<is><t>", 7) == 0)
                close = static_cast<const char*>(std::memchr(c + 7, '<', stop - c - 7));
            const std::string_view after = c[1] == 'v' ? "</v></c>" : "</t></is></c>";
            if (close && std::size_t(stop - close) >= after.size() &&
                std::memcmp(close, after.data(), after.size()) == 0) {
                at = close + after.size() - base;
                continue;
            }
        }
        // Its content, to its end tag: only a formula matters.
        for (;;) {
            const char* inner = bytes::Find(base + at, stop, '<');
            if (!inner || inner + 1 >= stop)
                return Damaged(error);
            at = inner - base;
            if (inner[1] == '/' && NameAt(inner + 2, stop, cellName_)) {
                const char* gt = inner + 2 + cellName_.size();
                while (gt < stop && SpaceByte(*gt))
                    ++gt;
                if (gt >= stop || *gt != '>')
                    return Damaged(error);
                at = gt + 1 - base;
                break;
            }
            // Passed over whole, so that text in a CDATA section resembling a cell's end or a
            // formula is not taken for one.
            if (inner[1] == '!' || inner[1] == '?') {
                reader.Seek(at);
                Tag other;
                if (!reader.Next(other))
                    return Damaged(error);
                at = other.end;
                continue;
            }
            if (!renumberOnly_ && NameAt(inner + 1, stop, formulaName_)) {
                reader.Seek(at);
                Tag f;
                if (!reader.Next(f) || !Formula(reader, f, number, column, removed, moved, error))
                    return !refusal_.empty() || Damaged(error);
                at = reader.position();
                continue;
            }
            // Other markup, such as a value's tags, is crossed by stepping over its '<' and
            // looking for the next one.
            at += 1;
        }
    }
}

// Ordinary formulas are rewritten at once. Shared ones are only recorded, because their text
// depends on a master cell and on what becomes of the whole group. The reader is left behind the
// element.
bool SheetPass::Formula(TagReader& reader, const Tag& tag, std::uint32_t row, std::uint32_t column,
                        bool removed, bool moved, std::string& error)
{
    std::size_t contentBegin = tag.end, contentEnd = tag.end, end = tag.end;
    if (tag.kind == Tag::Kind::Start) {
        if (!reader.SkipElement(contentEnd))
            return Damaged(error);
        end = reader.position();
    }
    const Attribute* t = tag.Find("t");
    const std::string type = t ? Value(*t) : std::string();
    const Attribute* ref = tag.Find("ref");
    if (type == "shared") {
        // A cell in a deleted row is recorded too: if it is the master, its text is still needed
        // for the cells that remain. A shared formula without si cannot be grouped and is treated
        // as an ordinary one.
        if (const Attribute* si = tag.Find("si")) {
            SharedMember member;
            member.row = row;
            member.column = column;
            member.removed = removed;
            member.moved = moved;
            member.master = ref != nullptr;
            member.begin = tag.begin;
            member.end = end;
            member.contentBegin = contentBegin;
            member.contentEnd = contentEnd;
            member.tag = tag;
            shared_[Value(*si)].push_back(std::move(member));
            return true;
        }
    }
    // Tested before the removed rows are let go, since deleting just the row that holds the
    // formula of a taller array would cut it as well.
    if ((type == "array" || type == "dataTable") && ref && operated_) {
        // A spreadsheet moves an array or a data table whole, or refuses.
        if (auto rect = ParseRectRef(Value(*ref)); rect && CutsThrough(rect->firstRow, rect->lastRow))
            return Refuse("the rows cut through an array formula (" + Value(*ref) + ")");
    }
    if (removed)
        return true;
    if (operated_ && (type == "array" || type == "dataTable")) {
        for (const char* name : {"ref", "r1", "r2"})
            RewriteListAttribute(tag.Find(name), RowShift::RefList::Plain);
    }
    if (type == "dataTable")
        return true; // its text is no formula
    RewriteCellFormula(contentBegin, contentEnd);
    return true;
}

// Writes a formula element anew with the given text. The attributes that tie a cell to a shared
// group are dropped and written again only for a shared one; any others are copied as they stand.
std::string SheetPass::FormulaElement(const Tag& tag, std::string_view text, bool shared,
                                      std::string_view ref, std::string_view si) const
{
    std::string out = "<" + formulaName_;
    if (shared) {
        out += " t=\"shared\" ref=\"";
        AppendEscapedAttribute(out, ref, '"');
        out += "\" si=\"";
        AppendEscapedAttribute(out, si, '"');
        out += '"';
    }
    for (const Attribute& a : tag.attributes) {
        if (a.name == "t" || a.name == "ref" || a.name == "si")
            continue;
        out += ' ';
        out.append(b_.substr(a.valueBegin - a.name.size() - 2,
                             a.valueEnd + 1 - (a.valueBegin - a.name.size() - 2)));
    }
    out += '>';
    AppendEscapedContent(out, text);
    out += "</" + formulaName_ + ">";
    return out;
}

// Works out each cell's formula as if it had been written out, applies the operation to it, and
// then sees whether the group can still be written as one. If so the part changes little; if not,
// each remaining cell gets its own text.
bool SheetPass::SharedFormulas()
{
    for (auto& [si, members] : shared_) {
        auto master = std::find_if(members.begin(), members.end(),
                                   [](const SharedMember& m) { return m.master; });
        if (master == members.end())
            continue; // cells of a formula whose text is nowhere: nothing to follow
        std::string holder;
        std::string_view masterText;
        if (!ContentText(master->contentBegin, master->contentEnd, holder, masterText))
            return false;
        const std::string text(masterText);
        const Attribute* refAttribute = master->tag.Find("ref");
        const std::string ref = Value(*refAttribute);
        // Each cell's formula, and what the operation makes of it.
        std::vector<std::string> after(members.size());
        std::vector<std::uint32_t> rowAfter(members.size());
        bool changes = false;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const SharedMember& m = members[k];
            changes = changes || m.removed || m.moved;
            if (m.removed)
                continue;
            // The master's text is moved by the distance to the cell. With A2*2 in C2 as master,
            // the cell C5 lies three rows down and reads A5*2.
            std::string before = &m == &*master
                                     ? text
                                     : ShiftFormula(text, std::int64_t(m.row) - master->row,
                                                    std::int64_t(m.column) - master->column);
            if (shift_.RewriteFormula(before, sheet_, after[k]) == ShiftResult::Changed)
                changes = true;
            else
                after[k] = std::move(before);
            rowAfter[k] = static_cast<std::uint32_t>(std::int64_t(m.row) + (m.moved ? delta_ : 0));
        }
        // No cell goes or moves and no text changes, so the group stays byte for byte as it is.
        if (!changes)
            continue;
        std::string newRef = ref;
        if (operated_) {
            std::string shifted;
            if (shift_.RewriteRefList(ref, RowShift::RefList::Plain, shifted) ==
                ShiftResult::Changed)
                newRef = shifted;
        }
        // The first cell left takes the text; the others must read the same moved to them.
        auto first = std::find_if(members.begin(), members.end(),
                                  [](const SharedMember& m) { return !m.removed; });
        if (first == members.end())
            continue; // all of them went with their rows
        const std::size_t f = first - members.begin();
        bool same = true;
        if (first != master) {
            auto rect = ParseRectRef(newRef);
            // A new holder is accepted only if it is the top left cell of the shifted range;
            // otherwise the group is split.
            same = rect && rect->firstRow == rowAfter[f] && rect->firstColumn == first->column;
        }
        for (std::size_t k = f + 1; same && k < members.size(); ++k) {
            const SharedMember& m = members[k];
            // Take master C2 with A1*2, so that C5 reads A4*2. Inserting a row at 5 moves C5 to C6
            // but leaves A4*2, while the master's text moved four rows reads A5*2: the group is
            // split. Inserted at 4, both sides read A5*2 and it stays shared.
            same = m.removed || ShiftFormula(after[f], std::int64_t(rowAfter[k]) - rowAfter[f],
                                             std::int64_t(m.column) - first->column) == after[k];
        }
        // The master keeps its element, so its text and its range are edited separately and only
        // where they differ. The other cells refer to it by si and need no edit.
        if (same && first == master) {
            if (after[f] != text) {
                std::string escaped;
                AppendEscapedContent(escaped, after[f]);
                Replace(master->contentBegin, master->contentEnd - master->contentBegin, escaped);
            }
            if (newRef != ref)
                ReplaceAttribute(*refAttribute, newRef);
            continue;
        }
        // The former master went with its row, so the first cell left is rewritten as a full
        // shared formula under the same si, to which the later cells still point.
        if (same) {
            Replace(first->begin, first->end - first->begin,
                    FormulaElement(first->tag, after[f], true, newRef, si));
            continue;
        }
        // The cells no longer read as one formula moved: each gets its own.
        for (std::size_t k = 0; k < members.size(); ++k) {
            const SharedMember& m = members[k];
            if (!m.removed)
                Replace(m.begin, m.end - m.begin, FormulaElement(m.tag, after[k], false, {}, {}));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Around the rows

template <typename Gone>
void SheetPass::Container(const Element& element, std::string_view childName, Gone&& gone)
{
    // The children's edits are kept apart until it is known whether the container stays.
    Edits kept = std::move(edits_);
    edits_ = Edits();
    std::size_t children = 0, removed = 0;
    Children(element, [&](const Element& child) {
        if (child.start.LocalName() != childName)
            return;
        ++children;
        if (gone(child)) {
            ++removed;
            Remove(child.start.begin, child.end);
        }
    });
    Edits inside = std::move(edits_);
    edits_ = std::move(kept);
    // A container that had no child of this name to begin with is left alone.
    if (children > 0 && removed == children) {
        Remove(element.start.begin, element.end);
        return;
    }
    for (const Edits::Span& span : inside.spans())
        Replace(span.at, span.length, inside.Text(span), span.implied);
    if (removed > 0) {
        if (const Attribute* count = element.start.Find("count")) {
            std::uint32_t n = 0;
            // A count smaller than the number removed was wrong already and is not lowered, which
            // would wrap. With count="3" and one child gone it becomes "2".
            if (ParseUint(Raw(*count), n) && n >= removed)
                ReplaceAttribute(*count, std::to_string(n - removed));
        }
    }
}

void SheetPass::Dimension(const Tag& tag)
{
    const Attribute* ref = tag.Find("ref");
    // When all the rows of the used range are deleted, the element stays and names A1, as an empty
    // sheet does.
    if (RewriteListAttribute(ref, RowShift::RefList::Plain) == ShiftResult::Gone)
        ReplaceAttribute(*ref, "A1");
}

void SheetPass::SheetViews(const Element& element)
{
    Children(element, [&](const Element& view) {
        Children(view, [&](const Element& child) {
            if (child.start.LocalName() != "selection")
                return;
            // Where the cursor stands follows its cell; a cell deleted leaves it where it was.
            for (const char* name : {"activeCell", "sqref"})
                RewriteListAttribute(child.start.Find(name), RowShift::RefList::Plain);
        });
    });
}

void SheetPass::MergeCells(const Element& element)
{
    Container(element, "mergeCell", [&](const Element& merge) {
        return RewriteListAttribute(merge.start.Find("ref"), RowShift::RefList::MergedCells) ==
               ShiftResult::Gone;
    });
}

void SheetPass::ConditionalFormatting(const Element& element)
{
    const Attribute* sqref = element.start.Find("sqref");
    if (!sqref)
        return;
    // The formulas are written relative to the cells the rule covered before the operation, so
    // that list is kept before its edit is made. On other sheets the list does not change, but the
    // formulas may.
    const std::string before = Value(*sqref);
    if (operated_ && RewriteListAttribute(sqref, RowShift::RefList::Formatted) == ShiftResult::Gone) {
        Remove(element.start.begin, element.end);
        return;
    }
    Children(element, [&](const Element& rule) {
        Children(rule, [&](const Element& formula) {
            if (formula.start.LocalName() == "formula")
                RewriteContent(formula.contentBegin, formula.contentEnd,
                               [&](std::string_view text, std::string& out) {
                                   return shift_.RewriteAnchoredFormula(text, sheet_, before, out);
                               });
        });
    });
}

void SheetPass::DataValidations(const Element& element)
{
    // A validation without sqref covers no known cells and is left as it is. One whose cells are
    // all deleted goes before its formulas are touched.
    Container(element, "dataValidation", [&](const Element& validation) {
        const Attribute* sqref = validation.start.Find("sqref");
        if (!sqref)
            return false;
        const std::string before = Value(*sqref);
        if (operated_ &&
            RewriteListAttribute(sqref, RowShift::RefList::Formatted) == ShiftResult::Gone)
            return true;
        Children(validation, [&](const Element& formula) {
            const std::string_view name = formula.start.LocalName();
            if (name == "formula1" || name == "formula2")
                RewriteContent(formula.contentBegin, formula.contentEnd,
                               [&](std::string_view text, std::string& out) {
                                   return shift_.RewriteAnchoredFormula(text, sheet_, before, out);
                               });
        });
        return false;
    });
}

void SheetPass::Hyperlinks(const Element& element)
{
    Container(element, "hyperlink", [&](const Element& link) {
        // A link within the workbook names its target as a formula names a cell.
        if (const Attribute* location = link.start.Find("location")) {
            std::string shifted;
            if (shift_.RewriteFormula(Value(*location), sheet_, shifted) == ShiftResult::Changed)
                ReplaceAttribute(*location, shifted);
        }
        return operated_ && RewriteListAttribute(link.start.Find("ref"), RowShift::RefList::Plain) ==
                                ShiftResult::Gone;
    });
}

// The filter's own range decides: once none of its rows is left, the whole element goes. A sort
// state inside has ranges of its own, which must follow separately.
void SheetPass::AutoFilter(const Element& element, bool nested)
{
    if (RewriteListAttribute(element.start.Find("ref"), RowShift::RefList::Plain) ==
            ShiftResult::Gone &&
        !nested) {
        Remove(element.start.begin, element.end);
        return;
    }
    Children(element, [&](const Element& child) {
        if (child.start.LocalName() == "sortState")
            SortState(child);
    });
}

void SheetPass::SortState(const Element& element)
{
    // The same attribute is carried by the sort state and by its conditions, so both are rewritten
    // alike.
    auto rewrite = [&](const Tag& tag) {
        RewriteListAttribute(tag.Find("ref"), RowShift::RefList::Plain);
    };
    rewrite(element.start);
    Children(element, [&](const Element& child) { rewrite(child.start); });
}

void SheetPass::RowBreaks(const Element& element)
{
    // A break lies below row id: it moves with that row, and goes with it.
    std::size_t kept = 0;
    Container(element, "brk", [&](const Element& brk) {
        const Attribute* id = brk.start.Find("id");
        std::uint32_t row = 0;
        if (!id || !ParseUint(Raw(*id), row) || row == 0)
            return false;
        // Deleting rows 5..7 leaves a break at 4, drops one at 6 and moves one at 9 to 6.
        // Inserting 3 rows at 10 leaves a break at 9 and moves one at 10 to 13, held to the last
        // row of the sheet.
        std::int64_t moved = row;
        if (op_.kind == RowOperation::Kind::Delete) {
            if (row >= op_.row && row <= last_)
                return true;
            if (row > last_)
                moved = row - std::int64_t(op_.count);
        } else if (row >= op_.row) {
            moved = std::min<std::int64_t>(row + op_.count, kMaxRow);
        }
        ++kept;
        if (moved != row)
            ReplaceAttribute(*id, std::to_string(moved));
        return false;
    });
    // The manual count can follow only where it equalled the total, for then the breaks kept are
    // all manual ones. With none kept it is not edited, as the container may be going as a whole.
    if (const Attribute* manual = element.start.Find("manualBreakCount")) {
        std::uint32_t n = 0;
        const Attribute* count = element.start.Find("count");
        std::uint32_t total = 0;
        if (count && ParseUint(Raw(*count), total) && ParseUint(Raw(*manual), n) && n == total &&
            kept != total && kept > 0)
            ReplaceAttribute(*manual, std::to_string(kept));
    }
}

void SheetPass::SqrefList(const Element& element)
{
    Container(element, element.start.LocalName() == "ignoredErrors" ? "ignoredError"
                                                                    : "protectedRange",
              [&](const Element& item) {
                  return RewriteListAttribute(item.start.Find("sqref"),
                                              RowShift::RefList::Plain) == ShiftResult::Gone;
              });
}

void SheetPass::Extensions(const Element& element)
{
    // The extensions' conditional formats, validations and sparklines: each names its cells in
    // an xm:sqref after its formulas.
    Children(element, [&](const Element& child) {
        // Names are compared without their prefix, and elements of other names are searched to any
        // depth, so the nesting of extension lists and groups need not be known here.
        const std::string_view name = child.start.LocalName();
        if (name == "conditionalFormatting" || name == "dataValidation" || name == "sparkline")
            ExtensionItem(child, name);
        else
            Extensions(child);
    });
}

// Formulas are collected first and rewritten last: they come before the sqref in the part, yet the
// old cell list is needed to read them and the item may turn out to go.
void SheetPass::ExtensionItem(const Element& element, std::string_view kind)
{
    std::optional<Element> sqref;
    std::vector<Element> formulas;
    // The lambda is handed itself as an argument in order to recurse. It keeps the first sqref,
    // and does not look inside an sqref or a formula.
    auto find = [&](auto&& self, const Element& parent) -> void {
        Children(parent, [&](const Element& child) {
            const std::string_view name = child.start.LocalName();
            if (name == "sqref" && !sqref)
                sqref = child;
            else if (name == "f")
                formulas.push_back(child);
            else
                self(self, child);
        });
    };
    find(find, element);
    std::string before, holder;
    std::string_view text;
    if (sqref && ContentText(sqref->contentBegin, sqref->contentEnd, holder, text))
        before = text;
    if (operated_ && sqref) {
        std::string shifted;
        const auto list =
            kind == "sparkline" ? RowShift::RefList::Plain : RowShift::RefList::Formatted;
        switch (shift_.RewriteRefList(before, list, shifted)) {
        case ShiftResult::Gone:
            Remove(element.start.begin, element.end);
            // Leaving here means that no formula edit falls inside the removed element.
            return;
        case ShiftResult::Changed: {
            std::string escaped;
            AppendEscapedContent(escaped, shifted);
            Replace(sqref->contentBegin, sqref->contentEnd - sqref->contentBegin, escaped);
            break;
        }
        case ShiftResult::Unchanged:
            break;
        }
    }
    for (const Element& formula : formulas) {
        RewriteContent(formula.contentBegin, formula.contentEnd,
                       [&](std::string_view f, std::string& out) {
                           // A sparkline's formula names its data outright, while those of formats
                           // and validations are read relative to the first cells of the list they
                           // apply to.
                           return kind == "sparkline"
                                      ? shift_.RewriteFormula(f, sheet_, out)
                                      : shift_.RewriteAnchoredFormula(f, sheet_, before, out);
                       });
    }
}

} // namespace

// True does not mean that the part was rewritten: out.refusal may hold the reason why the
// operation was not done. False comes with error set for a part that cannot be read.
bool RewriteWorksheet(std::string_view part, const RowShift& shift, std::size_t sheet,
                      PartRewrite& out, std::string& error)
{
    out = PartRewrite();
    SheetPass pass(part, shift, sheet);
    return pass.Run(out, error);
}

// Restores the part from its changed bytes. The undo has two sources: the edits it holds, and the
// row numbers, which are recomputed by renumbering the moved range back. Both give offsets in the
// changed part, so they are merged and applied together.
bool Undone(std::string_view changed, const PartUndo& undo, std::string& out)
{
    if (undo.renumberBy == 0)
        return undo.edits.Apply(changed, out);
    // The range is checked against the bytes actually given, before any offset in it is used.
    if (undo.renumberBegin > undo.renumberEnd || undo.renumberEnd > changed.size())
        return false;
    Edits renumbered;
    if (!SheetPass::Renumber(changed, undo.renumberBegin, undo.renumberEnd, undo.renumberBy,
                             undo.prefix, renumbered))
        return false;
    // A number the change wrote anew (one not written as it prints) comes back as it was.
    Edits all = undo.edits;
    auto explicitEdit = undo.edits.spans().begin();
    // Both lists run in ascending order, so one step through the held edits suffices for all the
    // renumbered spans.
    for (const Edits::Span& span : renumbered.spans()) {
        while (explicitEdit != undo.edits.spans().end() &&
               explicitEdit->at + explicitEdit->length <= span.at &&
               !(explicitEdit->length == 0 && explicitEdit->at == span.at))
            ++explicitEdit;
        // A held edit covering the number wins. A row written "007" became 10 when 3 rows were
        // inserted; renumbering would give "7", while the held edit brings back "007".
        if (explicitEdit != undo.edits.spans().end() && explicitEdit->at <= span.at &&
            span.at < explicitEdit->at + explicitEdit->length)
            continue;
        all.Add(span.at, span.length, renumbered.Text(span), true);
    }
    // The renumbered spans were added behind the held ones, so the merged list has to be put in
    // order before it is applied.
    all.Sort();
    return all.Apply(changed, out);
}

} // namespace velmora::xlsx
