// The row scanner: rows indexed, or only measured, straight from a worksheet's bytes.
#include "workbook/hosts/xlsx/xlsx_row_scanner.h"

#include "workbook/hosts/xlsx/xlsx_scan_bytes.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include "common/text.h"

#include <cstring>
#include <string>
#include <string_view>

namespace velmora::xlsx {

namespace {

using namespace bytes;
using namespace markup;

// The rows between sheetData's tags, cell by cell, without a tree.
class RowScanner
{
public:
    // Light: the extent of the cells that hold a value and their count, nothing indexed.
    RowScanner(const char* base, std::size_t begin, std::size_t end, const SheetNames& names,
               bool light = false)
        : base_(base), p_(base + begin), end_(base + end), names_(names), light_(light),
          plainNames_(names.cell == "c" && names.value == "v" && names.inlineString == "is" &&
                      names.text == "t")
    {}

    // A piece after the first must begin with a numbered row, as it cannot count on.
    bool Run(std::vector<RowSlot>& rows, std::size_t& cellCount, std::size_t maxCells,
             bool numberedFirst = false);
    // From just past a row tag's '<': whether the tag gives the row's number, and that number.
    bool NumberedRowAt(std::uint32_t& number);
    std::uint32_t firstRow() const { return firstRow_; }
    std::uint32_t lastRow() const { return lastRow_; }
    // Light: false when no cell holds a value.
    bool Extent(CellRect& rect) const
    {
        rect = extent_;
        return !extentEmpty_;
    }

private:
    // Where a cell's value lies in the part, as its children give it.
    struct Content
    {
        bool formula = false;
        bool v = false;
        bool is = false;
        std::uint32_t vStart = 0;
        std::uint32_t vSize = 0;
        std::uint32_t isStart = 0;
        std::uint32_t isSize = 0;
    };

    // The next '<' at this level, or nothing at the end of the text.
    const char* Next();
    // Past the next '<' in an element's content, and past the '/' of an end tag (closing).
    // False at the end of the text, and for markup left to the parser.
    bool NextTag(bool& closing);
    void SkipSpace();
    bool Name(std::string_view& name);
    // From just past '<': a start tag, its attributes to attribute. Markup that is no start tag
    // (an end tag here, a comment, CDATA, a processing instruction) is left to the parser.
    template <typename Attribute>
    bool StartTag(std::string_view& name, bool& closed, Attribute&& attribute);
    bool StartTag(std::string_view& name, bool& closed);
    // From just past "</".
    bool EndTag(std::string_view name);
    // After an element's start tag, past its end tag; endTagAt_ is where that tag began.
    bool Skip(std::string_view name);
    static bool PlainAttribute(std::string_view value);
    // From just past '<': a cell's start tag whose attributes are all r, s and t, each quoted
    // with '"' after a single space. Anything else is left to StartTag, from the same place.
    // A reference of the row's own is read in the same step: column set, else 0.
    bool FastCellTag(ValueKind& kind, std::uint32_t& style, std::string_view& ref, bool& refSeen,
                     bool& closed, const RowDigits& row, std::uint32_t& column);
    // From a reference's first byte: its closing quote when it is the column's letters and the
    // row's digits, column set; nothing otherwise.
    const char* RefInRow(const char* p, const RowDigits& row, std::uint32_t& column) const;
    bool Row(const std::string_view* ref, bool closed, std::size_t start, std::size_t& cellCount,
             std::size_t maxCells);

    // What Describe finds in a cell's children, from the bytes, in steps: the usual shapes at
    // once, else each child element; then the span and value they give the slot.
    bool CellContent(CellSlot& cell);
    // The shapes most cells have, each taken in one step.
    enum class Usual { None, Value, InlineText };
    // A cell's content that is one <v>, or an inline string of one text element, of text
    // between text and textEnd (escaped: it needs decoding); then past the cell's end tag.
    // None for other shapes, whose children are then read from the same place.
    Usual UsualShape(const char*& text, const char*& textEnd, bool& escaped);
    // The cell's children one by one, to its end tag.
    bool ContentElements(Content& content);
    // The span the value is read from, and the value, decoded where it needs it.
    bool TakeContent(CellSlot& cell, const Content& content);
    // The usual cells, one <v> or an inline string of one text element and nothing else: the
    // span is that text, whose references are checked here rather than at each read.
    bool OneText(CellSlot& cell, const char* text, const char* end, bool escaped, bool inlineText);
    bool InlineDecodes(const CellSlot& cell);

    const char* base_;
    const char* p_;
    const char* end_;
    const SheetNames& names_;
    const bool light_;
    const bool plainNames_; // no namespace prefix: the fast paths' literal names hold
    std::uint32_t firstRow_ = 0;
    std::uint32_t lastRow_ = 0;
    CellRect extent_;
    bool extentEmpty_ = true;
    std::vector<RowSlot>* rows_ = nullptr;
    // Copied for each cell: a slot's own constructor calls into the XML library.
    const CellSlot blank_{};
    std::vector<std::string_view> stack_;
    const char* endTagAt_ = nullptr;
    std::string decoded_;
};

inline const char* RowScanner::Next()
{
    return Find(p_, end_, '<');
}

inline bool RowScanner::NextTag(bool& closing)
{
    const char* lt = Next();
    if (!lt || lt + 1 >= end_)
        return false;
    p_ = lt + 1;
    closing = *p_ == '/';
    if (closing) {
        ++p_;
        return true;
    }
    return *p_ != '!' && *p_ != '?';
}

inline void RowScanner::SkipSpace()
{
    while (p_ < end_ && SpaceByte(*p_))
        ++p_;
}

inline bool RowScanner::Name(std::string_view& name)
{
    const char* start = p_;
    while (p_ < end_ && NameByte(*p_))
        ++p_;
    name = std::string_view(start, p_ - start);
    return !name.empty() && !IsAsciiDigit(name[0]) && name[0] != '-' && name[0] != '.';
}

template <typename Attribute>
inline bool RowScanner::StartTag(std::string_view& name, bool& closed, Attribute&& attribute)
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

inline bool RowScanner::StartTag(std::string_view& name, bool& closed)
{
    return StartTag(name, closed, [](std::string_view, std::string_view) { return true; });
}

inline bool RowScanner::EndTag(std::string_view name)
{
    if (static_cast<std::size_t>(end_ - p_) < name.size() ||
        !Same(std::string_view(p_, name.size()), name))
        return false;
    p_ += name.size();
    SkipSpace();
    if (p_ >= end_ || *p_ != '>')
        return false;
    ++p_;
    return true;
}

inline bool RowScanner::Skip(std::string_view name)
{
    stack_.clear();
    stack_.push_back(name);
    while (!stack_.empty()) {
        bool closing = false;
        if (!NextTag(closing))
            return false;
        if (closing) {
            const char* at = p_ - 2;
            if (!EndTag(stack_.back()))
                return false;
            stack_.pop_back();
            endTagAt_ = at;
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

inline bool RowScanner::PlainAttribute(std::string_view value)
{
    for (char c : value) {
        if (c == '&' || c == '\t' || c == '\n' || c == '\r')
            return false;
    }
    return true;
}

inline bool RowScanner::FastCellTag(ValueKind& kind, std::uint32_t& style, std::string_view& ref,
                                    bool& refSeen, bool& closed, const RowDigits& row,
                                    std::uint32_t& column)
{
    const char* p = p_;
    if (!plainNames_ || end_ - p < 3 || p[0] != 'c' || p[1] != ' ')
        return false;
    ++p;
    ValueKind k = ValueKind::Number;
    std::uint32_t st = 0;
    std::string_view r;
    bool seen = false;
    std::uint32_t col = 0;
    for (;;) {
        if (end_ - p < 2)
            return false;
        if (p[0] == '>' || (p[0] == '/' && p[1] == '>')) {
            closed = p[0] == '/';
            p_ = p + (closed ? 2 : 1);
            kind = k;
            style = st;
            ref = r;
            refSeen = seen;
            column = col;
            return true;
        }
        if (end_ - p < 5 || p[0] != ' ' || p[2] != '=' || p[3] != '"')
            return false;
        const char key = p[1];
        if (key == 'r') {
            if (const char* close = RefInRow(p + 4, row, col)) {
                r = std::string_view(p + 4, static_cast<std::size_t>(close - p - 4));
                seen = true;
                p = close + 1;
                continue;
            }
            col = 0; // the general reading decides
        }
        if (key == 't' && end_ - p >= 15 && std::memcmp(p + 4, "inlineStr\"", 10) == 0) {
            k = ValueKind::Inline;
            p += 14;
            continue;
        }
        const char* close = QuotedEnd(p + 4, end_);
        if (close == end_ || *close != '"')
            return false;
        std::string_view value(p + 4, static_cast<std::size_t>(close - p - 4));
        if (key == 'r') {
            r = value;
            seen = true;
        } else if (key == 't') {
            k = KindOf(value);
        } else if (key == 's') {
            ParseUint(value, st);
        } else {
            return false;
        }
        p = close + 1;
    }
}

inline const char* RowScanner::RefInRow(const char* p, const RowDigits& row,
                                        std::uint32_t& column) const
{
    if (end_ - p < 12)
        return nullptr;
    std::uint32_t c = 0;
    const char* letters = p;
    for (unsigned letter; p - letters < 3 && (letter = unsigned(*p) - 'A') < 26; ++p)
        c = c * 26 + letter + 1;
    if (p == letters)
        return nullptr;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & row.mask) != row.word || p[row.size] != '"')
        return nullptr;
    column = c;
    return p + row.size;
}

[[gnu::always_inline]] inline bool RowScanner::OneText(CellSlot& cell, const char* text,
                                                       const char* end, bool escaped,
                                                       bool inlineText)
{
    cell.spanned = true;
    cell.spanStart = static_cast<std::uint32_t>(text - base_);
    cell.spanSize = static_cast<std::uint32_t>(end - text);
    cell.spanEscaped = escaped;
    std::string_view value(text, cell.spanSize);
    if (escaped) {
        if (!DecodeText(value, decoded_))
            return false;
        value = decoded_;
    }
    TakeStoredValue(cell, inlineText ? std::string_view() : value, inlineText);
    return true;
}

inline bool RowScanner::InlineDecodes(const CellSlot& cell)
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

// Inlined: the path of most cells.
[[gnu::always_inline]] inline RowScanner::Usual
RowScanner::UsualShape(const char*& text, const char*& textEnd, bool& escaped)
{
    if (!plainNames_ || end_ - p_ < 3 || p_[0] != '<')
        return Usual::None;
    if (p_[1] == 'v' && p_[2] == '>') {
        text = p_ + 3;
        textEnd = TextEnd(text, end_, escaped);
        if (textEnd && end_ - textEnd >= 8 && std::memcmp(textEnd, "</v></c>", 8) == 0) {
            p_ = textEnd + 8;
            return Usual::Value;
        }
    } else if (end_ - p_ >= 7 && std::memcmp(p_, "<is><t>", 7) == 0) {
        text = p_ + 7;
        textEnd = TextEnd(text, end_, escaped);
        if (textEnd && end_ - textEnd >= 13 && std::memcmp(textEnd, "</t></is></c>", 13) == 0) {
            p_ = textEnd + 13;
            return Usual::InlineText;
        }
    }
    return Usual::None;
}

inline bool RowScanner::ContentElements(Content& content)
{
    for (;;) {
        bool closing = false;
        if (!NextTag(closing))
            return false;
        if (closing)
            return EndTag(names_.cell);
        std::string_view name;
        bool closed = false;
        if (!StartTag(name, closed))
            return false;
        if (Same(name, names_.value)) {
            content.v = true;
            content.vStart = static_cast<std::uint32_t>(p_ - base_);
            content.vSize = 0;
            if (closed)
                continue;
            // Only text: markup inside a value is left to the parser.
            const char* text = Next();
            if (!text || text + 1 >= end_ || text[1] != '/')
                return false;
            content.vSize = static_cast<std::uint32_t>(text - p_);
            p_ = text + 2;
            if (!EndTag(names_.value))
                return false;
        } else if (Same(name, names_.inlineString)) {
            content.is = true;
            content.isStart = static_cast<std::uint32_t>(p_ - base_);
            content.isSize = 0;
            if (!closed) {
                if (!Skip(name))
                    return false;
                content.isSize = static_cast<std::uint32_t>(endTagAt_ - base_) - content.isStart;
            }
        } else {
            content.formula = content.formula || Same(name, names_.formula);
            if (!closed && !Skip(name))
                return false;
        }
    }
}

inline bool RowScanner::TakeContent(CellSlot& cell, const Content& content)
{
    const bool inlineValue = cell.kind == ValueKind::Inline && content.is;
    if (inlineValue || content.v) {
        cell.spanned = true;
        cell.spanInline = inlineValue;
        cell.spanStart = inlineValue ? content.isStart : content.vStart;
        cell.spanSize = inlineValue ? content.isSize : content.vSize;
        cell.spanEscaped = NeedsDecoding(base_ + cell.spanStart, cell.spanSize);
    }
    std::string_view text(base_ + content.vStart, content.v ? content.vSize : 0);
    if (content.v && NeedsDecoding(text.data(), text.size())) {
        if (!DecodeText(text, decoded_))
            return false;
        text = decoded_;
    }
    // An inline string's references are checked once here rather than at each read.
    if (inlineValue && cell.spanEscaped && !InlineDecodes(cell))
        return false;
    TakeStoredValue(cell, text, content.formula || content.is);
    return true;
}

inline bool RowScanner::CellContent(CellSlot& cell)
{
    const char* text = nullptr;
    const char* textEnd = nullptr;
    bool escaped = false;
    const Usual usual = UsualShape(text, textEnd, escaped);
    if (!light_ && usual == Usual::Value)
        return OneText(cell, text, textEnd, escaped, false);
    if (!light_ && usual == Usual::InlineText && cell.kind == ValueKind::Inline)
        return OneText(cell, text, textEnd, escaped, true);
    Content content;
    if (usual == Usual::Value) {
        content.v = true;
        content.vStart = static_cast<std::uint32_t>(text - base_);
        content.vSize = static_cast<std::uint32_t>(textEnd - text);
    } else if (usual == Usual::InlineText) {
        // The content of <is>, from just past its start tag to its end tag.
        content.is = true;
        content.isStart = static_cast<std::uint32_t>(text - 3 - base_);
        content.isSize = static_cast<std::uint32_t>(textEnd + 4 - (text - 3));
    } else if (!ContentElements(content)) {
        return false;
    }
    if (light_) {
        cell.hasValue = content.formula || content.is || content.vSize > 0;
        return true;
    }
    return TakeContent(cell, content);
}

inline bool RowScanner::Row(const std::string_view* ref, bool closed, std::size_t start,
                            std::size_t& cellCount, std::size_t maxCells)
{
    std::uint32_t rowNumber = lastRow_ + 1;
    if (ref && (!ParseUint(*ref, rowNumber) || rowNumber == 0 || rowNumber > kMaxRow))
        return false;
    if (rowNumber <= lastRow_)
        return false;
    if (firstRow_ == 0)
        firstRow_ = rowNumber;
    lastRow_ = rowNumber;
    RowSlot* slot = nullptr;
    if (!light_) {
        slot = &rows_->emplace_back();
        slot->row = rowNumber;
        slot->start = static_cast<std::uint32_t>(start);
        if (rows_->size() > 1)
            slot->cells.reserve((*rows_)[rows_->size() - 2].cells.size());
    }
    if (closed)
        return true;
    std::uint32_t lastColumn = 0;
    const RowDigits digits(rowNumber);
    CellSlot light;
    for (;;) {
        bool closing = false;
        if (!NextTag(closing))
            return false;
        if (closing)
            return EndTag(names_.row);
        ValueKind kind = ValueKind::Number;
        std::uint32_t style = 0;
        std::string_view ref;
        bool refSeen = false, plain = true, cellClosed = false;
        std::string_view name;
        bool ok = true;
        std::uint32_t refColumn = 0;
        const bool fast = FastCellTag(kind, style, ref, refSeen, cellClosed, digits, refColumn);
        if (!fast)
            ok = StartTag(name, cellClosed, [&](std::string_view key, std::string_view value) {
                if (key.size() != 1)
                    return true;
                plain = plain && PlainAttribute(value);
                if (key[0] == 'r') {
                    ref = value;
                    refSeen = true;
                } else if (key[0] == 't') {
                    kind = KindOf(value);
                } else if (key[0] == 's') {
                    ParseUint(value, style);
                }
                return true;
            });
        if (!ok || !plain)
            return false;
        if (!fast && !Same(name, names_.cell)) {
            if (!cellClosed && !Skip(name))
                return false;
            continue;
        }
        std::uint32_t column = lastColumn + 1;
        if (refColumn != 0) {
            column = refColumn;
        } else if (refSeen) {
            std::uint32_t cellRow = 0;
            // The usual reference without the general parse, which decides the rest.
            if (!ColumnInRow(ref, end_, digits, column) &&
                (!ParseCellRef(ref, cellRow, column) || cellRow != rowNumber))
                return false;
        }
        if (column <= lastColumn || column > kMaxColumn || ++cellCount > maxCells)
            return false;
        lastColumn = column;
        // Filled where it stays.
        CellSlot& cell = slot ? slot->cells.emplace_back(blank_) : (light = blank_);
        cell.column = column;
        cell.kind = kind;
        cell.style = style;
        if (!cellClosed && !CellContent(cell))
            return false;
        if (!slot && cell.hasValue) {
            if (extentEmpty_)
                extent_ = CellRect{rowNumber, column, rowNumber, column};
            else
                Include(extent_, rowNumber, column);
            extentEmpty_ = false;
        }
    }
}

inline bool RowScanner::Run(std::vector<RowSlot>& rows, std::size_t& cellCount,
                            std::size_t maxCells, bool numberedFirst)
{
    rows_ = &rows;
    lastRow_ = 0;
    bool any = false;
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
        if (!ok || (numberedFirst && !any && !hasRef))
            return false;
        if (Same(name, names_.row)) {
            any = true;
            if (!plainRef ||
                !Row(hasRef ? &ref : nullptr, closed, std::size_t(lt - base_), cellCount, maxCells))
                return false;
        } else if (!closed && !Skip(name)) {
            return false;
        }
    }
    return true;
}

inline bool RowScanner::NumberedRowAt(std::uint32_t& number)
{
    std::string_view name;
    bool closed = false, numbered = false;
    bool ok = StartTag(name, closed, [&](std::string_view key, std::string_view value) {
        if (key == "r" && !numbered) {
            std::uint32_t row = 0;
            numbered = PlainAttribute(value) && ParseUint(value, row) && row > 0;
            number = row;
        }
        return true;
    });
    return ok && numbered && Same(name, names_.row);
}

} // namespace

bool ScanRows(const char* base, std::size_t begin, std::size_t end, const SheetNames& names,
              std::vector<RowSlot>& rows, std::size_t& cellCount, std::size_t maxCells,
              bool numberedFirst)
{
    RowScanner scanner(base, begin, end, names);
    return scanner.Run(rows, cellCount, maxCells, numberedFirst);
}

bool MeasureRows(const char* base, std::size_t begin, std::size_t end, const SheetNames& names,
                 std::size_t maxCells, bool numberedFirst, RowsMeasured& measured)
{
    std::vector<RowSlot> none;
    RowScanner scanner(base, begin, end, names, true);
    measured.cells = 0;
    if (!scanner.Run(none, measured.cells, maxCells, numberedFirst))
        return false;
    measured.empty = !scanner.Extent(measured.extent);
    measured.firstRow = scanner.firstRow();
    measured.lastRow = scanner.lastRow();
    return true;
}

bool NumberedRowAt(const char* base, std::size_t at, std::size_t end, const SheetNames& names,
                   std::uint32_t* number)
{
    RowScanner probe(base, at + 1, end, names, true);
    std::uint32_t row = 0;
    const bool numbered = probe.NumberedRowAt(row);
    if (number)
        *number = row;
    return numbered;
}

std::size_t LastNumberedRow(const char* base, std::size_t from, std::size_t end,
                            const SheetNames& names, std::uint32_t& number)
{
    // As CutIntoPieces cuts: before a row's start tag that gives its number, whole before end.
    const std::string tag = "<" + names.row;
    const std::string_view text(base, end);
    for (std::size_t at = text.rfind(tag); at != std::string_view::npos && at > from;
         at = at == 0 ? std::string_view::npos : text.rfind(tag, at - 1)) {
        if (at + tag.size() < end && bytes::SpaceByte(text[at + tag.size()]) &&
            NumberedRowAt(base, at, end, names, &number))
            return at;
    }
    return std::string_view::npos;
}

} // namespace velmora::xlsx
