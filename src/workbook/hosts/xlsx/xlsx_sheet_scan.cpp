// Rows indexed straight from a worksheet's bytes, which is all a read needs. Only plain markup
// is taken: anything this scanner could read otherwise than the parser (comments, CDATA,
// processing instructions, references it does not know, markup inside a value, a damaged
// part) leaves the part to the tree, which also gives the reason of a failure.
#include "workbook/hosts/xlsx/xlsx_sheet.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include "common/cpus.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>

namespace velmora::xlsx {

namespace {

using namespace markup;

bool AppendCodePoint(std::uint32_t cp, std::string& out)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// Character data decoded as the parser decodes it: the five entities, character references
// and line ends. False for anything else, which the scanner then leaves to the parser.
bool DecodeText(std::string_view raw, std::string& out)
{
    out.clear();
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        char c = raw[i];
        if (c == '\r') {
            out += '\n';
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        std::size_t semi = raw.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12)
            return false;
        std::string_view name = raw.substr(i + 1, semi - i - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            std::uint32_t cp = 0;
            for (char d : digits) {
                std::uint32_t v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else
                    return false;
                cp = cp * (hex ? 16 : 10) + v;
                if (cp > 0x10FFFF)
                    return false;
            }
            if (!AppendCodePoint(cp, out))
                return false;
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

bool NeedsDecoding(const char* begin, std::size_t size)
{
    for (const char* p = begin; p < begin + size; ++p) {
        if (*p == '&' || *p == '\r')
            return true;
    }
    return false;
}

// Character classes looked up rather than tested, as the scan asks for every byte.
struct CharClasses
{
    bool space[256] = {};
    bool name[256] = {};
    constexpr CharClasses()
    {
        for (int c = 0; c < 256; ++c) {
            space[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80;
        }
    }
};
constexpr CharClasses kClasses;

inline bool SpaceByte(char c)
{
    return kClasses.space[static_cast<unsigned char>(c)];
}
inline bool NameByte(char c)
{
    return kClasses.name[static_cast<unsigned char>(c)];
}

// Most searches end within a few bytes: those need no library call.
inline const char* Find(const char* p, const char* end, char c)
{
    for (const char* near = p + 16 < end ? p + 16 : end; p < near; ++p) {
        if (*p == c)
            return p;
    }
    return p < end ? static_cast<const char*>(std::memchr(p, c, end - p)) : nullptr;
}

// The rows between sheetData's tags, cell by cell, without a tree.
class RowScanner
{
public:
    RowScanner(const char* base, std::size_t begin, std::size_t end, const SheetNames& names)
        : base_(base), p_(base + begin), end_(base + end), names_(names)
    {}

    // A piece after the first must begin with a numbered row, as it cannot count on.
    bool Run(std::vector<RowSlot>& rows, std::size_t& cellCount, std::size_t maxCells,
             bool numberedFirst = false)
    {
        rows_ = &rows;
        while (const char* lt = Next()) {
            p_ = lt + 1;
            std::string_view name, ref;
            bool closed = false, hasRef = false, plainRef = true;
            bool ok = StartTag(name, closed, [&](std::string_view key, std::string_view value) {
                // The first r, as the tree's lookup finds it.
                if (key == "r" && !hasRef) {
                    hasRef = true;
                    ref = value;
                    plainRef = PlainAttribute(value);
                }
                return true;
            });
            if (!ok || (numberedFirst && rows.empty() && !hasRef))
                return false;
            if (name == names_.row) {
                if (!plainRef || !Row(hasRef ? &ref : nullptr, closed, cellCount, maxCells))
                    return false;
            } else if (!closed && !Skip(name)) {
                return false;
            }
        }
        return true;
    }

private:
    // The next '<' at this level, or nothing at the end of the text.
    const char* Next() { return Find(p_, end_, '<'); }

    void SkipSpace()
    {
        while (p_ < end_ && SpaceByte(*p_))
            ++p_;
    }

    bool Name(std::string_view& name)
    {
        const char* start = p_;
        while (p_ < end_ && NameByte(*p_))
            ++p_;
        name = std::string_view(start, p_ - start);
        return !name.empty() && !IsAsciiDigit(name[0]) && name[0] != '-' && name[0] != '.';
    }

    // From just past '<': a start tag, its attributes to attribute. Markup that is no start tag
    // (an end tag here, a comment, CDATA, a processing instruction) is left to the parser.
    template <typename Attribute>
    bool StartTag(std::string_view& name, bool& closed, Attribute&& attribute)
    {
        if (!Name(name))
            return false;
        for (;;) {
            const char* before = p_;
            SkipSpace();
            if (p_ >= end_)
                return false;
            if (*p_ == '>') {
                ++p_;
                closed = false;
                return true;
            }
            if (*p_ == '/') {
                if (p_ + 1 >= end_ || p_[1] != '>')
                    return false;
                p_ += 2;
                closed = true;
                return true;
            }
            std::string_view key;
            if (p_ == before || !Name(key))
                return false;
            SkipSpace();
            if (p_ >= end_ || *p_ != '=')
                return false;
            ++p_;
            SkipSpace();
            if (p_ >= end_ || (*p_ != '"' && *p_ != '\''))
                return false;
            char quote = *p_++;
            const char* close = Find(p_, end_, quote);
            if (!close)
                return false;
            std::string_view value(p_, close - p_);
            if (value.find('<') != std::string_view::npos)
                return false;
            p_ = close + 1;
            if (!attribute(key, value))
                return false;
        }
    }
    bool StartTag(std::string_view& name, bool& closed)
    {
        return StartTag(name, closed, [](std::string_view, std::string_view) { return true; });
    }

    // From just past "</".
    bool EndTag(std::string_view name)
    {
        if (static_cast<std::size_t>(end_ - p_) < name.size() ||
            std::memcmp(p_, name.data(), name.size()) != 0)
            return false;
        p_ += name.size();
        SkipSpace();
        if (p_ >= end_ || *p_ != '>')
            return false;
        ++p_;
        return true;
    }

    // After an element's start tag, past its end tag; endTagAt_ is where that tag began.
    bool Skip(std::string_view name)
    {
        stack_.clear();
        stack_.push_back(name);
        while (!stack_.empty()) {
            const char* lt = Next();
            if (!lt || lt + 1 >= end_)
                return false;
            p_ = lt + 1;
            if (*p_ == '/') {
                ++p_;
                if (!EndTag(stack_.back()))
                    return false;
                stack_.pop_back();
                endTagAt_ = lt;
            } else if (*p_ == '!' || *p_ == '?') {
                return false;
            } else {
                std::string_view inner;
                bool closed = false;
                if (!StartTag(inner, closed))
                    return false;
                if (!closed)
                    stack_.push_back(inner);
            }
        }
        return true;
    }

    static bool PlainAttribute(std::string_view value)
    {
        for (char c : value) {
            if (c == '&' || c == '\t' || c == '\n' || c == '\r')
                return false;
        }
        return true;
    }

    bool Row(const std::string_view* ref, bool closed, std::size_t& cellCount, std::size_t maxCells)
    {
        std::uint32_t lastRow = rows_->empty() ? 0 : rows_->back().row;
        std::uint32_t rowNumber = lastRow + 1;
        if (ref && (!ParseUint(*ref, rowNumber) || rowNumber == 0 || rowNumber > kMaxRow))
            return false;
        if (rowNumber <= lastRow)
            return false;
        RowSlot& slot = rows_->emplace_back();
        slot.row = rowNumber;
        if (rows_->size() > 1)
            slot.cells.reserve((*rows_)[rows_->size() - 2].cells.size());
        if (closed)
            return true;
        std::uint32_t lastColumn = 0;
        for (;;) {
            const char* lt = Next();
            if (!lt || lt + 1 >= end_)
                return false;
            p_ = lt + 1;
            if (*p_ == '/') {
                ++p_;
                return EndTag(names_.row);
            }
            if (*p_ == '!' || *p_ == '?')
                return false;
            CellSlot cell;
            std::string_view ref;
            bool refSeen = false, plain = true, cellClosed = false;
            std::string_view name;
            bool ok = StartTag(name, cellClosed, [&](std::string_view key, std::string_view value) {
                if (key.size() != 1)
                    return true;
                plain = plain && PlainAttribute(value);
                if (key[0] == 'r') {
                    ref = value;
                    refSeen = true;
                } else if (key[0] == 't') {
                    cell.kind = KindOf(value);
                } else if (key[0] == 's') {
                    ParseUint(value, cell.style);
                }
                return true;
            });
            if (!ok || !plain)
                return false;
            if (name != names_.cell) {
                if (!cellClosed && !Skip(name))
                    return false;
                continue;
            }
            std::uint32_t column = lastColumn + 1;
            if (refSeen) {
                std::uint32_t cellRow = 0;
                if (!ParseCellRef(ref, cellRow, column) || cellRow != rowNumber)
                    return false;
            }
            if (column <= lastColumn || column > kMaxColumn || ++cellCount > maxCells)
                return false;
            lastColumn = column;
            cell.column = column;
            if (!cellClosed && !CellContent(cell))
                return false;
            slot.cells.push_back(cell);
        }
    }

    // What Describe finds in a cell's children, from the bytes.
    bool CellContent(CellSlot& cell)
    {
        bool formula = false, v = false, is = false;
        std::uint32_t vStart = 0, vSize = 0, isStart = 0, isSize = 0;
        for (;;) {
            const char* lt = Next();
            if (!lt || lt + 1 >= end_)
                return false;
            p_ = lt + 1;
            if (*p_ == '/') {
                ++p_;
                if (!EndTag(names_.cell))
                    return false;
                break;
            }
            if (*p_ == '!' || *p_ == '?')
                return false;
            std::string_view name;
            bool closed = false;
            if (!StartTag(name, closed))
                return false;
            if (name == names_.value) {
                v = true;
                vStart = static_cast<std::uint32_t>(p_ - base_);
                vSize = 0;
                if (closed)
                    continue;
                // Only text: markup inside a value is left to the parser.
                const char* text = Next();
                if (!text || text + 1 >= end_ || text[1] != '/')
                    return false;
                vSize = static_cast<std::uint32_t>(text - p_);
                p_ = text + 2;
                if (!EndTag(names_.value))
                    return false;
            } else if (name == names_.inlineString) {
                is = true;
                isStart = static_cast<std::uint32_t>(p_ - base_);
                isSize = 0;
                if (!closed) {
                    if (!Skip(name))
                        return false;
                    isSize = static_cast<std::uint32_t>(endTagAt_ - base_) - isStart;
                }
            } else {
                formula = formula || name == names_.formula;
                if (!closed && !Skip(name))
                    return false;
            }
        }
        bool inlineValue = cell.kind == ValueKind::Inline && is;
        if (inlineValue || v) {
            cell.spanned = true;
            cell.spanInline = inlineValue;
            cell.spanStart = inlineValue ? isStart : vStart;
            cell.spanSize = inlineValue ? isSize : vSize;
            cell.spanEscaped = NeedsDecoding(base_ + cell.spanStart, cell.spanSize);
        }
        std::string_view text(base_ + vStart, v ? vSize : 0);
        if (v && NeedsDecoding(text.data(), text.size())) {
            if (!DecodeText(text, decoded_))
                return false;
            text = decoded_;
        }
        // An inline string's references are checked once here rather than at each read.
        if (inlineValue && cell.spanEscaped && !InlineDecodes(cell))
            return false;
        cell.stored = !text.empty();
        cell.hasValue = formula || is || cell.stored;
        cell.readable = true;
        if (cell.stored && cell.kind == ValueKind::Number) {
            auto number = ParseStoredNumber(text);
            cell.readable = number.has_value();
            cell.number = number.value_or(0);
        } else if (cell.stored && cell.kind == ValueKind::Shared) {
            cell.readable = ParseUint(text, cell.sharedIndex);
        }
        return true;
    }

    bool InlineDecodes(const CellSlot& cell)
    {
        // Only the character data between tags is decoded; attribute values are not read.
        std::string_view content(base_ + cell.spanStart, cell.spanSize);
        for (std::size_t at = 0; at < content.size();) {
            std::size_t lt = content.find('<', at);
            std::size_t stop = lt == std::string_view::npos ? content.size() : lt;
            if (!DecodeText(content.substr(at, stop - at), decoded_))
                return false;
            if (lt == std::string_view::npos)
                break;
            std::size_t gt = content.find('>', lt);
            if (gt == std::string_view::npos)
                return false;
            at = gt + 1;
        }
        return true;
    }

private:
    const char* base_;
    const char* p_;
    const char* end_;
    const SheetNames& names_;
    std::vector<RowSlot>* rows_ = nullptr;
    std::vector<std::string_view> stack_;
    const char* endTagAt_ = nullptr;
    std::string decoded_;
};

// The text of an inline string that is one text element and nothing else, as its parse would
// give it.
bool PlainInline(std::string_view content, const std::string& textName, std::string_view& text)
{
    if (content.size() < textName.size() * 2 + 5 || content[0] != '<' ||
        content.compare(1, textName.size(), textName) != 0)
        return false;
    // No attribute but the one that keeps white space, whose value holds no '>'.
    constexpr std::string_view kPreserve = " xml:space=\"preserve\">";
    std::size_t at = 1 + textName.size();
    if (content.compare(at, kPreserve.size(), kPreserve) == 0)
        at += kPreserve.size();
    else if (content[at] == '>')
        ++at;
    else
        return false;
    std::size_t lt = content.find('<', at);
    std::size_t closeSize = textName.size() + 3;
    if (lt == std::string_view::npos || lt + closeSize != content.size() ||
        content.compare(lt, 2, "</") != 0 ||
        content.compare(lt + 2, textName.size(), textName) != 0 || content.back() != '>')
        return false;
    text = content.substr(at, lt - at);
    return true;
}

struct AppendWriter : pugi::xml_writer
{
    std::string& out;
    explicit AppendWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

} // namespace

bool Sheet::LoadScanned(Package& package, const std::string& part)
{
    std::string ignored;
    if (!package.Read(part, raw_, ignored))
        return false;

    OpenTag tag;
    if (FindSheetData(raw_, tag) != Scan::Found)
        return false;
    names_ = SheetNames(tag.prefix);
    std::string_view rest(raw_.data() + tag.contentStart, raw_.size() - tag.contentStart);
    std::string closeTag = "</" + tag.prefix + "sheetData";
    std::size_t at = rest.rfind(closeTag);
    if (at == std::string_view::npos || !PlainMarkup(rest.substr(at), false))
        return false;
    std::size_t closeStart = tag.contentStart + at;
    if (raw_.size() > std::numeric_limits<std::uint32_t>::max())
        return false;

    // The part without its rows, parsed for what lies around them.
    std::string skeleton = raw_.substr(0, tag.contentStart);
    skeleton.append(raw_, closeStart);
    xml_->bom = raw_.compare(0, 3, "\xEF\xBB\xBF") == 0;
    pugi::xml_parse_result result =
        xml_->doc.load_buffer(skeleton.data(), skeleton.size(), kXmlParseOptions);
    if (!CheckParsed(result, *xml_, part, ignored) || xml_->encoding != pugi::encoding_utf8 ||
        !Prepare(ignored) || NamePrefix(xml_->doc.document_element()) != tag.prefix ||
        sheetData_.first_child())
        return false;

    if (!ScanRows(tag.contentStart, closeStart))
        return false;

    package_ = &package;
    part_ = part;
    scanned_ = true;
    return true;
}

bool Sheet::ScanRows(std::size_t begin, std::size_t end)
{
    // Large parts in pieces on several threads, cut before a row's start tag. No such tag
    // hides in text or attribute values, which hold no '<'; markup that could hide one
    // (comments, CDATA) fails the piece it begins in, and with it the scan.
    const std::size_t threads = std::min<std::size_t>(UsableCpuCount(), 8);
    const std::size_t size = end - begin;
    std::vector<std::size_t> cuts{begin};
    if (threads > 1 && size >= options_.piecesFromBytes) {
        const std::string tag = "<" + names_.row;
        std::string_view text(raw_.data(), end);
        for (std::size_t k = 1; k < threads; ++k) {
            std::size_t from = std::max(cuts.back() + 1, begin + size / threads * k);
            for (std::size_t at = text.find(tag, from); at != std::string_view::npos;
                 at = text.find(tag, at + 1)) {
                char after = at + tag.size() < end ? text[at + tag.size()] : '<';
                if (after == '>' || after == '/' || SpaceByte(after)) {
                    cuts.push_back(at);
                    break;
                }
            }
        }
    }
    cuts.push_back(end);
    if (cuts.size() == 2) {
        RowScanner scanner(raw_.data(), begin, end, names_);
        return scanner.Run(rows_, cellCount_, options_.maxCells);
    }
    struct Piece
    {
        std::vector<RowSlot> rows;
        std::size_t cells = 0;
        bool ok = false;
    };
    std::vector<Piece> pieces(cuts.size() - 1);
    auto scan = [&](std::size_t k) noexcept {
        try {
            RowScanner scanner(raw_.data(), cuts[k], cuts[k + 1], names_);
            pieces[k].ok = scanner.Run(pieces[k].rows, pieces[k].cells, options_.maxCells, k > 0);
        } catch (...) {
            pieces[k].ok = false;
        }
    };
    std::vector<std::thread> workers;
    try {
        for (std::size_t k = 1; k < pieces.size(); ++k)
            workers.emplace_back(scan, k);
    } catch (...) {
        for (std::thread& worker : workers)
            worker.join();
        return false;
    }
    scan(0);
    for (std::thread& worker : workers)
        worker.join();
    std::size_t rowCount = 0;
    for (const Piece& piece : pieces) {
        if (!piece.ok)
            return false;
        rowCount += piece.rows.size();
    }
    rows_.reserve(rowCount);
    for (Piece& piece : pieces) {
        if (!piece.rows.empty() && !rows_.empty() && piece.rows.front().row <= rows_.back().row)
            return false;
        cellCount_ += piece.cells;
        if (cellCount_ > options_.maxCells)
            return false;
        std::move(piece.rows.begin(), piece.rows.end(), std::back_inserter(rows_));
    }
    return true;
}

bool Sheet::Materialize(std::string& error)
{
    // From the bytes at hand, on this thread: the part is not inflated twice, and one thread
    // builds the tree without the allocator's contention between threads.
    std::unique_ptr<Sheet> loaded(new Sheet());
    loaded->options_ = options_;
    loaded->options_.scan = false;
    if (!loaded->LoadWholeFrom(raw_, part_, error))
        return false;
    // What reads gave out stays known.
    for (const RowSlot& row : rows_) {
        for (const CellSlot& cell : row.cells) {
            if (!cell.handedOut)
                continue;
            if (auto* same = const_cast<CellSlot*>(loaded->FindCell(row.row, cell.column)))
                same->handedOut = true;
        }
    }
    names_ = std::move(loaded->names_);
    xml_ = std::move(loaded->xml_);
    buffer_ = std::move(loaded->buffer_);
    pieces_ = std::move(loaded->pieces_);
    marker_ = std::move(loaded->marker_);
    sheetData_ = loaded->sheetData_;
    dimension_ = loaded->dimension_;
    dimensionRect_ = loaded->dimensionRect_;
    columnStyles_ = std::move(loaded->columnStyles_);
    rows_ = std::move(loaded->rows_);
    cellCount_ = loaded->cellCount_;
    usedKnown_ = false;
    std::string().swap(raw_);
    scanned_ = false;
    return true;
}

std::string_view Sheet::StoredText(const CellSlot& cell, std::string& scratch) const
{
    if (!cell.spanned)
        return cell.value && !NameIs(cell.value.name(), names_.inlineString)
                   ? cell.value.child_value()
                   : "";
    if (cell.spanInline)
        return {};
    std::string_view raw(raw_.data() + cell.spanStart, cell.spanSize);
    if (!cell.spanEscaped)
        return raw;
    DecodeText(raw, scratch); // checked when scanned
    return scratch;
}

template <typename Use> void Sheet::WithInlineNode(const CellSlot& cell, Use&& use) const
{
    std::string markup = "<is>";
    markup.append(raw_, cell.spanStart, cell.spanSize);
    markup += "</is>";
    pugi::xml_document doc;
    if (doc.load_buffer(markup.data(), markup.size(), kXmlParseOptions, pugi::encoding_utf8))
        use(doc.document_element());
}

void Sheet::AppendCellText(const CellSlot& cell, std::string& utf8) const
{
    if (!cell.spanned) {
        if (!cell.value)
            return;
        if (NameIs(cell.value.name(), names_.inlineString))
            AppendStringItem(cell.value, utf8);
        else
            AppendNodeText(cell.value, utf8);
        return;
    }
    std::string scratch;
    if (!cell.spanInline) {
        utf8 += StoredText(cell, scratch);
        return;
    }
    std::string_view content(raw_.data() + cell.spanStart, cell.spanSize), text;
    if (PlainInline(content, names_.text, text)) {
        if (!cell.spanEscaped) {
            utf8 += text;
        } else {
            DecodeText(text, scratch);
            utf8 += scratch;
        }
        return;
    }
    WithInlineNode(cell, [&](const pugi::xml_node& is) { AppendStringItem(is, utf8); });
}

bool Sheet::InlineRich(const CellSlot& cell, std::string* markup) const
{
    bool rich = false;
    auto look = [&](const pugi::xml_node& is) {
        for (pugi::xml_node child = is.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && !NameIs(child.name(), names_.text))
                rich = true;
        }
        if (rich && markup) {
            AppendWriter writer(*markup);
            for (pugi::xml_node child = is.first_child(); child; child = child.next_sibling())
                child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        }
    };
    if (!cell.spanned) {
        if (cell.value)
            look(cell.value);
        return rich;
    }
    std::string_view content(raw_.data() + cell.spanStart, cell.spanSize), text;
    if (!cell.spanInline || PlainInline(content, names_.text, text))
        return false;
    WithInlineNode(cell, look);
    return rich;
}

} // namespace velmora::xlsx
