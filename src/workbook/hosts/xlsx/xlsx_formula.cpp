/*
 * Finds the cell references in a formula's text and writes them back moved, without parsing the
 * rest of the formula. ShiftFormula drives a FormulaScanner, whose Next resumes at the position
 * the scanner keeps, steps over what only looks like a reference, and fills a FormulaRef with
 * offsets and corners. The text between references is copied by those offsets, while the corners
 * are moved as numbers and printed again by AppendColumn and AppendRow. The sheet names in a
 * FormulaRef are views into the formula, so its text must outlive them.
 */
#include "workbook/hosts/xlsx/xlsx_formula.h"

#include "workbook/hosts/xlsx/xlsx_text.h"

#include <charconv>

namespace velmora::xlsx {

namespace {

// A run of these is judged as one word, so that no tail of it passes for a cell: "1.5E10" is one
// run and does not yield E10, and bytes from 0x80 on keep a name with letters outside ASCII
// together. "$" belongs here so that "$A$1" stays whole.
bool IsNameChar(char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '$' || c == '_' || c == '.' || c == '\\' ||
           c == '?' || static_cast<unsigned char>(c) >= 0x80;
}

enum class Part { Cell, Column, Row };

// Exactly "$A$1", "A1", "$A", "7" … as the part asks; false beyond the sheet's limits. A longer
// run of letters or digits is a name (and would overflow).
bool ParseCorner(std::string_view text, Part part, RefCorner& corner)
{
    // Cleared because the scanner tries several parts on the same corner, and a failed try leaves
    // half-read values.
    corner = {};
    std::size_t i = 0;
    if (part != Part::Row) {
        corner.columnAbsolute = i < text.size() && text[i] == '$';
        if (corner.columnAbsolute)
            ++i;
        std::size_t start = i;
        // Letters count in base 26 with A as 1: "AB" gives 1 * 26 + 2 = 28. A fourth letter is
        // read only to be refused below.
        for (; i < text.size() && IsAsciiLetter(text[i]) && i - start < 4; ++i)
            corner.column = corner.column * 26 + ((text[i] | 0x20) - 'a' + 1);
        if (i == start || i - start > 3 || corner.column > kMaxColumn)
            return false;
    }
    if (part != Part::Column) {
        corner.rowAbsolute = i < text.size() && text[i] == '$';
        if (corner.rowAbsolute)
            ++i;
        std::size_t start = i;
        // Eight digits make 99,999,999 at most, which 32 bits hold; a longer run fails the row
        // limit or the test for the end of the text.
        for (; i < text.size() && IsAsciiDigit(text[i]) && i - start < 8; ++i)
            corner.row = corner.row * 10 + static_cast<std::uint32_t>(text[i] - '0');
        // No writer puts a zero before a row number; "A01" is kept as it stands.
        if (i == start || text[start] == '0' || corner.row > kMaxRow)
            return false;
    }
    return i == text.size();
}

// An absolute value stays put but is still held to the limits. The sum is signed and 64 bits wide,
// so row 3 moved by -5 gives -2 and is refused instead of wrapping; value is then left unchanged.
bool Move(std::uint32_t& value, bool absolute, std::int64_t by, std::uint32_t limit)
{
    std::int64_t moved = absolute ? value : value + by;
    if (moved < 1 || moved > limit)
        return false;
    value = static_cast<std::uint32_t>(moved);
    return true;
}

// A part of 0 is one the shape lacks and is skipped, so moving "3:5" sideways changes nothing.
// When the row fails, the column may have moved already: pass a copy that can be dropped.
bool MoveCorner(RefCorner& c, std::int64_t rows, std::int64_t columns)
{
    return (c.column == 0 || Move(c.column, c.columnAbsolute, columns, kMaxColumn)) &&
           (c.row == 0 || Move(c.row, c.rowAbsolute, rows, kMaxRow));
}

} // namespace

// The character at i_ decides what is skipped or tried. On true, i_ stands at ref.end, where the
// next call goes on; on false the formula is used up, and ref may hold remains of a failed try.
bool FormulaScanner::Next(FormulaRef& ref)
{
    const std::string_view f = f_;
    const std::size_t n = f.size();
    auto runEnd = [&](std::size_t from) {
        while (from < n && IsNameChar(f[from]))
            ++from;
        return from;
    };
    auto followedBy = [&](std::size_t at, char c) { return at < n && f[at] == c; };
    // Past the closing quote of the text in double quotes at 'at' ("" stands for ").
    auto skipText = [&](std::size_t at) {
        for (++at; at < n; ++at) {
            if (f[at] == '"') {
                if (!followedBy(at + 1, '"'))
                    return at + 1;
                ++at;
            }
        }
        return n;
    };
    // The cells part from 'at' on; the sheet part (if any) is already in ref.
    auto cells = [&](std::size_t at) {
        std::size_t e1 = runEnd(at);
        if (e1 == at)
            return false;
        std::string_view t1 = f.substr(at, e1 - at);
        ref.cellsBegin = at;
        // Both ends must have the same shape. In "A1:INDEX(B1:B9,2)" the second word is a
        // function, so A1 is taken as a single cell and the scan goes on at the colon.
        if (followedBy(e1, ':') && e1 + 1 < n && IsNameChar(f[e1 + 1])) {
            std::size_t e2 = runEnd(e1 + 1);
            std::string_view t2 = f.substr(e1 + 1, e2 - e1 - 1);
            if (!followedBy(e2, '(') && !followedBy(e2, '!') && !followedBy(e2, '[')) {
                using Shape = FormulaRef::Shape;
                for (auto [part, shape] : {std::pair{Part::Cell, Shape::Area},
                                           std::pair{Part::Column, Shape::Columns},
                                           std::pair{Part::Row, Shape::Rows}}) {
                    if (ParseCorner(t1, part, ref.first) && ParseCorner(t2, part, ref.last)) {
                        ref.shape = shape;
                        ref.end = e2;
                        return true;
                    }
                }
            }
        }
        // A word before a parenthesis is a function and one before a bracket a table, even where
        // it reads as a cell, as in "LOG10(".
        if (followedBy(e1, '(') || followedBy(e1, '[') || !ParseCorner(t1, Part::Cell, ref.first))
            return false;
        ref.shape = FormulaRef::Shape::Cell;
        ref.last = ref.first;
        ref.end = e1;
        return true;
    };
    // A sheet part's text: "[1]Items", "First:Last", "Items".
    auto setSheets = [&](std::string_view text) {
        ref.external = !text.empty() && text[0] == '[';
        if (ref.external) {
            std::size_t close = text.find(']');
            text = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
        }
        std::size_t colon = text.find(':');
        ref.firstSheet = text.substr(0, colon);
        ref.lastSheet = colon == std::string_view::npos ? ref.firstSheet : text.substr(colon + 1);
    };
    // The sheet part ends with the "!" at 'bang': the reference is whole when cells follow.
    auto sheetPart = [&](std::string_view text, std::size_t bang) {
        setSheets(text);
        // Set before the cells are tried: when "Items!Total" fails, the scan goes on at Total and
        // does not meet the sheet part again.
        i_ = bang + 1;
        if (!cells(i_))
            return false;
        i_ = ref.end;
        return true;
    };
    while (i_ < n) {
        const char c = f[i_];
        if (c == '"') {
            i_ = skipText(i_);
            continue;
        }
        if (c == '{') {
            // Array constants hold numbers, texts, booleans and errors, never references.
            for (++i_; i_ < n && f[i_] != '}';)
                i_ = f[i_] == '"' ? skipText(i_) : i_ + 1;
            if (i_ < n)
                ++i_;
            continue;
        }
        if (c == '#') {
            // #REF!, #DIV/0!, #N/A, #NAME?: the "!" is no sheet part.
            for (++i_; i_ < n && (IsAsciiLetter(f[i_]) || IsAsciiDigit(f[i_]) || f[i_] == '/' ||
                                  f[i_] == '_');
                 ++i_) {
            }
            if (followedBy(i_, '!') || followedBy(i_, '?'))
                ++i_;
            continue;
        }
        const std::size_t start = i_;
        ref = {};
        ref.begin = start;
        if (c == '\'') {
            std::size_t j = i_ + 1;
            for (; j < n; ++j) {
                if (f[j] == '\'') {
                    if (!followedBy(j + 1, '\''))
                        break;
                    ++j;
                }
            }
            // A quote that is never closed leaves nothing to read with certainty, so the scan
            // ends.
            if (j >= n) {
                i_ = n;
                continue;
            }
            i_ = j + 1;
            if (!followedBy(i_, '!'))
                continue;
            ref.quoted = true;
            if (sheetPart(f.substr(start + 1, j - start - 1), i_))
                return true;
            continue;
        }
        if (c == '[') {
            // "[1]Items!A1" names another workbook; anything else in brackets is a structured
            // reference, where ' escapes the next character.
            std::size_t j = i_ + 1;
            while (j < n && IsAsciiDigit(f[j]))
                ++j;
            // Digits in brackets do not decide alone, since "Table1[1]" may name a column; the "!"
            // after the sheet name must follow too.
            if (j > i_ + 1 && followedBy(j, ']')) {
                std::size_t e = runEnd(j + 1);
                if (followedBy(e, '!')) {
                    if (sheetPart(f.substr(start, e - start), e))
                        return true;
                    continue;
                }
            }
            // Brackets nest: in "[[#This Row],[Col]]" the depth reaches 2 twice, and the skip ends
            // only where it falls to 0.
            int depth = 0;
            for (; i_ < n; ++i_) {
                if (f[i_] == '\'') {
                    ++i_;
                } else if (f[i_] == '[') {
                    ++depth;
                } else if (f[i_] == ']' && --depth == 0) {
                    ++i_;
                    break;
                }
            }
            continue;
        }
        if (!IsNameChar(c)) {
            ++i_;
            continue;
        }
        const std::size_t e1 = runEnd(i_);
        if (followedBy(e1, '!')) {
            if (sheetPart(f.substr(start, e1 - start), e1))
                return true;
            continue;
        }
        // Tried before the plain cells because sheet names can look like cells: in "Q1:Q4!B2",
        // cells() would accept Q1 on its own.
        if (followedBy(e1, ':') && e1 + 1 < n && IsNameChar(f[e1 + 1])) {
            std::size_t e2 = runEnd(e1 + 1);
            if (followedBy(e2, '!')) {
                if (sheetPart(f.substr(start, e2 - start), e2))
                    return true;
                continue;
            }
        }
        if (cells(start)) {
            i_ = ref.end;
            return true;
        }
        i_ = e1;
    }
    return false;
}

bool SheetNameIs(std::string_view written, bool quoted, std::string_view sheet)
{
    std::size_t i = 0;
    for (char want : sheet) {
        if (i >= written.size())
            return false;
        char have = written[i++];
        // Inside quotes an apostrophe counts only when doubled, and the pair is compared as one:
        // "It''s" matches the sheet It's.
        if (quoted && have == '\'') {
            if (i >= written.size() || written[i] != '\'')
                return false;
            ++i;
        }
        // Testing have alone for a letter is enough: no character but the same letter in either
        // case equals it once 0x20 is set.
        if (have != want && !(IsAsciiLetter(have) && (have | 0x20) == (want | 0x20)))
            return false;
    }
    return i == written.size();
}

void AppendColumn(std::string& out, const RefCorner& corner)
{
    if (corner.column == 0)
        return;
    if (corner.columnAbsolute)
        out += '$';
    char letters[4];
    std::size_t count = 0;
    // There is no digit for zero, hence the c - 1. Column 28 gives 27 % 26 = 1, "B", then 27 / 26
    // = 1, "A"; the letters come last first and are turned round below.
    for (std::uint32_t c = corner.column; c > 0 && count < sizeof letters; c = (c - 1) / 26)
        letters[count++] = static_cast<char>('A' + (c - 1) % 26);
    while (count > 0)
        out += letters[--count];
}

void AppendRow(std::string& out, const RefCorner& corner)
{
    if (corner.row == 0)
        return;
    if (corner.rowAbsolute)
        out += '$';
    // Ten digits are the most a 32-bit row needs, so the conversion cannot run out of room and ec
    // is not looked at.
    char digits[12];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, corner.row);
    out.append(digits, end);
}

// With rows 1 and columns 1, "A1+$B2" becomes "B2+$B3". Column letters come out in capitals, even
// if the formula had small ones.
std::string ShiftFormula(std::string_view f, std::int64_t rows, std::int64_t columns)
{
    std::string out;
    out.reserve(f.size() + 8);
    std::size_t copied = 0;
    FormulaScanner scanner(f);
    FormulaRef ref;
    while (scanner.Next(ref)) {
        // Copying up to cellsBegin, not begin, carries the sheet part over as written, quotes
        // included.
        out.append(f.substr(copied, ref.cellsBegin - copied));
        copied = ref.end;
        RefCorner a = ref.first, b = ref.last;
        // One corner off the sheet loses the whole area, but the sheet part is already out:
        // "Items!A1" moved up a row becomes "Items!#REF!".
        if (!MoveCorner(a, rows, columns) || !MoveCorner(b, rows, columns)) {
            out += "#REF!";
            continue;
        }
        AppendColumn(out, a);
        AppendRow(out, a);
        if (ref.shape != FormulaRef::Shape::Cell) {
            out += ':';
            AppendColumn(out, b);
            AppendRow(out, b);
        }
    }
    out.append(f.substr(copied));
    return out;
}

} // namespace velmora::xlsx
