/*
 * Indexes a worksheet's rows and cells in order over pugixml trees, edits those trees cell by cell
 * and prints them back as a part. Loading tries a scan, then parsing in pieces on several threads,
 * then one parse of the whole part, and a path that gives up hands over to a slower one with a
 * fresh Sheet. The sorted row and cell slots point at nodes in the main document or in a piece's
 * document, so lookups are binary searches and a write has to change node and slot together.
 * Column styles, the dimension, the cell count and a cached used range are kept beside the index
 * and updated by writes. Serialising prints the pieces back into the place of a marker comment
 * that stood in for the rows.
 */
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "common/cpus.h"
#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

namespace velmora::xlsx {

namespace markup {

// An absent type attribute arrives here as an empty string and means a number. Write calls this
// too, for the type it stores, so a slot just written gets the same kind as one read from a file.
ValueKind KindOf(std::string_view type)
{
    if (type.empty() || type == "n")
        return ValueKind::Number;
    if (type == "s")
        return ValueKind::Shared;
    if (type == "str")
        return ValueKind::Text;
    if (type == "inlineStr")
        return ValueKind::Inline;
    if (type == "b")
        return ValueKind::Boolean;
    if (type == "e")
        return ValueKind::Error;
    if (type == "d")
        return ValueKind::Date;
    // A type outside the list does not fail the load; the cell is indexed as Unknown.
    return ValueKind::Unknown;
}

} // namespace markup

namespace {

using namespace markup;

// What the value's elements hold, the kind and format known; text is the <v>'s character data.
void DescribeValue(CellSlot& slot, pugi::xml_node v, pugi::xml_node is, bool formula,
                   std::string_view text)
{
    // An inlineStr cell without its inline element falls back to the v element, and a cell of
    // another type takes v even when an inline element is present.
    slot.value = slot.kind == ValueKind::Inline && is ? is : v;
    TakeStoredValue(slot, text, formula || is);
}

// Fills in what the cell holds; answers its reference attribute, if any.
const char* Describe(CellSlot& slot, const SheetNames& names)
{
    const char* ref = nullptr;
    // The defaults stand for absent attributes: without a type the cell is a number, without a
    // style it has style 0.
    slot.kind = ValueKind::Number;
    slot.style = 0;
    for (pugi::xml_attribute a = slot.node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        // The wanted attributes r, t and s all have one-letter names, so two character tests drop
        // the rest, such as cm and vm, without a string comparison.
        if (name[0] == '\0' || name[1] != '\0')
            continue;
        if (name[0] == 'r')
            ref = a.value();
        else if (name[0] == 't')
            slot.kind = KindOf(a.value());
        else if (name[0] == 's')
            ParseUint(a.value(), slot.style);
    }
    // Later elements overwrite earlier ones here, so of two v elements the last supplies the
    // value.
    pugi::xml_node v, is;
    bool formula = false;
    // Text and other nodes have no name and match none.
    for (pugi::xml_node child = slot.node.first_child(); child; child = child.next_sibling()) {
        const char* name = child.name();
        if (NameIs(name, names.value))
            v = child;
        else if (NameIs(name, names.inlineString))
            is = child;
        else if (NameIs(name, names.formula))
            formula = true;
    }
    // child_value gives the first text or CDATA child only, not the joined text of several.
    DescribeValue(slot, v, is, formula, v ? v.child_value() : "");
    return ref;
}

// The rows under parent, in order, each with its cells in order.
bool IndexRows(const pugi::xml_node& parent, const SheetNames& names, std::size_t maxCells,
               std::vector<RowSlot>& rows, std::size_t& cellCount, bool& implicitRefs,
               std::string& error)
{
    // Starting at 0 makes a first row without a number row 1; after a row numbered 3, one without
    // a number becomes row 4.
    std::uint32_t lastRow = 0;
    for (pugi::xml_node rowNode = parent.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
        // White space between rows is kept by the parse options and shows up here as text nodes,
        // whose empty names do not match.
        if (!NameIs(rowNode.name(), names.row))
            continue;
        std::uint32_t rowNumber = lastRow + 1;
        if (pugi::xml_attribute r = rowNode.attribute("r")) {
            if (!ParseUint(r.value(), rowNumber) || rowNumber == 0 || rowNumber > kMaxRow) {
                error = "row number \"" + std::string(r.value()) + "\" is not one";
                return false;
            }
        } else {
            implicitRefs = true;
        }
        // Row numbers must rise strictly, because the lookups are binary searches; a duplicate is
        // refused like a step back. The upper bound is tested again for a row without a number
        // that follows row kMaxRow.
        if (rowNumber <= lastRow || rowNumber > kMaxRow) {
            error = "row " + std::to_string(rowNumber) + " is out of order";
            return false;
        }
        lastRow = rowNumber;
        RowSlot& slot = rows.emplace_back();
        slot.row = rowNumber;
        slot.node = rowNode;
        // The row before is the best guess at this row's width. It stands at size() - 2, since the
        // new slot is already in the vector; the first row reserves 8.
        slot.cells.reserve(rows.size() > 1 ? rows[rows.size() - 2].cells.size() : 8);
        std::uint32_t lastColumn = 0;
        for (pugi::xml_node cell = rowNode.first_child(); cell; cell = cell.next_sibling()) {
            if (!NameIs(cell.name(), names.cell))
                continue;
            CellSlot added;
            added.node = cell;
            std::uint32_t column = lastColumn + 1;
            // Describe gives null when the cell has no reference, and the column then stays one
            // past the last: after C5, such a cell in row 5 becomes D5. A reference that is
            // present overwrites the column and has to name this row.
            if (const char* ref = Describe(added, names)) {
                std::uint32_t cellRow = 0;
                if (!ParseCellRef(ref, cellRow, column) || cellRow != rowNumber) {
                    error = "cell \"" + std::string(ref) + "\" does not belong to row " +
                            std::to_string(rowNumber);
                    return false;
                }
            } else {
                implicitRefs = true;
            }
            // Columns rise strictly within a row for the same reason as rows do: SearchCell and
            // InsertCell use lower_bound on them.
            if (column <= lastColumn || column > kMaxColumn) {
                error = "cell " + CellRefText(rowNumber, column) + " is out of order";
                return false;
            }
            // The count runs on across calls in the caller's counter. A piece starts its own at
            // zero, so ParseInPieces tests the total again when it joins them.
            if (++cellCount > maxCells) {
                error = "it holds more than " + std::to_string(maxCells) + " cells";
                return false;
            }
            lastColumn = column;
            added.column = column;
            slot.cells.push_back(added);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading in pieces. The part is cut only where a row's start tag begins, inside the element
// that holds the rows; markup that could hide such a tag (comments, CDATA, processing
// instructions, a document type) before or after the rows sends the part to the whole-part
// parser, and so does any piece that does not parse as whole rows on its own.

constexpr std::size_t kInflateBlock = std::size_t(256) << 10;

} // namespace

namespace markup {

// The four characters XML counts as white space; others, such as a no-break space, are content.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Bytes from 0x80 up pass so that a prefix with UTF-8 letters is taken whole. The colon is left
// out, as it ends the prefix.
bool IsNameChar(char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Answers whether the text is free of markup that could hide a tag from a plain text search. With
// atStart a byte order mark and an XML declaration may come first, but a declared encoding has to
// be UTF-8, since the search and the pieces work on UTF-8 bytes.
bool PlainMarkup(std::string_view text, bool atStart)
{
    if (atStart) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        if (text.substr(0, 5) == "<?xml") {
            std::size_t end = text.find("?>");
            if (end == std::string_view::npos)
                return false;
            std::string declaration(text.substr(0, end));
            // Encoding names ignore letter case, so "UTF-8" is lowered to match the "utf-8"
            // searched for. A declaration that names no encoding passes, as XML then defaults to
            // UTF-8.
            for (char& c : declaration)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
            std::size_t encoding = declaration.find("encoding");
            if (encoding != std::string::npos &&
                declaration.find("utf-8", encoding) == std::string::npos)
                return false;
            text.remove_prefix(end + 2);
        }
    }
    // One search covers comments, CDATA and document types, the other processing instructions. The
    // test is coarse on purpose: a false answer costs the fast path, not the sheet.
    return text.find("<!") == std::string_view::npos && text.find("<?") == std::string_view::npos;
}

// Looks for the start tag of the element that holds the rows in the bytes inflated so far.
// NeedMore asks for a call with a longer text from the same beginning; tag is complete only on
// Found, as tagStart may be set before the end of the tag is known.
Scan FindSheetData(std::string_view text, OpenTag& tag)
{
    for (std::size_t at = text.find("sheetData"); at != std::string_view::npos;
         at = text.find("sheetData", at + 1)) {
        // "sheetData" has 9 characters. The one after it must be there to tell this name from a
        // longer one that begins alike, so a match at the end of the text waits for more.
        std::size_t end = at + 9;
        if (end >= text.size())
            return Scan::NeedMore;
        if (!IsSpace(text[end]) && text[end] != '>' && text[end] != '/')
            continue;
        std::size_t start = at;
        std::string prefix;
        // Takes in a namespace prefix by walking back from the colon. In "<x:sheetData>" the name
        // is found at 3, the walk ends at 1, the prefix is "x:" and the tag starts at 0.
        if (start > 0 && text[start - 1] == ':') {
            std::size_t p = start - 1;
            while (p > 0 && IsNameChar(text[p - 1]))
                --p;
            prefix = std::string(text.substr(p, start - p));
            start = p;
        }
        // A closing tag has a slash here instead of the opening bracket and is passed over, as is
        // the word inside other text.
        if (start == 0 || text[start - 1] != '<')
            continue;
        tag.tagStart = start - 1;
        // The end of the start tag, past any quoted attribute values.
        char quote = 0;
        for (std::size_t i = end; i < text.size(); ++i) {
            char c = text[i];
            // A closing bracket inside a quoted attribute value does not end the tag; only the
            // same kind of quote that opened the value closes it.
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                if (text[i - 1] == '/')
                    return Scan::Unsuitable; // no rows at all
                // If something before the tag could be a comment or the like, the tag found may be
                // part of it and not an element at all.
                if (!PlainMarkup(text.substr(0, tag.tagStart), true))
                    return Scan::Unsuitable;
                tag.contentStart = i + 1;
                tag.prefix = prefix;
                return Scan::Found;
            }
        }
        return Scan::NeedMore;
    }
    // After 1 MiB without the tag the search stops asking for more, since each call starts again
    // from the first byte.
    return text.size() > (std::size_t(1) << 20) ? Scan::Unsuitable : Scan::NeedMore;
}

} // namespace markup

namespace {

// Where a piece may end: after the '>' that closes what comes before a row's start tag, so
// that the white space before the row goes with it. The parser takes a piece's last character
// for the end of its text, which is harmless only for a '>'.
std::size_t PieceEnd(const char* data, std::size_t at)
{
    // With a closing row tag of 6 characters, a line break and two spaces before the next row at
    // 9, the end moves back from 9 to 6. Text directly before the row leaves no valid end and
    // gives npos.
    while (at > 0 && IsSpace(data[at - 1]))
        --at;
    return at > 0 && data[at - 1] == '>' ? at : std::string_view::npos;
}

// The first place at or after from, wholly before end, where a piece can end before a row's
// start tag.
std::size_t FindPieceEnd(const char* data, std::size_t from, std::size_t end,
                         const std::string& tag)
{
    // The view stops at end, so bytes not inflated yet are not looked at.
    std::string_view text(data, end);
    for (std::size_t at = text.find(tag, from); at != std::string_view::npos;
         at = text.find(tag, at + 1)) {
        std::size_t after = at + tag.size();
        // The character after the name is not there yet, so the match cannot be judged; the caller
        // tries again once another block is in.
        if (after >= end)
            return std::string_view::npos;
        // The search text also begins names such as rowBreaks, so the name has to end here.
        if (!IsSpace(text[after]) && text[after] != '>' && text[after] != '/')
            continue;
        std::size_t cut = PieceEnd(data, at);
        // An end at or before from would make the piece no longer than the size asked for, which
        // the limit on the number of pieces relies on.
        if (cut != std::string_view::npos && cut > from)
            return cut;
    }
    return std::string_view::npos;
}

// One run of whole rows and what its parse gave. begin points into the sheet's buffer, which the
// document goes on using after the parse, so the buffer has to live as long as doc. Pieces do not
// overlap, and each is filled by one thread and read by the others only after the join.
struct Piece
{
    char* begin = nullptr;
    std::size_t size = 0;
    std::unique_ptr<pugi::xml_document> doc;
    std::vector<RowSlot> rows;
    std::size_t cells = 0;
    // Starts false, so that each early return of ParsePiece counts as a failure.
    bool ok = false;
};

// Parses and indexes one piece, mostly on a thread of its own. An exception leaving a thread's
// function would end the process, so it is turned into ok = false here; the reason is dropped, as
// the whole-part parser finds it again.
void ParsePiece(Piece& piece, const SheetNames& names, std::size_t maxCells) noexcept
{
    try {
        piece.doc = std::make_unique<pugi::xml_document>();
        // The fragment option lets several rows stand at the top level without a root element
        // around them.
        pugi::xml_parse_result result = piece.doc->load_buffer_inplace(
            piece.begin, piece.size, kXmlParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
        if (!result)
            return;
        // As a fragment the piece has its nodes at the top level, where the parser accepts a
        // declaration or a document type. In the whole part they would stand inside the rows'
        // element, where they are not allowed.
        for (pugi::xml_node node = piece.doc->first_child(); node; node = node.next_sibling()) {
            if (node.type() == pugi::node_doctype || node.type() == pugi::node_declaration)
                return;
        }
        bool implicitRefs = false;
        std::string error;
        // A piece does not know where the one before it ended, so rows without numbers would count
        // from 1 again. Such a piece is refused, and the whole-part parser numbers them in
        // sequence.
        piece.ok =
            IndexRows(*piece.doc, names, maxCells, piece.rows, piece.cells, implicitRefs, error) &&
            !implicitRefs;
    } catch (...) {
        piece.ok = false;
    }
}

// Makes a text that the sheet is very unlikely to contain: a fixed start and 4 times 8 random hex
// digits. It holds no double hyphen, which XML forbids inside a comment.
std::string NewMarker()
{
    std::random_device random;
    std::string marker = "velmora-rows-";
    for (int i = 0; i < 4; ++i) {
        // Eight digits and the terminating zero.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", random());
        marker += hex;
    }
    return marker;
}

} // namespace

// The prefix comes with its colon, so "x:" gives "x:row". Full names are built once, and the loops
// over cells then compare without splitting a name.
SheetNames::SheetNames(const std::string& prefix)
    : row(prefix + "row"), cell(prefix + "c"), value(prefix + "v"), formula(prefix + "f"),
      inlineString(prefix + "is"), text(prefix + "t"), ext(prefix + "extLst")
{}

// The buffer comes from pugixml's allocation function and has to go back through its counterpart,
// which need not be delete or free.
void Sheet::Buffer::operator()(char* p) const
{
    pugi::get_memory_deallocation_function()(p);
}

Sheet::~Sheet() = default;

// Gives the first attempt that works, or null with a reason in error. A failed attempt may leave
// rows, column styles or names behind, so the next one starts from a new Sheet with the options
// set again.
std::unique_ptr<Sheet> Sheet::Load(Package& package, const std::string& part,
                                   const SheetOptions& options, std::string& error)
{
    std::unique_ptr<Sheet> sheet(new Sheet());
    sheet->options_ = options;
    if (options.scan) {
        if (sheet->LoadScanned(package, part))
            return sheet;
        // A part read but not scanned is parsed from the bytes at hand, not inflated again.
        PartBytes bytes = std::move(sheet->raw_);
        // The bytes were moved out in the line before, because this reset destroys the sheet that
        // held them.
        sheet.reset(new Sheet());
        sheet->options_ = options;
        if (!bytes.empty())
            return sheet->LoadWholeFrom(bytes, part, error) ? std::move(sheet) : nullptr;
    }
    auto size = package.PartSize(part);
    // Cutting a part up pays only with more than one processor and a part of some size. An unknown
    // size goes to the whole-part parser.
    if (UsableCpuCount() > 1 && size && *size >= options.piecesFromBytes) {
        std::string ignored;
        if (sheet->LoadInPieces(package, part, ignored))
            return sheet;
        // Anything unusual is left to the whole-part parser, which also gives the reason.
        sheet.reset(new Sheet());
        sheet->options_ = options;
    }
    if (!sheet->LoadWhole(package, part, error))
        return nullptr;
    return sheet;
}

// Finds the elements that indexing and writing need, under the prefix of the root. It runs once
// per Sheet, as column styles are appended, and before IndexRows on a whole part, which takes
// names_ and sheetData_ from it.
bool Sheet::Prepare(std::string& error)
{
    pugi::xml_node root = xml_->doc.document_element();
    std::string prefix = NamePrefix(root);
    names_ = SheetNames(prefix);
    sheetData_ = root.child((prefix + "sheetData").c_str());
    dimension_ = root.child((prefix + "dimension").c_str());
    if (dimension_)
        dimensionRect_ = ParseRectRef(dimension_.attribute("ref").value());
    // The names outlive the loops that look for them.
    const std::string colsName = prefix + "cols", colName = prefix + "col";
    for (pugi::xml_node cols : root.children(colsName.c_str())) {
        for (pugi::xml_node col : cols.children(colName.c_str())) {
            // Columns without a style are left out. The style stays text, since StyleForNewCell
            // hands it on as an attribute value.
            if (pugi::xml_attribute style = col.attribute("style"))
                columnStyles_.push_back(ColumnStyle{col.attribute("min").as_uint(),
                                                    col.attribute("max").as_uint(), style.value()});
        }
    }
    // On a wrong root the lookups above yield null nodes, which pugixml accepts, so this test can
    // come last.
    if (!HasLocalName(root, "worksheet") || !sheetData_) {
        error = "it is no worksheet";
        return false;
    }
    return true;
}

bool Sheet::LoadWhole(Package& package, const std::string& part, std::string& error)
{
    if (!package.ReadXml(part, *xml_, error))
        return false;
    return IndexWhole(error);
}

// Parses bytes that are already in memory. They are copied first, because the document parses in
// place, overwriting its input, and takes the buffer over, so it has to come from pugixml's
// allocator.
bool Sheet::LoadWholeFrom(std::string_view bytes, const std::string& part, std::string& error)
{
    auto allocate = pugi::get_memory_allocation_function();
    char* copy = static_cast<char*>(allocate(bytes.size() + 1));
    if (!copy) {
        error = "not enough memory for the part " + part;
        return false;
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    // The tree does not record a byte order mark, so it is noted here.
    xml_->bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    pugi::xml_parse_result result = xml_->doc.load_buffer_inplace_own(
        copy, bytes.size(), kXmlParseOptions, pugi::encoding_auto);
    return CheckParsed(result, *xml_, part, error) && IndexWhole(error);
}

// Prepare has to come first, as it sets the names and the rows' element that the index is built
// from.
bool Sheet::IndexWhole(std::string& error)
{
    if (!Prepare(error))
        return false;
    // A cell without a reference stands right after the one before it, so no cell is ever put
    // in front of one: the rows and cells keep their places as they are.
    bool implicitRefs = false;
    if (!IndexRows(sheetData_, names_, options_.maxCells, rows_, cellCount_, implicitRefs, error)) {
        if (error.empty())
            error = "its cells cannot be indexed";
        return false;
    }
    return true;
}

// Streams the part block by block, so that the first pieces are parsed while the rest is still
// being inflated.
bool Sheet::LoadInPieces(Package& package, const std::string& part, std::string& error)
{
    std::unique_ptr<PartReader> reader = package.OpenPart(part, error);
    if (!reader)
        return false;
    return ParseInPieces(
        reader->size(), part, true,
        [&](char* out, std::size_t n, std::size_t& got, std::string& why) {
            return reader->Read(out, n, got, why);
        },
        [&](std::string& why) { return reader->Finish(why); }, error);
}

// The same from memory, with the pieces parsed one after another on this thread. The bytes are
// copied into the sheet's buffer, since parsing in place writes into it.
bool Sheet::LoadInPiecesFrom(std::string_view bytes, const std::string& part, std::string& error)
{
    std::size_t at = 0;
    return ParseInPieces(
        bytes.size(), part, false,
        [&](char* out, std::size_t n, std::size_t& got, std::string&) {
            got = std::min(n, bytes.size() - at);
            std::memcpy(out, bytes.data() + at, got);
            at += got;
            return true;
        },
        [](std::string&) { return true; }, error);
}

// Fills the buffer, cuts it before row tags into pieces that are parsed on their own, and parses
// the rest as a small document with a comment in the rows' place. Whatever does not fit this
// scheme gives false, sometimes with error left empty, and a half-filled Sheet that the caller has
// to drop.
template <typename Fill, typename Finish>
bool Sheet::ParseInPieces(std::size_t size, const std::string& part, bool threaded, Fill&& fill,
                          Finish&& finish, std::string& error)
{
    // Allocated at full size at once: the pieces keep pointers into it, so it cannot grow or move
    // later.
    buffer_.reset(static_cast<char*>(pugi::get_memory_allocation_function()(size + 1)));
    if (!buffer_)
        return false;
    char* data = buffer_.get();
    // A thread per piece, all at once, or one after another: no more pieces than the processors
    // the process may use, which later print the pieces at once.
    const std::size_t threads = std::min(UsableCpuCount(), 16u);
    // A piece is cut only when longer than this, which bounds their number. For 80 MiB on 8
    // processors, with pieceBytes smaller, the size is 10 MiB: at most 7 longer pieces fit, and
    // with the rest that makes 8. The 1 keeps the size above zero.
    const std::size_t pieceSize = std::max<std::size_t>({options_.pieceBytes, size / threads, 1});

    // Held by pointer because the threads keep references to the pieces, which growth of the
    // vector must not move.
    std::vector<std::unique_ptr<Piece>> pieces;
    std::vector<std::thread> workers;
    OpenTag tag;
    std::string rowTag;
    bool found = false, suitable = true;
    std::size_t inflated = 0, next = 0;
    // Hands the bytes from next up to end to a parse. From then on they belong to that piece and
    // are not read here again, as the parser overwrites them. The thread also holds a reference to
    // names_, which therefore has to stay unchanged until the join.
    auto dispatch = [&](std::size_t end) {
        auto piece = std::make_unique<Piece>();
        piece->begin = data + next;
        piece->size = end - next;
        if (threaded)
            workers.emplace_back(ParsePiece, std::ref(*piece), std::cref(names_),
                                 options_.maxCells);
        else
            ParsePiece(*piece, names_, options_.maxCells);
        pieces.push_back(std::move(piece));
        next = end;
    };
    while (suitable && inflated < size) {
        std::size_t got = 0;
        if (!fill(data + inflated, std::min(kInflateBlock, size - inflated), got, error))
            suitable = false;
        inflated += got;
        if (suitable && !found) {
            // The search runs over all bytes so far, as the tag may lie across two blocks.
            Scan scan = FindSheetData(std::string_view(data, inflated), tag);
            suitable = scan != Scan::Unsuitable;
            found = scan == Scan::Found;
            if (found) {
                // Set before the first piece is dispatched, since the threads read these names.
                names_ = SheetNames(tag.prefix);
                rowTag = "<" + names_.row;
                next = tag.contentStart;
            }
        }
        // One block can complete more than one piece, hence a loop. Without a place to cut, the
        // bytes wait for the next block.
        while (suitable && found && inflated - next > pieceSize) {
            std::size_t at = FindPieceEnd(data, next + pieceSize, inflated, rowTag);
            if (at == std::string_view::npos)
                break;
            // Starting a thread can throw. That ends the attempt but still leads to the join
            // below.
            try {
                dispatch(at);
            } catch (...) {
                suitable = false;
            }
        }
    }
    // finish is asked only after a good run and has the last word on whether the part's bytes are
    // sound.
    suitable = suitable && found && finish(error);

    // The end of the rows, searched only where no piece is being parsed.
    std::size_t closeStart = std::string_view::npos;
    if (suitable) {
        std::string_view rest(data + next, size - next);
        std::string closeTag = "</" + tag.prefix + "sheetData";
        // Searched from the back, where the closing tag stands before the few elements that follow
        // the rows.
        std::size_t at = rest.rfind(closeTag);
        if (at != std::string_view::npos) {
            std::size_t end = at + closeTag.size();
            while (end < rest.size() && IsSpace(rest[end]))
                ++end;
            // Nothing after the closing tag may be a comment or the like, since the last match
            // could then lie inside it and not be the real tag.
            if (end < rest.size() && rest[end] == '>' && PlainMarkup(rest.substr(at), false))
                closeStart = next + at;
        }
        suitable = closeStart != std::string_view::npos;
    }
    // The white space before the closing tag stays with the skeleton.
    std::size_t lastEnd = closeStart;
    if (suitable) {
        while (lastEnd > next && IsSpace(data[lastEnd - 1]))
            --lastEnd;
        // Either no rows are left or they end with a tag. Loose text after the last row sends the
        // part to the whole-part parser.
        suitable = lastEnd == next || data[lastEnd - 1] == '>';
    }
    if (suitable && lastEnd > next) {
        try {
            dispatch(lastEnd);
        } catch (...) {
            suitable = false;
        }
    }
    // Joined before any return, because destroying a running std::thread ends the process, and
    // before Prepare replaces the names the threads read. Only now may the pieces' results be
    // looked at.
    for (std::thread& worker : workers)
        worker.join();
    // An element with nothing but white space in it gives no piece and is left to the whole-part
    // parser.
    if (!suitable || pieces.empty())
        return false;

    // The part without its rows, with a comment where they stand.
    marker_ = NewMarker();
    // Both copied ranges lie outside the pieces, so the parses have not altered them.
    std::string skeleton(data, tag.contentStart);
    skeleton += "<!--" + marker_ + "-->";
    skeleton.append(data + lastEnd, size - lastEnd);
    // The marker has to appear first in the comment just added, 4 characters past the tag for the
    // comment's opening. An earlier copy would mislead Serialize, which replaces the first match.
    if (skeleton.find(marker_) != tag.contentStart + 4)
        return false;
    xml_->bom = skeleton.compare(0, 3, "\xEF\xBB\xBF") == 0;
    pugi::xml_parse_result result =
        xml_->doc.load_buffer(skeleton.data(), skeleton.size(), kXmlParseOptions);
    // The pieces are printed as UTF-8, so the rest of the part has to be UTF-8 too.
    if (!CheckParsed(result, *xml_, part, error) || xml_->encoding != pugi::encoding_utf8)
        return false;
    std::string prefix = tag.prefix;
    // The tree now confirms what the text search assumed: the rows' element is a child of the
    // root, shares its prefix, and begins with the marker comment.
    if (!Prepare(error) || NamePrefix(xml_->doc.document_element()) != prefix ||
        sheetData_.first_child().type() != pugi::node_comment)
        return false;
    for (pugi::xml_node rest = sheetData_.first_child().next_sibling(); rest;
         rest = rest.next_sibling()) {
        // Besides the comment only text may remain, such as the white space left before the
        // closing tag.
        if (rest.type() != pugi::node_pcdata)
            return false;
    }

    for (const auto& piece : pieces) {
        if (!piece->ok)
            return false;
        // Order within a piece was checked by IndexRows; this covers the seam, where a piece
        // ending in row 500 must be followed by 501 or higher.
        if (!piece->rows.empty() && !rows_.empty() && piece->rows.front().row <= rows_.back().row)
            return false;
        cellCount_ += piece->cells;
        if (cellCount_ > options_.maxCells)
            return false;
        rows_.insert(rows_.end(), std::make_move_iterator(piece->rows.begin()),
                     std::make_move_iterator(piece->rows.end()));
        // The row slots point into these documents, so the sheet keeps them, in sheet order, which
        // is also the order they are printed in.
        pieces_.push_back(std::move(piece->doc));
    }
    return true;
}

// Prints by the way the sheet was loaded: a scanned one is spliced, one parsed whole is written
// from its tree, and one in pieces has the pieces put in place of the marker comment.
std::string Sheet::Serialize()
{
    if (scanned_)
        return Spliced();
    if (pieces_.empty())
        return WriteXml(*xml_);
    const std::string skeleton = WriteXml(*xml_);
    const std::string comment = "<!--" + marker_ + "-->";
    const std::string_view whole = skeleton;
    const std::size_t at = whole.find(comment);
    // Each piece printed on a processor of its own, in the comment's place.
    return PrintedAndJoined(pieces_.size(), whole.substr(0, at), whole.substr(at + comment.size()),
                            [&](std::size_t k, std::string& out) { AppendXml(*pieces_[k], out); });
}

// A scanned sheet fills pieces and held and leaves bytes unset; the other kinds hand over one
// string.
void Sheet::SerializeInto(PartChange& change)
{
    if (scanned_)
        SplicedPieces(change.held, change.pieces);
    else
        change.bytes = Serialize();
}

// ---------------------------------------------------------------------------------------------

RowSlot* Sheet::FindRow(std::uint32_t row)
{
    // Most sheets have every row from 1 on: try the direct place first.
    if (row - 1 < rows_.size() && rows_[row - 1].row == row)
        return &rows_[row - 1];
    // With gaps in the numbering the direct place holds another row, and the sorted order is
    // searched instead.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                               [](const RowSlot& slot, std::uint32_t r) { return slot.row < r; });
    return it != rows_.end() && it->row == row ? &*it : nullptr;
}

// The cast only borrows FindRow, which changes nothing. The pointer given out goes stale when a
// cell is inserted into that row or a row into the sheet.
const CellSlot* Sheet::SearchCell(std::uint32_t row, std::uint32_t column) const
{
    RowSlot* slot = const_cast<Sheet*>(this)->FindRow(row);
    if (!slot)
        return nullptr;
    auto& cells = slot->cells;
    // Cells that run on from column A are found directly. Column 0 wraps to the largest value and
    // fails the size test, so it finds nothing.
    if (column - 1 < cells.size() && cells[column - 1].column == column)
        return &cells[column - 1];
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const CellSlot& c, std::uint32_t col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

// Finds the row or adds it, in the tree and in rows_ at the same position. The reference holds
// until the next row is inserted.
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
    // InsertCell reads this to give cells of a new row the look of the row above.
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
        // The first range that covers the column decides. Style "0" is given as empty, which lets
        // InsertCell look at the row above instead.
        if (column >= style.first && column <= style.last)
            return style.style == "0" ? std::string() : style.style;
    }
    return {};
}

// Adds a cell that must not exist yet; Write looks first. The slot it returns has its column and
// node set, and Write fills in kind, style and value.
CellSlot& Sheet::InsertCell(std::uint32_t row, std::uint32_t column)
{
    RowSlot& slot = RowForWrite(row);
    auto it = std::lower_bound(slot.cells.begin(), slot.cells.end(), column,
                               [](const CellSlot& c, std::uint32_t col) { return c.column < col; });
    const char* name = names_.cell.c_str();
    pugi::xml_node node;
    // The node goes where column order puts it: before the next cell, else after the last one,
    // else before the row's extension list, which has to stay at the end, else as the last child.
    if (it != slot.cells.end())
        node = slot.node.insert_child_before(name, it->node);
    else if (!slot.cells.empty())
        node = slot.node.insert_child_after(name, slot.cells.back().node);
    else if (pugi::xml_node ext = slot.node.child(names_.ext.c_str()))
        node = slot.node.insert_child_before(name, ext);
    else
        node = slot.node.append_child(name);
    // The reference is written out even where neighbours have none, so the cell's place does not
    // depend on counting.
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
        // Starts from the new column and widens over all ranges. With "2:4 7:9" and column 5 no
        // range covers it, so the hint becomes the single range "2:9"; with column 8 it stays as
        // it was.
        std::uint32_t first = column, last = column;
        std::string_view text = spans.value();
        bool covered = false;
        for (std::size_t pos = 0; pos < text.size();) {
            // Without a further space find gives npos, which min turns into the end of the text,
            // so the last range is read as well.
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
        // The attribute is rewritten only when the area grows: A1:C3 becomes A1:E3 for a cell at
        // E2 and stays for one at B2.
        if (RectRefText(wider) != RectRefText(*dimensionRect_)) {
            dimensionRect_ = wider;
            dimension_.attribute("ref").set_value(RectRefText(wider).c_str());
        }
    }
    ++cellCount_;
    CellSlot added;
    added.column = column;
    added.node = node;
    // The insertion may move the row's other slots, so pointers to them taken earlier no longer
    // hold.
    return *slot.cells.insert(it, added);
}

// Has to run while the formula element is still in its cell, since the text and range are read
// from it.
void Sheet::ReleaseSharedFormula(std::uint32_t row, std::uint32_t column, pugi::xml_node formula)
{
    // The other cells of a shared formula read its text from this cell: each gets its own copy,
    // moved to where it stands.
    if (std::strcmp(formula.attribute("t").value(), "shared") != 0)
        return;
    // The cell that carries the text has both a range and a group index. One that merely refers to
    // the group has no range, and replacing it concerns no other cell.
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
            // Cells of another group, with a formula of their own, or with a range and thus a text
            // of their own stay as they are.
            if (!other || std::strcmp(other.attribute("t").value(), "shared") != 0 ||
                group != other.attribute("si").value() || other.attribute("ref"))
                continue;
            // Offsets are signed, as a cell may stand above or left of the source. A1*2 in B1,
            // copied to B4, moves by 3 rows and 0 columns and becomes A4*2.
            std::string moved = ShiftFormula(text, static_cast<std::int64_t>(rowIt->row) - row,
                                             static_cast<std::int64_t>(cell.column) - column);
            // All children go first: setting the text replaces one text node, and others left
            // beside it would be joined to the new formula.
            while (pugi::xml_node old = other.first_child())
                other.remove_child(old);
            other.text().set(moved.c_str());
            other.remove_attribute("t");
            other.remove_attribute("si");
        }
    }
}

// Stores a value in place of what the cell held, formula included, and keeps its format. The
// refusals come before the first edit made here. formulaReplaced is set to true but not to false,
// so the caller has to clear it.
bool Sheet::Write(std::uint32_t row, std::uint32_t column, const CellInput& input,
                  bool& formulaReplaced, std::string& error)
{
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
        error = "the cell lies outside the sheet";
        return false;
    }
    CellSlot* existing = const_cast<CellSlot*>(FindCell(row, column));
    // Emptying a cell that does not exist succeeds without creating one or marking the sheet as
    // changed.
    if (!existing && input.kind == CellInput::Kind::Empty)
        return true;
    if (!ReadyForWrite(existing, row, column, error))
        return false;
    // Only a new cell counts against the limit; an existing one can be overwritten in a full
    // sheet.
    if (!existing && cellCount_ >= options_.maxCells) {
        error = "the sheet cannot hold more cells";
        return false;
    }
    CellSlot& slot = existing ? *existing : InsertCell(row, column);
    pugi::xml_node cell = slot.node;

    // The type the new value needs, if any.
    std::string_view type;
    switch (input.kind) {
    case CellInput::Kind::Empty:
    // Neither kind needs a type attribute, since its absence already means a number.
    case CellInput::Kind::Number:
        break;
    case CellInput::Kind::Boolean:
        type = "b";
        break;
    case CellInput::Kind::Stored:
        type = input.type;
        break;
    case CellInput::Kind::Text:
        type = "inlineStr";
        break;
    }
    // True when the new value will stand in a v element. Stored inline markup sets neither flag,
    // so all old value elements are removed and a new inline element is built for it.
    const bool valueElement = input.kind == CellInput::Kind::Number ||
                              input.kind == CellInput::Kind::Boolean ||
                              (input.kind == CellInput::Kind::Stored && !input.storedInline);
    const bool inlineText = input.kind == CellInput::Kind::Text;

    // One pass over the children: the value's elements go, the first formula is released. The
    // first <v> or <is> the new value is made of waits: it may be kept.
    pugi::xml_node ext, oldValue, oldInline;
    bool released = false;
    for (pugi::xml_node child = cell.first_child(); child;) {
        // Taken before the child may be removed, as a removed node cannot lead to its sibling.
        pugi::xml_node next = child.next_sibling();
        const char* name = child.name();
        if (NameIs(name, names_.formula)) {
            formulaReplaced = true;
            // The shared text has to be passed on before the element that holds it is removed.
            if (!released)
                ReleaseSharedFormula(row, column, child);
            released = true;
            cell.remove_child(child);
        } else if (valueElement && !oldValue && NameIs(name, names_.value)) {
            oldValue = child;
        } else if (inlineText && !oldInline && NameIs(name, names_.inlineString)) {
            oldInline = child;
        } else if (NameIs(name, names_.value) || NameIs(name, names_.inlineString)) {
            cell.remove_child(child);
        } else if (!ext && NameIs(name, names_.ext)) {
            ext = child;
        }
        child = next;
    }
    // The type and the value and cell metadata belonged to the old value; a type the new value
    // has too may stay. The format stays, read as when the cell was indexed.
    std::uint32_t style = 0;
    pugi::xml_attribute oldType;
    for (pugi::xml_attribute a = cell.first_attribute(); a;) {
        pugi::xml_attribute next = a.next_attribute();
        const char* name = a.name();
        // The first type attribute that already has the right value is kept; any further one goes,
        // like the metadata.
        if (std::strcmp(name, "t") == 0 && !oldType && !type.empty() && a.value() == type)
            oldType = a;
        else if (std::strcmp(name, "t") == 0 || std::strcmp(name, "vm") == 0 ||
                 std::strcmp(name, "cm") == 0)
            cell.remove_attribute(a);
        else if (std::strcmp(name, "s") == 0)
            ParseUint(a.value(), style);
        a = next;
    }
    // What is kept must stand where the new one would, and print alike: the type last, the
    // <v> or <is> before the extensions or last, with nothing but character data (or <is> one
    // <t> with it, its only attribute the one a new <t> may get).
    if (oldType && oldType.next_attribute()) {
        // A new type attribute would be appended last, so one with others after it is removed and
        // written again.
        cell.remove_attribute(oldType);
        oldType = pugi::xml_attribute();
    }
    // A CDATA section is refused although it reads the same, because it prints differently.
    auto onlyData = [](const pugi::xml_node& node) {
        pugi::xml_node data = node.first_child();
        return !data || (data.type() == pugi::node_pcdata && !data.next_sibling());
    };
    // Comparing the sibling with ext covers both cases: with no extension list ext is null, and so
    // is the sibling of the last child.
    if (oldValue &&
        !(oldValue.next_sibling() == ext && !oldValue.first_attribute() && onlyData(oldValue))) {
        cell.remove_child(oldValue);
        oldValue = pugi::xml_node();
    }
    if (oldInline) {
        pugi::xml_node t = oldInline.first_child();
        pugi::xml_attribute space = t.first_attribute();
        // Rich text runs, a second t element or foreign attributes rule the old element out,
        // because only the text of the single t is replaced below.
        bool keep =
            oldInline.next_sibling() == ext && !oldInline.first_attribute() && t &&
            t.type() == pugi::node_element && NameIs(t.name(), names_.text) && !t.next_sibling() &&
            onlyData(t) &&
            (!space || (std::strcmp(space.name(), "xml:space") == 0 &&
                        std::strcmp(space.value(), "preserve") == 0 && !space.next_attribute()));
        if (!keep) {
            cell.remove_child(oldInline);
            oldInline = pugi::xml_node();
        }
    }
    auto addChild = [&](const std::string& name) {
        return ext ? cell.insert_child_before(name.c_str(), ext) : cell.append_child(name.c_str());
    };
    std::string_view written; // the new <v>'s character data
    auto setValue = [&](std::string_view text) {
        pugi::xml_node v = oldValue ? oldValue : addChild(names_.value);
        // Up to a NUL, as a C string would be.
        written = text.substr(0, text.find('\0'));
        // On a kept element this overwrites its text node, so repeated writes to a cell do not
        // pile up nodes.
        v.text().set(written.data(), written.size());
        return v;
    };
    if (!type.empty() && !oldType)
        cell.append_attribute("t").set_value(std::string(type).c_str());
    pugi::xml_node v, is;
    // Declared outside the switch because written refers to its characters until DescribeValue has
    // run.
    std::string number;
    const ValueKind kind = KindOf(type);
    switch (input.kind) {
    case CellInput::Kind::Empty:
        break;
    case CellInput::Kind::Number:
        number = FormatStoredNumber(input.number);
        v = setValue(number);
        break;
    case CellInput::Kind::Boolean:
        v = setValue(input.boolean ? "1" : "0");
        break;
    case CellInput::Kind::Stored:
        if (input.storedInline) {
            is = addChild(names_.inlineString);
            // The stored bytes are the inside of an inline element, so they are parsed as a
            // fragment, with white space kept as in the part itself.
            is.append_buffer(input.stored.data(), input.stored.size(),
                             kXmlParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
        } else {
            v = setValue(input.stored);
        }
        break;
    case CellInput::Kind::Text: {
        // Inline strings leave the shared string table as it was.
        is = oldInline ? oldInline : addChild(names_.inlineString);
        // A kept inline element was checked above to have its t as first child.
        pugi::xml_node t = oldInline ? is.first_child() : is.append_child(names_.text.c_str());
        auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; };
        // XML readers may drop white space at the ends of a text unless it is marked as preserved.
        // The test for empty text comes first, as front and back need a character.
        bool preserve =
            !input.text.empty() && (isSpace(input.text.front()) || isSpace(input.text.back()));
        // On a kept t this can only be the xml:space attribute, as any other ruled the element
        // out, so it may be removed when no longer needed.
        pugi::xml_attribute space = t.first_attribute();
        if (preserve && !space)
            t.append_attribute("xml:space").set_value("preserve");
        else if (!preserve && space)
            t.remove_attribute(space);
        t.text().set(EncodeStringText(input.text).c_str());
        break;
    }
    }
    slot.kind = kind;
    slot.style = style;
    slot.spanned = false; // read from its node from now on
    // The same step as at indexing, with no formula, since any was removed above. For inline text
    // and an emptied cell written is empty.
    DescribeValue(slot, v, is, false, written);
    slot.handedOut = false;
    // A cell that lost its value may have been on the edge of the used range, which then has to be
    // measured again at the next UsedRange call. A value can only widen the range, so it is
    // included at once.
    if (!slot.hasValue) {
        usedKnown_ = false;
    } else if (usedKnown_) {
        if (usedEmpty_)
            used_ = CellRect{row, column, row, column};
        else
            Include(used_, row, column);
        usedEmpty_ = false;
    }
    dirty_ = true;
    return true;
}

// Restyles a cell that exists; without one, or with the style already set, nothing happens and the
// sheet is not marked as changed.
void Sheet::SetStyle(std::uint32_t row, std::uint32_t column, std::uint32_t style)
{
    CellSlot* slot = const_cast<CellSlot*>(FindCell(row, column));
    if (!slot || slot->style == style)
        return;
    if (std::string error; !ReadyForWrite(slot, row, column, error) || !slot)
        return;
    pugi::xml_attribute s = slot->node.attribute("s");
    // Style 0 is what a missing attribute means, so the attribute is removed instead of set to 0.
    // pugixml ignores the removal of a null attribute.
    if (style == 0)
        slot->node.remove_attribute(s);
    else
        (s ? s : slot->node.append_attribute("s")).set_value(style);
    slot->style = style;
    dirty_ = true;
}

// Gives the cell's text as a view into the tree, without a copy, when it lies in a single node.
// False means that it does not, not that the cell is empty. The view holds until the cell is
// written.
bool Sheet::TreeCellText(const CellSlot& cell, std::string_view& utf8) const
{
    // Each call into the tree counts at every read: a null node answers them as no node.
    if (cell.spanned)
        return false;
    pugi::xml_node data = cell.value.first_child();
    if (NameIs(cell.value.name(), names_.inlineString)) {
        // Only an inline element with one plain t qualifies; rich runs have their text spread over
        // several nodes. An empty inline element is refused as well, since its null child is no
        // element.
        if (data.type() != pugi::node_element || data.next_sibling() ||
            !NameIs(data.name(), names_.text))
            return false;
        data = data.first_child();
    }
    switch (data.type()) {
    // No value element, or an empty one, counts as empty text and succeeds.
    case pugi::node_null:
        utf8 = {};
        return true;
    case pugi::node_pcdata:
    case pugi::node_cdata:
        // Text split over several nodes, such as characters followed by a CDATA section, cannot be
        // given as one view.
        if (data.next_sibling())
            return false;
        utf8 = data.value();
        return true;
    default:
        return false;
    }
}

// Measures the smallest area that covers all cells with a value and keeps it until Write drops it.
// When the answer is false there is no such cell and rect means nothing.
bool Sheet::UsedRange(CellRect& rect)
{
    if (!usedKnown_) {
        if (std::string ignored; pending())
            MeasureAll(ignored); // told by the reads that check pending() first
        usedEmpty_ = true;
        auto include = [&](std::uint32_t row, std::uint32_t column) {
            if (usedEmpty_)
                used_ = CellRect{row, column, row, column};
            else
                Include(used_, row, column);
            usedEmpty_ = false;
        };
        // The rows' extent measured in place, the corners then included: a call per cell is
        // most of the pass after a write that empties one.
        bool any = false;
        std::uint32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
        for (const RowSlot& row : rows_) {
            for (const CellSlot& cell : row.cells) {
                // Cells that carry only a format do not extend the range.
                if (!cell.hasValue)
                    continue;
                if (!any) {
                    firstRow = row.row;
                    firstColumn = lastColumn = cell.column;
                    any = true;
                }
                lastRow = std::max(lastRow, row.row);
                firstRow = std::min(firstRow, row.row);
                firstColumn = std::min(firstColumn, cell.column);
                lastColumn = std::max(lastColumn, cell.column);
            }
        }
        // Two opposite corners are enough to include the whole rectangle.
        if (any) {
            include(firstRow, firstColumn);
            include(lastRow, lastColumn);
        }
        // Pieces of a scanned part not indexed yet, as measured.
        for (std::size_t k = indexedPieces_; k < scanPieces_.size(); ++k) {
            // Pieces before indexedPieces_ have their cells in rows_ and were counted above; these
            // contribute the extent measured for them.
            const ScanPiece& piece = scanPieces_[k];
            if (piece.measured && !piece.empty) {
                include(piece.extent.firstRow, piece.extent.firstColumn);
                include(piece.extent.lastRow, piece.extent.lastColumn);
            }
        }
        usedKnown_ = true;
    }
    rect = used_;
    return !usedEmpty_;
}

} // namespace velmora::xlsx
