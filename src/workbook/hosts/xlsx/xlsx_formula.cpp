/*
 * Shifts the relative references in a formula's text in one scan from left to right. Quoted and
 * bracketed parts are copied whole; other runs of name characters are tried as a cell, then as
 * half of a whole-column or whole-row pair, and otherwise copied. ParseRef splits a token into
 * parts, Move shifts and range-checks them, and ColumnText and RowText write them back with their
 * $ signs.
 */
#include "workbook/hosts/xlsx/xlsx_formula.h"

#include "workbook/hosts/xlsx/xlsx_text.h"

namespace velmora::xlsx {

namespace {

// Bytes from 0x80 up count too, so a UTF-8 name stays one token and no ASCII tail of it is read as
// a reference.
bool IsNameChar(char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '$' || c == '_' || c == '.' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// One part of a reference: "$A", "B", "$12", "7".
struct RefPart
{
    bool absolute = false;
    std::int64_t value = 0;
};

// Letters then digits, each optionally after "$"; either part may be asked to be absent.
bool ParseRef(std::string_view text, bool wantColumn, bool wantRow, RefPart& column, RefPart& row)
{
    std::size_t i = 0;
    if (wantColumn) {
        column.absolute = i < text.size() && text[i] == '$';
        if (column.absolute)
            ++i;
        std::size_t start = i;
        // A longer run of letters is a name; its value would overflow.
        for (; i < text.size() && IsAsciiLetter(text[i]); ++i)
            if (i - start < 4)
                column.value = column.value * 26 + ((text[i] | 0x20) - 'a' + 1);
        // Three letters can still pass the last column: XFE gives 24 * 676 + 6 * 26 + 5 = 16385,
        // one more than XFD.
        if (i == start || i - start > 3 || column.value > kMaxColumn)
            return false;
    }
    if (wantRow) {
        row.absolute = i < text.size() && text[i] == '$';
        if (row.absolute)
            ++i;
        std::size_t start = i;
        for (; i < text.size() && IsAsciiDigit(text[i]) && i - start < 8; ++i)
            row.value = row.value * 10 + (text[i] - '0');
        if (i == start || row.value < 1 || row.value > kMaxRow)
            return false;
    }
    return i == text.size();
}

bool Move(RefPart& part, std::int64_t by, std::int64_t limit)
{
    // An absolute part keeps its value but is still checked against the limit.
    if (!part.absolute)
        part.value += by;
    return part.value >= 1 && part.value <= limit;
}

std::string ColumnText(const RefPart& part)
{
    return (part.absolute ? "$" : "") + ColumnLetters(static_cast<std::uint32_t>(part.value));
}

std::string RowText(const RefPart& part)
{
    return (part.absolute ? "$" : "") + std::to_string(part.value);
}

} // namespace

// Each branch of the loop writes its piece and moves i past it. A range such as A1:B2 needs no
// branch of its own: A1 is shifted, the colon is copied and B2 is shifted next. With rows 1 and
// columns 2, A$1+B2 becomes C$1+D3.
std::string ShiftFormula(std::string_view f, std::int64_t rows, std::int64_t columns)
{
    std::string out;
    out.reserve(f.size() + 8);
    std::size_t i = 0;
    // A doubled quote stands for one quote and does not end the text; without a closing quote the
    // rest is copied.
    auto copyQuoted = [&](char quote) {
        std::size_t start = i++;
        while (i < f.size()) {
            if (f[i] == quote && i + 1 < f.size() && f[i + 1] == quote) {
                i += 2;
            } else if (f[i++] == quote) {
                break;
            }
        }
        out.append(f.substr(start, i - start));
    };
    auto runEnd = [&](std::size_t from) {
        while (from < f.size() && IsNameChar(f[from]))
            ++from;
        return from;
    };
    while (i < f.size()) {
        char c = f[i];
        if (c == '"' || c == '\'') {
            copyQuoted(c);
            continue;
        }
        if (c == '[') {
            std::size_t start = i;
            int depth = 0;
            for (; i < f.size(); ++i) {
                if (f[i] == '[')
                    ++depth;
                else if (f[i] == ']' && --depth == 0) {
                    ++i;
                    break;
                }
            }
            out.append(f.substr(start, i - start));
            continue;
        }
        if (!IsNameChar(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t end = runEnd(i);
        std::string_view token = f.substr(i, end - i);
        // Before "!" a token is a sheet name and before "(" a function, so LOG10( is not taken for
        // column LOG, row 10.
        bool qualifier = end < f.size() && (f[end] == '!' || f[end] == '(');
        RefPart col, row;
        if (!qualifier && ParseRef(token, true, true, col, row)) {
            bool ok = Move(col, columns, kMaxColumn) && Move(row, rows, kMaxRow);
            out += ok ? ColumnText(col) + RowText(row) : std::string("#REF!");
            i = end;
            continue;
        }
        // Whole columns ("A:C") and whole rows ("1:3") come as a pair around the colon.
        if (!qualifier && end < f.size() && f[end] == ':') {
            std::size_t end2 = runEnd(end + 1);
            std::string_view second = f.substr(end + 1, end2 - end - 1);
            RefPart a, b, unused;
            bool secondQualified = end2 < f.size() && (f[end2] == '!' || f[end2] == '(');
            if (!secondQualified && ParseRef(token, true, false, a, unused) &&
                ParseRef(second, true, false, b, unused)) {
                bool ok = Move(a, columns, kMaxColumn) && Move(b, columns, kMaxColumn);
                out += ok ? ColumnText(a) + ":" + ColumnText(b) : std::string("#REF!");
                i = end2;
                continue;
            }
            // The column try found no letters in a token that is a row, so a and b still hold zero
            // and can be filled here.
            if (!secondQualified && ParseRef(token, false, true, unused, a) &&
                ParseRef(second, false, true, unused, b)) {
                bool ok = Move(a, rows, kMaxRow) && Move(b, rows, kMaxRow);
                out += ok ? RowText(a) + ":" + RowText(b) : std::string("#REF!");
                i = end2;
                continue;
            }
        }
        out.append(token);
        i = end;
    }
    return out;
}

} // namespace velmora::xlsx
