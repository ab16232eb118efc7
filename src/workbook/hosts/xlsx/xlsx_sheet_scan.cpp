// Rows indexed straight from a worksheet's bytes, which is all a read needs. Only plain markup
// is taken: anything this scanner could read otherwise than the parser (comments, CDATA,
// processing instructions, references it does not know, markup inside a value, a damaged
// part) leaves the part to the tree, which also gives the reason of a failure.
#include "workbook/hosts/xlsx/xlsx_sheet.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include "common/parallel.h"
#include "common/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>
#include <tuple>

namespace velmora::xlsx {

namespace {

using namespace markup;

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
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            AppendUtf8(out, cp);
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

// Whether a start tag of that name begins at text[at].
bool StartTagAt(std::string_view text, std::size_t at, std::string_view name)
{
    const std::size_t after = at + 1 + name.size();
    return after < text.size() && text[at] == '<' && text.compare(at + 1, name.size(), name) == 0 &&
           (SpaceByte(text[after]) || text[after] == '/' || text[after] == '>');
}

// Names are short: compared without a library call.
inline bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A row's number as the references of its cells write it.
struct RowDigits
{
    explicit RowDigits(std::uint32_t row)
    {
        char reversed[8];
        do {
            reversed[size++] = static_cast<char>('0' + row % 10);
            row /= 10;
        } while (row != 0 && size < 8);
        for (std::size_t k = 0; k < size; ++k)
            text[k] = reversed[size - 1 - k];
        std::memcpy(&word, text, 8);
        const std::uint64_t all = ~std::uint64_t(0);
        const unsigned rest = 64 - 8 * static_cast<unsigned>(size);
        if constexpr (std::endian::native == std::endian::little)
            mask = size == 8 ? all : all >> rest;
        else
            mask = size == 8 ? all : all << rest;
        word &= mask;
    }
    char text[8] = {};
    std::size_t size = 0;
    // The digits as the first bytes of a word read from memory, and those bytes.
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
};

// A cell's reference in the row it belongs to (end: how far its bytes may be read): its column.
inline bool ColumnInRow(std::string_view ref, const char* end, const RowDigits& row,
                        std::uint32_t& column)
{
    std::size_t i = 0;
    std::uint32_t c = 0;
    while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z')
        c = c * 26 + static_cast<std::uint32_t>(ref[i++] - 'A' + 1);
    if (i == 0 || ref.size() - i != row.size)
        return false;
    const char* digits = ref.data() + i;
    if (end - digits >= 8) {
        std::uint64_t word;
        std::memcpy(&word, digits, 8);
        if ((word & row.mask) != row.word)
            return false;
    } else if (!Same(std::string_view(digits, row.size), std::string_view(row.text, row.size))) {
        return false;
    }
    column = c;
    return true;
}

// Most searches end within a few bytes: those need no library call.
inline const char* Find(const char* p, const char* end, char c)
{
    for (const char* near = end - p > 16 ? p + 16 : end; p < near; ++p) {
        if (*p == c)
            return p;
    }
    return p < end ? static_cast<const char*>(std::memchr(p, c, end - p)) : nullptr;
}

// Eight bytes at a time, the first in the lowest: the bytes of each that equal c, or that lie
// below c, as high bits. Only the lowest bit set is sure (a borrow may set those above it), and
// it is all a search needs.
inline std::uint64_t LoadLittle(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char c)
{
    const std::uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}
inline std::uint64_t BytesBelow(std::uint64_t word, unsigned char c)
{
    return (word - kOnes * c) & ~word & kHighs;
}
inline std::size_t FirstByte(std::uint64_t highs)
{
    return static_cast<std::size_t>(std::countr_zero(highs) >> 3);
}

// The first byte from p on that stops(word) marks, or that stop(byte) says so of: end when none.
template <typename Stops, typename Stop>
inline const char* FindStop(const char* p, const char* end, Stops&& stops, Stop&& stop)
{
    for (; end - p >= 8; p += 8) {
        if (const std::uint64_t found = stops(LoadLittle(p)))
            return p + FirstByte(found);
    }
    while (p < end && !stop(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Where a value's or a text's characters end, at '<'; escaped when a reference or a carriage
// return comes first, which the text then needs decoded.
inline const char* TextEnd(const char* p, const char* end, bool& escaped)
{
    escaped = false;
    p = FindStop(
        p, end,
        [](std::uint64_t w) {
            return BytesEqual(w, '<') | BytesEqual(w, '&') | BytesEqual(w, '\r');
        },
        [](unsigned char c) { return c == '<' || c == '&' || c == '\r'; });
    if (p == end || *p == '<')
        return p < end ? p : nullptr;
    escaped = true;
    return Find(p, end, '<');
}

// Where a quoted attribute value ends, at '"'; anything the fast path leaves to the general one
// ('<', references, control characters) stops it too.
inline const char* QuotedEnd(const char* p, const char* end)
{
    return FindStop(
        p, end,
        [](std::uint64_t w) {
            return BytesEqual(w, '"') | BytesEqual(w, '<') | BytesEqual(w, '&') |
                   BytesBelow(w, 0x20);
        },
        [](unsigned char c) { return c == '"' || c == '<' || c == '&' || c < 0x20; });
}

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
             bool numberedFirst = false)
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
                if (!plainRef || !Row(hasRef ? &ref : nullptr, closed, std::size_t(lt - base_),
                                      cellCount, maxCells))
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

    // Past the next '<' in an element's content, and past the '/' of an end tag (closing).
    // False at the end of the text, and for markup left to the parser.
    bool NextTag(bool& closing)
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
            !Same(std::string_view(p_, name.size()), name))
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

    static bool PlainAttribute(std::string_view value)
    {
        for (char c : value) {
            if (c == '&' || c == '\t' || c == '\n' || c == '\r')
                return false;
        }
        return true;
    }

    // From just past '<': a cell's start tag whose attributes are all r, s and t, each quoted
    // with '"' after a single space. Anything else is left to StartTag, from the same place.
    // A reference of the row's own is read in the same step: column set, else 0.
    bool FastCellTag(ValueKind& kind, std::uint32_t& style, std::string_view& ref, bool& refSeen,
                     bool& closed, const RowDigits& row, std::uint32_t& column)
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

    // From a reference's first byte: its closing quote when it is the column's letters and the
    // row's digits, column set; nothing otherwise.
    const char* RefInRow(const char* p, const RowDigits& row, std::uint32_t& column) const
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

    bool Row(const std::string_view* ref, bool closed, std::size_t start, std::size_t& cellCount,
             std::size_t maxCells)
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

    // What Describe finds in a cell's children, from the bytes.
    bool CellContent(CellSlot& cell)
    {
        bool formula = false, v = false, is = false, escaped = false;
        std::uint32_t vStart = 0, vSize = 0, isStart = 0, isSize = 0;
        // The usual cells, a value or a plain inline string, in one step.
        if (plainNames_ && end_ - p_ >= 3 && p_[0] == '<') {
            if (p_[1] == 'v' && p_[2] == '>') {
                const char* text = p_ + 3;
                const char* lt = TextEnd(text, end_, escaped);
                if (lt && end_ - lt >= 8 && std::memcmp(lt, "</v></c>", 8) == 0) {
                    if (!light_) {
                        p_ = lt + 8;
                        return OneText(cell, text, lt, escaped, false);
                    }
                    v = true;
                    vStart = static_cast<std::uint32_t>(text - base_);
                    vSize = static_cast<std::uint32_t>(lt - text);
                    p_ = lt + 8;
                }
            } else if (end_ - p_ >= 7 && std::memcmp(p_, "<is><t>", 7) == 0) {
                const char* text = p_ + 7;
                const char* lt = TextEnd(text, end_, escaped);
                if (lt && end_ - lt >= 13 && std::memcmp(lt, "</t></is></c>", 13) == 0) {
                    if (!light_ && cell.kind == ValueKind::Inline) {
                        p_ = lt + 13;
                        return OneText(cell, text, lt, escaped, true);
                    }
                    is = true;
                    isStart = static_cast<std::uint32_t>(p_ + 4 - base_);
                    isSize = static_cast<std::uint32_t>(lt + 4 - (p_ + 4));
                    p_ = lt + 13;
                }
            }
        }
        for (bool done = v || is; !done;) {
            bool closing = false;
            if (!NextTag(closing))
                return false;
            if (closing) {
                if (!EndTag(names_.cell))
                    return false;
                break;
            }
            std::string_view name;
            bool closed = false;
            if (!StartTag(name, closed))
                return false;
            if (Same(name, names_.value)) {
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
            } else if (Same(name, names_.inlineString)) {
                is = true;
                isStart = static_cast<std::uint32_t>(p_ - base_);
                isSize = 0;
                if (!closed) {
                    if (!Skip(name))
                        return false;
                    isSize = static_cast<std::uint32_t>(endTagAt_ - base_) - isStart;
                }
            } else {
                formula = formula || Same(name, names_.formula);
                if (!closed && !Skip(name))
                    return false;
            }
        }
        if (light_) {
            cell.hasValue = formula || is || vSize > 0;
            return true;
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
        TakeStoredValue(cell, text, formula || is);
        return true;
    }

    // The usual cells, one <v> or an inline string of one text element and nothing else: the
    // span is that text, whose references are checked here rather than at each read. Inlined
    // in both places: the path of most cells.
    [[gnu::always_inline]] bool OneText(CellSlot& cell, const char* text, const char* end,
                                        bool escaped, bool inlineText)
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

public:
    // From just past a row tag's '<': whether the tag gives the row's number.
    bool NumberedRowAt()
    {
        std::string_view name;
        bool closed = false, numbered = false;
        bool ok = StartTag(name, closed, [&](std::string_view key, std::string_view value) {
            if (key == "r" && !numbered) {
                std::uint32_t row = 0;
                numbered = PlainAttribute(value) && ParseUint(value, row) && row > 0;
            }
            return true;
        });
        return ok && numbered && Same(name, names_.row);
    }
    std::uint32_t firstRow() const { return firstRow_; }
    std::uint32_t lastRow() const { return lastRow_; }
    // Light: false when no cell holds a value.
    bool Extent(CellRect& rect) const
    {
        rect = extent_;
        return !extentEmpty_;
    }

private:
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

// The text of an inline string that is one text element and nothing else, as its parse would
// give it.
bool PlainInline(std::string_view content, const std::string& textName, std::string_view& text)
{
    const std::size_t name = textName.size();
    if (content.size() < name * 2 + 5 || content[0] != '<' ||
        !Same(content.substr(1, name), textName))
        return false;
    // No attribute but the one that keeps white space, whose value holds no '>'.
    constexpr std::string_view kPreserve = " xml:space=\"preserve\">";
    std::size_t at = 1 + name;
    if (content[at] == '>')
        ++at;
    else if (Same(content.substr(at, kPreserve.size()), kPreserve))
        at += kPreserve.size();
    else
        return false;
    // The text ends where the closing tag begins, the only '<' after the start tag.
    const std::size_t lt = content.size() - name - 3;
    if (lt < at || content[lt] != '<' || content[lt + 1] != '/' ||
        !Same(content.substr(lt + 2, name), textName) || content.back() != '>' ||
        Find(content.data() + at, content.data() + lt, '<'))
        return false;
    text = content.substr(at, lt - at);
    return true;
}

} // namespace

bool Sheet::LoadScanned(Package& package, const std::string& part)
{
    std::string ignored;
    std::optional<std::uint32_t> expected;
    if (!package.Read(part, raw_, ignored, &expected))
        return false; // Load reads it again for the reason
    // Checked with the first rows, on the same threads; the bytes count for nothing, scanned or
    // handed to the parser, until it matches.
    std::optional<PieceChecksum> checksum;
    if (expected)
        checksum.emplace(raw_.view(), *expected);
    const bool scanned = ScanRead(part, checksum ? &*checksum : nullptr);
    if (checksum && !checksum->Matches()) {
        raw_ = PartBytes(); // not the part's bytes: Load reads it again for the reason
        return false;
    }
    if (!scanned)
        return false;
    part_ = part;
    scanned_ = true;
    return true;
}

bool Sheet::ScanRead(const std::string& part, PieceChecksum* checksum)
{
    std::string ignored;
    const std::string_view raw = raw_.view();
    OpenTag tag;
    if (FindSheetData(raw, tag) != Scan::Found)
        return false;
    names_ = SheetNames(tag.prefix);
    std::string_view rest = raw.substr(tag.contentStart);
    std::string closeTag = "</" + tag.prefix + "sheetData";
    std::size_t at = rest.rfind(closeTag);
    if (at == std::string_view::npos || !PlainMarkup(rest.substr(at), false))
        return false;
    std::size_t closeStart = tag.contentStart + at;
    if (raw.size() > std::numeric_limits<std::uint32_t>::max())
        return false;

    // The part without its rows, parsed for what lies around them.
    std::string skeleton(raw.substr(0, tag.contentStart));
    skeleton.append(raw.substr(closeStart));
    xml_->bom = raw.substr(0, 3) == "\xEF\xBB\xBF";
    pugi::xml_parse_result result =
        xml_->doc.load_buffer(skeleton.data(), skeleton.size(), kXmlParseOptions);
    if (!CheckParsed(result, *xml_, part, ignored) || xml_->encoding != pugi::encoding_utf8 ||
        !Prepare(ignored) || NamePrefix(xml_->doc.document_element()) != tag.prefix ||
        sheetData_.first_child())
        return false;

    // What most reads need is indexed at once, in pieces on several threads, and the rest of a
    // large part measured for the used range, which an import asks first; the rest is indexed
    // as reads reach it.
    rowsStart_ = tag.contentStart;
    rowsEnd_ = closeStart;
    CutIntoPieces(tag.contentStart, closeStart);
    std::size_t ahead = 0;
    while (ahead < scanPieces_.size() &&
           scanPieces_[ahead].begin - tag.contentStart < options_.indexAheadBytes)
        ++ahead;
    return IndexPieces(ahead, checksum, true);
}

std::unique_ptr<Sheet> Sheet::ForTree() const
{
    std::unique_ptr<Sheet> loaded(new Sheet());
    loaded->options_ = options_;
    loaded->options_.scan = false;
    return loaded;
}

void Sheet::CutIntoPieces(std::size_t begin, std::size_t end)
{
    // Cut before a numbered row's start tag, so that a piece can be read on its own. No such
    // tag hides in text or attribute values, which hold no '<'; markup that could hide one
    // (comments, CDATA) fails the piece it begins in, and with it the scan.
    const std::string tag = "<" + names_.row;
    std::string_view text(raw_.data(), end);
    const std::size_t step = std::max<std::size_t>(options_.scanPieceBytes, 1);
    auto piece = [](std::size_t from, std::size_t to) {
        ScanPiece made;
        made.begin = from;
        made.end = to;
        return made;
    };
    scanPieces_.push_back(piece(begin, end));
    for (std::size_t from = begin + step; from < end;) {
        std::size_t at = text.find(tag, from);
        if (at == std::string_view::npos)
            break;
        RowScanner probe(raw_.data(), at + 1, end, names_, true);
        char after = at + tag.size() < end ? text[at + tag.size()] : '<';
        if (!SpaceByte(after) || !probe.NumberedRowAt()) {
            from = at + 1;
            continue;
        }
        scanPieces_.back().end = at;
        scanPieces_.push_back(piece(at, end));
        from = at + step;
    }
}

bool Sheet::IndexPieces(std::size_t through, PieceChecksum* checksum, bool measureRest)
{
    through = std::min(through, scanPieces_.size());
    const std::size_t first = indexedPieces_;
    const std::size_t sums = checksum ? checksum->pieces() : 0;
    const std::size_t rest = measureRest ? scanPieces_.size() - std::max(through, first) : 0;
    if (through <= first && sums == 0 && rest == 0)
        return true;
    std::vector<std::vector<RowSlot>> found(std::max(through, first) - first);
    std::size_t bytes = checksum || rest > 0 || found.empty()
                            ? raw_.size()
                            : scanPieces_[through - 1].end - scanPieces_[first].begin;
    // The longest work first, so that the shorter fills the threads' ends. A piece that does
    // not measure is left to MeasureAll, which fails on it as it would have.
    bool ok = InParallel(
        found.size() + rest + sums, bytes >= options_.piecesFromBytes, [&](std::size_t k) {
            if (k >= found.size() + rest) {
                checksum->Compute(k - found.size() - rest);
                return true;
            }
            if (k >= found.size()) {
                try {
                    MeasurePiece(first + k);
                } catch (...) {
                }
                return true;
            }
            ScanPiece& piece = scanPieces_[first + k];
            RowScanner scanner(raw_.data(), piece.begin, piece.end, names_);
            piece.cells = 0;
            return scanner.Run(found[k], piece.cells, options_.maxCells, first + k > 0);
        });
    if (!ok || found.empty())
        return ok;
    for (std::size_t k = 0; k < found.size(); ++k) {
        std::vector<RowSlot>& rows = found[k];
        ScanPiece& piece = scanPieces_[first + k];
        if (!rows.empty() && !rows_.empty() && rows.front().row <= rows_.back().row)
            return false;
        if (piece.measured && piece.cells != piece.cellsMeasured)
            return false;
        cellCount_ += piece.cells;
        if (cellCount_ > options_.maxCells)
            return false;
        if (rows_.empty())
            rows_ = std::move(rows);
        else
            std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
        piece.indexed = true;
    }
    indexedPieces_ = through;
    return true;
}

bool Sheet::Fallback(std::string& error)
{
    // The tree decides: it reads what the scan would not, or gives the reason.
    if (Materialize(error))
        return true;
    scanBroken_ = true;
    scanError_ = error;
    return false;
}

bool Sheet::IndexThrough(std::uint32_t row, std::string& error)
{
    if (scanBroken_) {
        error = scanError_;
        return false;
    }
    while (indexedPieces_ < scanPieces_.size() && (rows_.empty() || rows_.back().row < row)) {
        if (!IndexPieces(indexedPieces_ + 1))
            return Fallback(error);
    }
    return true;
}

bool Sheet::MeasureAll(std::string& error)
{
    if (scanBroken_) {
        error = scanError_;
        return false;
    }
    const std::size_t first = indexedPieces_;
    if (first >= scanPieces_.size())
        return true;
    auto unmeasured = [](const ScanPiece& piece) { return !piece.measured; };
    bool ok =
        std::none_of(scanPieces_.begin() + first, scanPieces_.end(), unmeasured) ||
        InParallel(scanPieces_.size() - first,
                   scanPieces_.back().end - scanPieces_[first].begin >= options_.piecesFromBytes,
                   [&](std::size_t k) { return MeasurePiece(first + k); });
    // Rows in order across the pieces, and no more cells than a sheet may hold.
    std::uint32_t lastRow = rows_.empty() ? 0 : rows_.back().row;
    std::size_t cells = cellCount_;
    for (std::size_t k = first; ok && k < scanPieces_.size(); ++k) {
        const ScanPiece& piece = scanPieces_[k];
        if (piece.firstRow != 0 && piece.firstRow <= lastRow)
            ok = false;
        lastRow = std::max(lastRow, piece.lastRow);
        cells += piece.cellsMeasured;
    }
    if (!ok || cells > options_.maxCells)
        return Fallback(error);
    return true;
}

bool Sheet::MeasurePiece(std::size_t k)
{
    ScanPiece& piece = scanPieces_[k];
    if (piece.measured)
        return true;
    std::vector<RowSlot> none;
    RowScanner scanner(raw_.data(), piece.begin, piece.end, names_, true);
    piece.cellsMeasured = 0;
    if (!scanner.Run(none, piece.cellsMeasured, options_.maxCells, k > 0))
        return false;
    piece.empty = !scanner.Extent(piece.extent);
    piece.firstRow = scanner.firstRow();
    piece.lastRow = scanner.lastRow();
    piece.measured = true;
    return true;
}

bool Sheet::Materialize(std::string& error)
{
    // From the bytes at hand, as the rows written in place left them: the part is not inflated
    // twice. A large part in pieces, one after another, which the save then prints on several
    // processors at once; what the pieces do not take, whole.
    std::string patched = patchList_.empty() ? std::string() : Spliced();
    const std::string_view bytes = patchList_.empty() ? raw_.view() : std::string_view(patched);
    std::unique_ptr<Sheet> loaded;
    if (bytes.size() >= options_.piecesFromBytes) {
        std::string ignored; // the whole part gives the reason
        loaded = ForTree();
        if (!loaded->LoadInPiecesFrom(bytes, part_, ignored))
            loaded.reset();
    }
    if (!loaded) {
        loaded = ForTree();
        if (!loaded->LoadWholeFrom(bytes, part_, error))
            return false;
    }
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
    scanPieces_.clear();
    indexedPieces_ = 0;
    usedKnown_ = false;
    raw_ = PartBytes();
    patchList_.clear();
    patches_.reset();
    dimensionPatched_ = false;
    appendAt_.reset();
    scanned_ = false;
    return true;
}

bool Sheet::ReadyForWrite(CellSlot*& cell, std::uint32_t row, std::uint32_t column,
                          std::string& error)
{
    if (!scanned_)
        return true;
    // The text of a shared formula's first cell is read by the others of its range, which get
    // copies of it when it goes: only the tree sees them all. Any other formula just goes.
    auto sharedText = [&](const pugi::xml_node& node) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (NameIs(child.name(), names_.formula) &&
                std::string_view(child.attribute("t").value()) == "shared" &&
                child.attribute("ref"))
                return true;
        }
        return false;
    };
    if (cell ? (cell->node || PatchRow(row)) && !sharedText(cell->node)
             : NewCellInPlace(row, column))
        return true;
    if (!scanned_)
        return true; // the tree was made on the way, and the cell is still new
    if (!Materialize(error))
        return false;
    cell = const_cast<CellSlot*>(FindCell(row, column));
    return true;
}

bool Sheet::NewCellInPlace(std::uint32_t row, std::uint32_t column)
{
    // A new row goes where the rows around it are: the rows not indexed yet are indexed first.
    std::string ignored; // the tree made instead decides
    if (pending() && (!IndexThrough(kMaxRow, ignored) || !scanned_ || pending()))
        return false;
    RowSlot* slot = FindRow(row);
    if (slot && !slot->node && !PatchRow(row))
        return false;
    if (dimension_ && dimensionRect_ && !dimensionPatched_) {
        CellRect wider = *dimensionRect_;
        Include(wider, row, column);
        if (RectRefText(wider) != RectRefText(*dimensionRect_) && !PatchDimension())
            return false;
    }
    if (slot)
        return true;
    // A new row goes before the element of the row after it, as the tree puts it; after the
    // last row, right after that row's element, before the white space that ends the rows.
    // Rows added at one place are printed there in their order (see SplicedPieces).
    auto next = std::lower_bound(rows_.begin(), rows_.end(), row,
                                 [](const RowSlot& r, std::uint32_t n) { return r.row < n; });
    std::size_t at = 0;
    if (next != rows_.end()) {
        at = next->start;
    } else {
        if (!appendAt_) {
            const std::string_view raw = raw_.view();
            std::size_t end = rowsEnd_;
            while (!rows_.empty() && end > rowsStart_ && SpaceByte(raw[end - 1]))
                --end;
            if (!rows_.empty() && raw[end - 1] != '>')
                return false;
            appendAt_ = end;
        }
        at = *appendAt_;
    }
    pugi::xml_node node = patches_.append_child(names_.row.c_str());
    node.append_attribute("r").set_value(row);
    patchList_.push_back(Patch{at, at, node, row});
    RowSlot added;
    added.row = row;
    added.start = static_cast<std::uint32_t>(at);
    added.added = true;
    added.node = node;
    rows_.insert(next, std::move(added));
    return true;
}

bool Sheet::PatchDimension()
{
    // The one element of that name before the rows, as it was read.
    const std::string_view head = raw_.view().substr(0, rowsStart_);
    const std::string_view name = dimension_.name(); // with the sheet's prefix
    auto next = [&](std::size_t from) {
        for (std::size_t at = head.find('<', from); at != std::string_view::npos;
             at = head.find('<', at + 1)) {
            if (StartTagAt(head, at, name))
                return at;
        }
        return std::string_view::npos;
    };
    const std::size_t start = next(0);
    if (start == std::string_view::npos || next(start + 1) != std::string_view::npos)
        return false;
    const std::size_t close = head.find('>', start);
    if (close == std::string_view::npos || head[close - 1] != '/')
        return false;
    const std::size_t end = close + 1;
    pugi::xml_document element;
    if (!element.load_buffer(head.data() + start, end - start, pugi::parse_default,
                             pugi::encoding_utf8))
        return false;
    pugi::xml_node read = element.first_child();
    if (!read || read.next_sibling() || !NameIs(read.name(), dimension_.name()) ||
        std::string_view(read.attribute("ref").value()) != dimension_.attribute("ref").value())
        return false;
    patchList_.push_back(Patch{start, end, dimension_});
    dimensionPatched_ = true;
    return true;
}

bool Sheet::PatchRow(std::uint32_t rowNumber)
{
    RowSlot* row = FindRow(rowNumber);
    if (!row || row->added)
        return false;
    // Its element as the scan found it, to the end of its start tag when that closes it, else
    // to the first end tag of its name: nothing inside a row bears that name, and no text
    // holds a '<'. What the element turns out to be is checked below.
    const std::string_view raw = raw_.view();
    const std::string& name = names_.row;
    const std::size_t start = row->start;
    if (!StartTagAt(raw, start, name))
        return false;
    const std::size_t gt = raw.find('>', start + 1 + name.size());
    if (gt == std::string_view::npos)
        return false;
    std::size_t end = gt + 1;
    if (raw[gt - 1] != '/') {
        const std::string close = "</" + name + ">";
        const void* found =
            ::memmem(raw.data() + end, raw.size() - end, close.data(), close.size());
        if (!found)
            return false;
        end = static_cast<const char*>(found) - raw.data() + close.size();
    }

    pugi::xml_node before = patches_.last_child();
    pugi::xml_parse_result parsed =
        patches_.append_buffer(raw.data() + start, end - start,
                               kXmlParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
    pugi::xml_node node = before ? before.next_sibling() : patches_.first_child();
    bool fits = parsed && node && node.type() == pugi::node_element && !node.next_sibling() &&
                NameIs(node.name(), name);
    if (pugi::xml_attribute r = fits ? node.attribute("r") : pugi::xml_attribute()) {
        std::uint32_t number = 0;
        fits = ParseUint(r.value(), number) && number == rowNumber;
    }
    // Its cells, one for one with those indexed.
    auto cell = row->cells.begin();
    for (pugi::xml_node child = fits ? node.first_child() : pugi::xml_node(); fits && child;
         child = child.next_sibling()) {
        if (!NameIs(child.name(), names_.cell))
            continue;
        if (pugi::xml_attribute r = child.attribute("r")) {
            std::uint32_t refRow = 0, refColumn = 0;
            fits = cell != row->cells.end() && ParseCellRef(r.value(), refRow, refColumn) &&
                   refRow == rowNumber && refColumn == cell->column;
        } else {
            fits = cell != row->cells.end();
        }
        if (fits)
            cell++->node = child;
    }
    if (!fits || cell != row->cells.end()) {
        for (CellSlot& taken : row->cells)
            taken.node = pugi::xml_node();
        while (node) {
            pugi::xml_node next = node.next_sibling();
            patches_.remove_child(node);
            node = next;
        }
        return false;
    }
    row->node = node;
    patchList_.push_back(Patch{start, end, node, rowNumber});
    return true;
}

void Sheet::SplicedPieces(std::vector<std::string>& held, std::vector<std::string_view>& pieces)
{
    const std::string_view raw = raw_.view();
    // Rows added at one place go before the row whose element begins there, in their order.
    auto inOrder = [](const Patch& a, const Patch& b) {
        return std::tie(a.start, a.end, a.row) < std::tie(b.start, b.end, b.row);
    };
    // Writes mostly come in the part's order.
    if (!std::is_sorted(patchList_.begin(), patchList_.end(), inOrder))
        std::sort(patchList_.begin(), patchList_.end(), inOrder);
    // Runs of rows, each printed on a processor of its own; ends: where each row's text ends in
    // its run's.
    constexpr std::size_t kRun = 128;
    const std::size_t count = patchList_.size();
    std::vector<std::size_t> ends(count);
    held = PrintedInParallel((count + kRun - 1) / kRun, [&](std::size_t k, std::string& out) {
        for (std::size_t i = k * kRun; i < std::min(count, (k + 1) * kRun); ++i) {
            AppendNodeXml(patchList_[i].node, out);
            ends[i] = out.size();
        }
    });
    pieces.clear();
    std::size_t at = 0;
    bool afterRow = false; // the last piece is rows of the run this row is printed in
    for (std::size_t i = 0; i < count; ++i) {
        if (patchList_[i].start > at) {
            pieces.push_back(raw.substr(at, patchList_[i].start - at));
            afterRow = false;
        }
        const std::size_t begin = i % kRun == 0 ? 0 : ends[i - 1];
        const std::string_view row =
            std::string_view(held[i / kRun]).substr(begin, ends[i] - begin);
        if (afterRow && i % kRun != 0)
            pieces.back() =
                std::string_view(pieces.back().data(), pieces.back().size() + row.size());
        else
            pieces.push_back(row);
        afterRow = true;
        at = patchList_[i].end;
    }
    if (at < raw.size() || pieces.empty())
        pieces.push_back(raw.substr(at));
}

std::string Sheet::Spliced()
{
    std::vector<std::string> held;
    std::vector<std::string_view> pieces;
    SplicedPieces(held, pieces);
    return Joined(pieces);
}

std::string_view Sheet::StoredText(const CellSlot& cell, std::string& scratch) const
{
    if (!cell.spanned)
        return cell.value && !NameIs(cell.value.name(), names_.inlineString)
                   ? cell.value.child_value()
                   : "";
    // An inline string's one text element is no <v>: there a <v> holds text where it is stored.
    if (cell.spanInline || (cell.kind == ValueKind::Inline && !cell.stored))
        return {};
    return SpanText(cell, scratch);
}

std::string_view Sheet::SpanText(const CellSlot& cell, std::string& scratch) const
{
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
        utf8 += SpanText(cell, scratch);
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
            StringWriter writer(*markup);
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
