// A worksheet parsed into a tree: whole, or in pieces of whole rows on several threads while it
// is still being inflated, its rows and cells indexed from the nodes.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "common/cpus.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <thread>

namespace velmora::xlsx {

namespace {

using namespace markup;

// Fills in what the cell holds; answers its reference attribute, if any.
const char* Describe(CellSlot& slot, const SheetNames& names)
{
    const char* ref = nullptr;
    slot.kind = ValueKind::Number;
    slot.style = 0;
    for (pugi::xml_attribute a = slot.node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] == '\0' || name[1] != '\0')
            continue;
        if (name[0] == 'r')
            ref = a.value();
        else if (name[0] == 't')
            slot.kind = KindOf(a.value());
        else if (name[0] == 's')
            ParseUint(a.value(), slot.style);
    }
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
    DescribeValue(slot, v, is, formula, v ? v.child_value() : "");
    return ref;
}

// The rows under parent, in order, each with its cells in order.
bool IndexRows(const pugi::xml_node& parent, const SheetNames& names, std::size_t maxCells,
               std::vector<RowSlot>& rows, std::size_t& cellCount, bool& implicitRefs,
               std::string& error)
{
    std::uint32_t lastRow = 0;
    for (pugi::xml_node rowNode = parent.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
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
        if (rowNumber <= lastRow || rowNumber > kMaxRow) {
            error = "row " + std::to_string(rowNumber) + " is out of order";
            return false;
        }
        lastRow = rowNumber;
        RowSlot& slot = rows.emplace_back();
        slot.row = rowNumber;
        slot.node = rowNode;
        slot.cells.reserve(rows.size() > 1 ? rows[rows.size() - 2].cells.size() : 8);
        std::uint32_t lastColumn = 0;
        for (pugi::xml_node cell = rowNode.first_child(); cell; cell = cell.next_sibling()) {
            if (!NameIs(cell.name(), names.cell))
                continue;
            CellSlot added;
            added.node = cell;
            std::uint32_t column = lastColumn + 1;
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
            if (column <= lastColumn || column > kMaxColumn) {
                error = "cell " + CellRefText(rowNumber, column) + " is out of order";
                return false;
            }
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

// Where a piece may end: after the '>' that closes what comes before a row's start tag, so
// that the white space before the row goes with it. The parser takes a piece's last character
// for the end of its text, which is harmless only for a '>'.
std::size_t PieceEnd(const char* data, std::size_t at)
{
    while (at > 0 && IsSpace(data[at - 1]))
        --at;
    return at > 0 && data[at - 1] == '>' ? at : std::string_view::npos;
}

// The first place at or after from, wholly before end, where a piece can end before a row's
// start tag.
std::size_t FindPieceEnd(const char* data, std::size_t from, std::size_t end,
                         const std::string& tag)
{
    std::string_view text(data, end);
    for (std::size_t at = text.find(tag, from); at != std::string_view::npos;
         at = text.find(tag, at + 1)) {
        std::size_t after = at + tag.size();
        if (after >= end)
            return std::string_view::npos;
        if (!IsSpace(text[after]) && text[after] != '>' && text[after] != '/')
            continue;
        std::size_t cut = PieceEnd(data, at);
        if (cut != std::string_view::npos && cut > from)
            return cut;
    }
    return std::string_view::npos;
}

struct Piece
{
    char* begin = nullptr;
    std::size_t size = 0;
    std::unique_ptr<pugi::xml_document> doc;
    std::vector<RowSlot> rows;
    std::size_t cells = 0;
    bool ok = false;
};

void ParsePiece(Piece& piece, const SheetNames& names, std::size_t maxCells) noexcept
{
    try {
        piece.doc = std::make_unique<pugi::xml_document>();
        pugi::xml_parse_result result = piece.doc->load_buffer_inplace(
            piece.begin, piece.size, kXmlParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
        if (!result)
            return;
        for (pugi::xml_node node = piece.doc->first_child(); node; node = node.next_sibling()) {
            if (node.type() == pugi::node_doctype || node.type() == pugi::node_declaration)
                return;
        }
        bool implicitRefs = false;
        std::string error;
        piece.ok =
            IndexRows(*piece.doc, names, maxCells, piece.rows, piece.cells, implicitRefs, error) &&
            !implicitRefs;
    } catch (...) {
        piece.ok = false;
    }
}

std::string NewMarker()
{
    std::random_device random;
    std::string marker = "velmora-rows-";
    for (int i = 0; i < 4; ++i) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", random());
        marker += hex;
    }
    return marker;
}

// The pieces of a part parsed as the part comes in: each on a thread of its own (threaded), or
// there and then. The threads end before the pieces are looked at, or before they go.
class PieceParsers
{
public:
    PieceParsers(char* data, const SheetNames& names, std::size_t maxCells, bool threaded)
        : data_(data), names_(names), maxCells_(maxCells), threaded_(threaded)
    {}
    ~PieceParsers() { Join(); }
    PieceParsers(const PieceParsers&) = delete;
    PieceParsers& operator=(const PieceParsers&) = delete;

    // Where the next piece begins.
    std::size_t next() const { return next_; }
    void StartAt(std::size_t at) { next_ = at; }
    // The bytes from next() to end as a piece; false when it cannot be started.
    bool Dispatch(std::size_t end) noexcept
    {
        try {
            auto& piece = *pieces_.emplace_back(std::make_unique<Piece>());
            piece.begin = data_ + next_;
            piece.size = end - next_;
            if (threaded_)
                workers_.emplace_back(ParsePiece, std::ref(piece), std::cref(names_), maxCells_);
            else
                ParsePiece(piece, names_, maxCells_);
        } catch (...) {
            return false;
        }
        next_ = end;
        return true;
    }
    void Join()
    {
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
    }
    bool empty() const { return pieces_.empty(); }
    // The pieces' rows after one another, their documents kept; false when a piece did not
    // parse, its rows do not follow those before it, or the cells are too many.
    bool JoinInto(std::vector<RowSlot>& rows, std::size_t& cellCount,
                  std::vector<std::unique_ptr<pugi::xml_document>>& docs)
    {
        for (const auto& piece : pieces_) {
            if (!piece->ok)
                return false;
            if (!piece->rows.empty() && !rows.empty() && piece->rows.front().row <= rows.back().row)
                return false;
            cellCount += piece->cells;
            if (cellCount > maxCells_)
                return false;
            rows.insert(rows.end(), std::make_move_iterator(piece->rows.begin()),
                        std::make_move_iterator(piece->rows.end()));
            docs.push_back(std::move(piece->doc));
        }
        return true;
    }

private:
    char* data_;
    const SheetNames& names_;
    std::size_t maxCells_;
    bool threaded_;
    std::size_t next_ = 0;
    std::vector<std::unique_ptr<Piece>> pieces_;
    std::vector<std::thread> workers_;
};

// The part inflated a block at a time into data (fill); from sheetData's start tag on (tag,
// names), a piece of at least pieceSize bytes handed to parsers as soon as its rows are in.
// False when the part does not suit: no sheetData, markup before it that could hide a row's
// tag, a piece that cannot be started, or a failure to inflate (with the reason).
template <typename Fill>
bool InflateInPieces(char* data, std::size_t size, std::size_t pieceSize, Fill& fill, OpenTag& tag,
                     SheetNames& names, PieceParsers& parsers, std::string& error)
{
    std::string rowTag;
    bool found = false;
    for (std::size_t inflated = 0; inflated < size;) {
        std::size_t got = 0;
        if (!fill(data + inflated, std::min(kInflateBlock, size - inflated), got, error))
            return false;
        inflated += got;
        if (!found) {
            Scan scan = FindSheetData(std::string_view(data, inflated), tag);
            if (scan == Scan::Unsuitable)
                return false;
            found = scan == Scan::Found;
            if (found) {
                names = SheetNames(tag.prefix);
                rowTag = "<" + names.row;
                parsers.StartAt(tag.contentStart);
            }
        }
        while (found && inflated - parsers.next() > pieceSize) {
            std::size_t at = FindPieceEnd(data, parsers.next() + pieceSize, inflated, rowTag);
            if (at == std::string_view::npos)
                break;
            if (!parsers.Dispatch(at))
                return false;
        }
    }
    return found;
}

// Where the rows end, searched from from, where no piece is being parsed: before the white space
// ahead of sheetData's end tag, which stays with the part around the rows. Nothing when the part
// does not end in plain markup after the rows, or the rows end in anything but a '>'.
std::size_t RowsEnd(const char* data, std::size_t from, std::size_t size, const std::string& prefix)
{
    std::string_view rest(data + from, size - from);
    std::string closeTag = "</" + prefix + "sheetData";
    std::size_t at = rest.rfind(closeTag);
    if (at == std::string_view::npos)
        return std::string_view::npos;
    std::size_t end = at + closeTag.size();
    while (end < rest.size() && IsSpace(rest[end]))
        ++end;
    if (end >= rest.size() || rest[end] != '>' || !PlainMarkup(rest.substr(at), false))
        return std::string_view::npos;
    std::size_t rowsEnd = from + at;
    while (rowsEnd > from && IsSpace(data[rowsEnd - 1]))
        --rowsEnd;
    return rowsEnd == from || data[rowsEnd - 1] == '>' ? rowsEnd : std::string_view::npos;
}

} // namespace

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
            if (pugi::xml_attribute style = col.attribute("style"))
                columnStyles_.push_back(ColumnStyle{col.attribute("min").as_uint(),
                                                    col.attribute("max").as_uint(), style.value()});
        }
    }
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

bool Sheet::LoadWholeFrom(std::string_view bytes, const std::string& part, std::string& error)
{
    auto allocate = pugi::get_memory_allocation_function();
    char* copy = static_cast<char*>(allocate(bytes.size() + 1));
    if (!copy) {
        error = "not enough memory for the part " + part;
        return false;
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    xml_->bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    pugi::xml_parse_result result = xml_->doc.load_buffer_inplace_own(
        copy, bytes.size(), kXmlParseOptions, pugi::encoding_auto);
    return CheckParsed(result, *xml_, part, error) && IndexWhole(error);
}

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

template <typename Fill, typename Finish>
bool Sheet::ParseInPieces(std::size_t size, const std::string& part, bool threaded, Fill&& fill,
                          Finish&& finish, std::string& error)
{
    buffer_.reset(static_cast<char*>(pugi::get_memory_allocation_function()(size + 1)));
    if (!buffer_)
        return false;
    char* data = buffer_.get();
    // A thread per piece, all at once, or one after another: no more pieces than the processors
    // the process may use, which later print the pieces at once.
    const std::size_t threads = std::min(UsableCpuCount(), 16u);
    const std::size_t pieceSize = std::max<std::size_t>({options_.pieceBytes, size / threads, 1});
    PieceParsers parsers(data, names_, options_.maxCells, threaded);
    OpenTag tag;
    bool suitable =
        InflateInPieces(data, size, pieceSize, fill, tag, names_, parsers, error) && finish(error);
    // The last piece ends where the rows do.
    const std::size_t rowsEnd =
        suitable ? RowsEnd(data, parsers.next(), size, tag.prefix) : std::string_view::npos;
    suitable = rowsEnd != std::string_view::npos &&
               (rowsEnd == parsers.next() || parsers.Dispatch(rowsEnd));
    parsers.Join();
    return suitable && !parsers.empty() &&
           ParseSkeleton(std::string_view(data, tag.contentStart),
                         std::string_view(data + rowsEnd, size - rowsEnd), tag.prefix, part,
                         error) &&
           parsers.JoinInto(rows_, cellCount_, pieces_);
}

bool Sheet::ParseSkeleton(std::string_view head, std::string_view tail, const std::string& prefix,
                          const std::string& part, std::string& error)
{
    marker_ = NewMarker();
    std::string skeleton(head);
    skeleton += "<!--" + marker_ + "-->";
    skeleton.append(tail);
    if (skeleton.find(marker_) != head.size() + 4)
        return false;
    xml_->bom = skeleton.compare(0, 3, "\xEF\xBB\xBF") == 0;
    pugi::xml_parse_result result =
        xml_->doc.load_buffer(skeleton.data(), skeleton.size(), kXmlParseOptions);
    if (!CheckParsed(result, *xml_, part, error) || xml_->encoding != pugi::encoding_utf8)
        return false;
    if (!Prepare(error) || NamePrefix(xml_->doc.document_element()) != prefix ||
        sheetData_.first_child().type() != pugi::node_comment)
        return false;
    for (pugi::xml_node rest = sheetData_.first_child().next_sibling(); rest;
         rest = rest.next_sibling()) {
        if (rest.type() != pugi::node_pcdata)
            return false;
    }
    return true;
}

} // namespace velmora::xlsx
