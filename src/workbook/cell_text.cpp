/*
 * Turns cell references, ranges, typed numbers and ISO dates from text into values, and turns
 * coordinates back into reference text. ParseCellRef and the range parsers rest on ReadCellRef,
 * which enforces the sheet limits; range parsing tries cells first and falls back to whole rows or
 * columns, and reversed corners are put in order. ParseUsedRangeAddress reads its stricter
 * "$A$1:$C$20" form with field helpers of its own and checks no sheet limits. Nothing is kept
 * between calls, and a refusal comes back as false, 0 or an empty optional.
 */
#include "workbook/cell_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora::cells {

namespace {

// Reads a cell reference from text[i] on and leaves i after it; whatever follows is the
// caller's to judge.
template <typename Char>
bool ReadCellRef(std::basic_string_view<Char> text, std::size_t& i, std::uint32_t& row,
                 std::uint32_t& column)
{
    if (i < text.size() && text[i] == '$')
        ++i;
    std::uint32_t col = 0;
    std::size_t letters = 0;
    for (; i < text.size(); ++i, ++letters) {
        // Setting bit 0x20 folds capitals onto small letters. A negative char or a unit beyond
        // ASCII stays above 'z' after the cast, so it ends the letters instead of passing for one.
        const std::uint32_t lower = static_cast<std::uint32_t>(text[i]) | 0x20;
        if (lower < 'a' || lower > 'z')
            break;
        // A fourth letter refuses the text at once, which also keeps col far from overflow.
        if (letters == 3)
            return false;
        // Letters are digits 1 to 26 with no zero: "XFD" goes 24, then 24 * 26 + 6 = 630, then 630
        // * 26 + 4 = 16384.
        col = col * 26 + (lower - 'a' + 1);
    }
    if (letters == 0)
        return false;
    if (i < text.size() && text[i] == '$')
        ++i;
    std::uint32_t r = 0;
    std::size_t digits = 0;
    // A character below '0' gives a negative difference, which the cast turns into a huge number,
    // so one comparison checks both ends.
    for (; i < text.size() && static_cast<std::uint32_t>(text[i] - '0') <= 9; ++i, ++digits) {
        // Seven digits always fit in 32 bits. Leading zeros count towards the seven, so "A007" is
        // row 7 but "A00000001" is refused.
        if (digits == 7)
            return false;
        r = r * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (digits == 0 || r == 0 || r > kMaxRow || col > kMaxColumn)
        return false;
    // Written only once everything has passed. On a refusal i may already have moved, so callers
    // must not use it then.
    row = r;
    column = col;
    return true;
}

// "2", "$2": a row alone.
bool ParseWholeRow(std::string_view part, std::uint32_t& row)
{
    if (!part.empty() && part[0] == '$')
        part.remove_prefix(1);
    std::uint32_t column = 0;
    // The digit check must come before the "A" is put in front: "$$2" has become "$2" here, and
    // "A$2" would pass as a cell.
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos &&
           ParseCellRef("A" + std::string(part), row, column);
}

// "C", "$C": a column alone.
bool ParseWholeColumn(std::string_view part, std::uint32_t& column)
{
    if (!part.empty() && part[0] == '$')
        part.remove_prefix(1);
    std::uint32_t row = 0;
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Likewise letters only: without the check "C1" would become "C11" and be taken for a column.
    return !part.empty() && part.find_first_not_of(kLetters) == std::string_view::npos &&
           ParseCellRef(std::string(part) + "1", row, column);
}

// Whole rows and columns ("1:1", "$A:$C"); anything else is refused.
std::optional<RangeRef> ParseLineRange(std::u16string_view text)
{
    // The longest reference is "$XFD$1048576:$XFD$1048576".
    char ascii[32];
    // The view carries its length, so the buffer needs no terminator.
    if (text.size() >= sizeof ascii)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] > 0x7F)
            return std::nullopt;
        ascii[i] = static_cast<char>(text[i]);
    }
    const std::string_view view(ascii, text.size());
    const std::size_t colon = view.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view first = view.substr(0, colon);
    const std::string_view second = view.substr(colon + 1);
    RangeRef ref;
    CellRect& r = ref.rect;
    // A part cannot be both digits and letters, so a mix such as "1:A" fails both branches, and a
    // row already stored goes away with ref.
    if (ParseWholeRow(first, r.firstRow) && ParseWholeRow(second, r.lastRow)) {
        ref.shape = RangeRef::Shape::Rows;
        r.firstColumn = 1;
        r.lastColumn = kMaxColumn;
    } else if (ParseWholeColumn(first, r.firstColumn) && ParseWholeColumn(second, r.lastColumn)) {
        ref.shape = RangeRef::Shape::Columns;
        r.firstRow = 1;
        r.lastRow = kMaxRow;
    } else {
        return std::nullopt;
    }
    // "5:2" means the same rows as "2:5".
    Normalize(r);
    return ref;
}

// Shorter than a call of std::char_traits<char16_t>::compare for a dozen units.
bool SameUnits(const char16_t* a, const char16_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Longest field, in characters, that a used range address may have between its separators.
constexpr std::size_t kFieldMax = 16;

// The characters up to `stop` (or the end); none of them may be `stop`.
bool TakeField(std::string_view& rest, char stop, std::string_view& field, bool& found)
{
    // Without a stop the whole remainder becomes the field and the call still succeeds, so callers
    // that need the stop must test found. An overlong field fails with rest left as it was.
    const std::size_t end = rest.find(stop);
    found = end != std::string_view::npos;
    field = rest.substr(0, found ? end : rest.size());
    if (field.size() > kFieldMax)
        return false;
    rest.remove_prefix(found ? end + 1 : rest.size());
    return true;
}

// Capitals only, counted like column letters: "AB" is 1 * 26 + 2 = 28. Clamping at every step
// keeps the 64-bit product from overflowing however long the input; the result saturates at the
// 32-bit maximum.
bool LettersToNumber(std::string_view letters, std::uint32_t& value)
{
    if (letters.empty())
        return false;
    std::uint64_t number = 0;
    for (char c : letters) {
        if (c < 'A' || c > 'Z')
            return false;
        number = std::min<std::uint64_t>(number * 26 + static_cast<std::uint64_t>(c - 64),
                                         std::numeric_limits<std::uint32_t>::max());
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// Leading digits; the reading stops at the first other character.
std::uint32_t LeadingNumber(std::string_view digits)
{
    // "12x" gives 12; a text with no leading digit gives 0, which callers cannot tell from a
    // written zero.
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        number = std::min<std::uint64_t>(number * 10 + (c - '0'),
                                         std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(number);
}

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so that a leap day falls at the end of its year and needs no
    // special case. For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 *
    // 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Days of 1899-12-30, the automation epoch, counted from 1970-01-01.
constexpr std::int64_t kAutomationEpoch = -25569;
// Automation date of 10000-01-01: the first day no date format shows.
constexpr double kDateLimit = 2958466.0;

// Takes exactly count digits and leaves i after them; a further digit is left for the caller's
// separator check to refuse. After a failure i and value hold a partial reading.
bool ReadFixedDigits(std::string_view text, std::size_t& i, std::size_t count, unsigned& value)
{
    value = 0;
    for (std::size_t k = 0; k < count; ++k, ++i) {
        if (i >= text.size() || !IsAsciiDigit(text[i]))
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

} // namespace

// Accepts a reference only if it fills the whole text. The locals keep row and column untouched
// for "A1:B2", where ReadCellRef succeeds on the first half.
bool ParseCellRef(std::string_view text, std::uint32_t& row, std::uint32_t& column)
{
    std::size_t i = 0;
    std::uint32_t r = 0;
    std::uint32_t c = 0;
    if (!ReadCellRef(text, i, r, c) || i != text.size())
        return false;
    row = r;
    column = c;
    return true;
}

// Returns how many units the reference took, 2 for "A1:B2". Zero can only mean a refusal, since a
// reference has at least a letter and a digit.
std::size_t ParseCellRefPrefix(std::u16string_view text, std::uint32_t& row, std::uint32_t& column)
{
    std::size_t i = 0;
    return ReadCellRef(text, i, row, column) ? i : 0;
}

std::string ColumnLetters(std::uint32_t column)
{
    std::string letters;
    while (column > 0) {
        // There is no zero digit, so a remainder of 0 stands for 'Z' and is taken off before
        // dividing: 52 gives 'Z', then (52 - 26) / 26 = 1 gives 'A', hence "AZ". Column 0 yields
        // an empty string.
        std::uint32_t r = column % 26;
        if (r == 0)
            r = 26;
        letters.insert(letters.begin(), static_cast<char>('A' + r - 1));
        column = (column - r) / 26;
    }
    return letters;
}

std::string CellRefText(std::uint32_t row, std::uint32_t column)
{
    return ColumnLetters(column) + std::to_string(row);
}

// Each axis is ordered on its own, so the corners B1 and A2 become A1 and B2.
void Normalize(CellRect& rect)
{
    if (rect.lastRow < rect.firstRow)
        std::swap(rect.lastRow, rect.firstRow);
    if (rect.lastColumn < rect.firstColumn)
        std::swap(rect.lastColumn, rect.firstColumn);
}

// Only ever widens, so rect must already cover a real cell: a first row or column of 0 would stay
// 0.
void Include(CellRect& rect, std::uint32_t row, std::uint32_t column)
{
    rect.firstRow = std::min(rect.firstRow, row);
    rect.lastRow = std::max(rect.lastRow, row);
    rect.firstColumn = std::min(rect.firstColumn, column);
    rect.lastColumn = std::max(rect.lastColumn, column);
}

// A rectangle of one cell is written without a colon, a form ParseRectRef reads back.
std::string RectRefText(const CellRect& rect)
{
    std::string text = CellRefText(rect.firstRow, rect.firstColumn);
    if (rect.lastRow != rect.firstRow || rect.lastColumn != rect.firstColumn)
        text += ":" + CellRefText(rect.lastRow, rect.lastColumn);
    return text;
}

std::optional<CellRect> ParseRectRef(std::string_view text)
{
    CellRect rect;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        if (!ParseCellRef(text, rect.firstRow, rect.firstColumn))
            return std::nullopt;
        rect.lastRow = rect.firstRow;
        rect.lastColumn = rect.firstColumn;
        return rect;
    }
    // A second colon stays in the right half, where ParseCellRef refuses it. Whole rows and
    // columns are refused here too; ParseRangeText takes those.
    if (!ParseCellRef(text.substr(0, colon), rect.firstRow, rect.firstColumn) ||
        !ParseCellRef(text.substr(colon + 1), rect.lastRow, rect.lastColumn))
        return std::nullopt;
    Normalize(rect);
    return rect;
}

std::optional<RangeRef> ParseRangeText(std::u16string_view text)
{
    RangeRef ref;
    CellRect& r = ref.rect;
    if (const std::size_t end = ParseCellRefPrefix(text, r.firstRow, r.firstColumn)) {
        if (end == text.size()) {
            r.lastRow = r.firstRow;
            r.lastColumn = r.firstColumn;
            return ref;
        }
        if (text[end] == u':') {
            const std::u16string_view second = text.substr(end + 1);
            // Two identical halves, as in "$A$1:$A$1", name one cell, so the second need not be
            // parsed.
            if (second.size() == end && SameUnits(second.data(), text.data(), end)) {
                r.lastRow = r.firstRow;
                r.lastColumn = r.firstColumn;
                return ref;
            }
            // For "A1:" both the prefix length and the size are 0 and compare equal; the test for
            // an empty second half is what refuses it.
            if (ParseCellRefPrefix(second, r.lastRow, r.lastColumn) == second.size() &&
                !second.empty()) {
                Normalize(r);
                return ref;
            }
        }
    }
    // Reached by "A:C" and "1:3", whose halves are no cell references. ParseLineRange fills a
    // result of its own, so corners stored above do not leak into it.
    return ParseLineRange(text);
}

std::u16string RangeAddress(const RangeRef& range)
{
    const CellRect& r = range.rect;
    std::string text;
    switch (range.shape) {
    case RangeRef::Shape::Rows:
        // Rows and columns always get both ends, "$2:$2" for a single row, since "$2" alone would
        // not parse back as a range.
        text = "$" + std::to_string(r.firstRow) + ":$" + std::to_string(r.lastRow);
        break;
    case RangeRef::Shape::Columns:
        text = "$" + ColumnLetters(r.firstColumn) + ":$" + ColumnLetters(r.lastColumn);
        break;
    case RangeRef::Shape::Cells:
        text = "$" + ColumnLetters(r.firstColumn) + "$" + std::to_string(r.firstRow);
        if (r.lastRow != r.firstRow || r.lastColumn != r.firstColumn)
            text += ":$" + ColumnLetters(r.lastColumn) + "$" + std::to_string(r.lastRow);
        break;
    }
    return FromUtf8(text);
}

// Takes the column first, the reverse of CellRefText. The string gets its full length beforehand
// because WriteCellAddress is handed a bare pointer and cannot grow it.
std::string CellAddress(std::uint32_t column, std::uint32_t row)
{
    std::string text(CellAddressLength(column, row), '\0');
    char copy[kCellAddressMax];
    WriteCellAddress(column, row, text.size(), text.data(), copy);
    return text;
}

bool ParseUsedRangeAddress(std::string_view text, std::uint32_t& firstColumn,
                           std::uint32_t& firstRow, std::uint32_t& lastColumn,
                           std::uint32_t& lastRow)
{
    // For "$A$1:$C$20" the fields come off in turn as "A", "1", "C" and "20". Results are stored
    // as they are read, so a false return can leave some of them set: "$A$1" sets the first column
    // and row.
    if (text.empty() || text[0] != '$')
        return false;
    std::string_view rest = text.substr(1);
    std::string_view field;
    bool found = false;

    if (!TakeField(rest, '$', field, found) || !found || !LettersToNumber(field, firstColumn))
        return false;
    if (!TakeField(rest, ':', field, found))
        return false;
    firstRow = LeadingNumber(field);
    if (!found) // one cell: "$A$1"
        return false;

    if (rest.empty() || rest[0] != '$')
        return false;
    rest.remove_prefix(1);
    if (!TakeField(rest, '$', field, found) || !found || !LettersToNumber(field, lastColumn))
        return false;
    // The last row has no stop after it and skips TakeField, so the length limit is applied here.
    if (rest.size() > kFieldMax)
        return false;
    lastRow = LeadingNumber(rest);
    return true;
}

std::optional<double> ParseTypedNumber(std::u16string_view text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Only plain ASCII can be a number here; spaces and thousands separators are refused by
        // the checks below.
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    std::size_t i = 0;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
        ++i;
    // from_chars takes no leading '+', so it starts after the sign and the minus is applied at the
    // end.
    const std::size_t body = i;
    std::size_t intDigits = 0, fracDigits = 0;
    for (; i < ascii.size() && IsAsciiDigit(ascii[i]); ++i)
        ++intDigits;
    if (i < ascii.size() && ascii[i] == '.') {
        ++i;
        for (; i < ascii.size() && IsAsciiDigit(ascii[i]); ++i)
            ++fracDigits;
    }
    // One digit on either side of the point is enough, so ".5" passes while "." and "-" do not.
    // Checking the form by hand also keeps out "inf" and "nan", which from_chars would read.
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        for (; i < ascii.size() && IsAsciiDigit(ascii[i]); ++i)
            ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != ascii.size())
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(ascii.data() + body, ascii.data() + ascii.size(), value);
    // Catches numbers of valid form that a double cannot hold, such as "1e999".
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::nullopt;
    if (ascii[0] == '-')
        value = -value;
    // Turns -0 from a text like "-0" into plain 0.
    return value == 0 ? 0.0 : value;
}

std::optional<double> ParseIsoDateTime(std::string_view text)
{
    std::size_t i = 0;
    unsigned year = 0, month = 0, day = 0;
    // Each bounds test stands before the text[i++] it guards, and that increment steps over the
    // separator. Fields have fixed widths, so "2024-1-5" is refused.
    if (!ReadFixedDigits(text, i, 4, year) || i >= text.size() || text[i++] != '-' ||
        !ReadFixedDigits(text, i, 2, month) || i >= text.size() || text[i++] != '-' ||
        !ReadFixedDigits(text, i, 2, day))
        return std::nullopt;
    static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is tested first because it indexes kDays; February has 29 there, and the last test
    // takes that day away in common years.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap))
        return std::nullopt;
    double seconds = 0;
    if (i < text.size() && text[i] == 'T') {
        ++i;
        unsigned h = 0, m = 0, s = 0;
        if (!ReadFixedDigits(text, i, 2, h) || i >= text.size() || text[i++] != ':' ||
            !ReadFixedDigits(text, i, 2, m))
            return std::nullopt;
        if (i < text.size() && text[i] == ':') {
            ++i;
            if (!ReadFixedDigits(text, i, 2, s))
                return std::nullopt;
        }
        double fraction = 0;
        if (i < text.size() && text[i] == '.') {
            const std::size_t start = i;
            ++i;
            while (i < text.size() && IsAsciiDigit(text[i]))
                ++i;
            // The slice includes the point, so ".25" reads as 0.25. A lone point does not parse
            // and leaves fraction at 0.
            std::from_chars(text.data() + start, text.data() + i, fraction);
        }
        if (h > 23 || m > 59 || s > 59)
            return std::nullopt;
        seconds = h * 3600.0 + m * 60.0 + s + fraction;
        // A 'Z' is stepped over without shifting the time; an offset such as "+02:00" is left
        // unread and refused by the length check.
        if (i < text.size() && text[i] == 'Z')
            ++i;
    }
    if (i != text.size())
        return std::nullopt;
    // 1970-01-01T12:00 gives 0 + 25569 + 0.5 = 25569.5.
    const double date =
        static_cast<double>(DaysFromCivil(year, month, day) - kAutomationEpoch) + seconds / 86400.0;
    // Days before the epoch are refused: in a negative automation date the time of day counts away
    // from zero, so the plain sum above would be wrong for them.
    if (date < 0 || date >= kDateLimit)
        return std::nullopt;
    return date;
}

} // namespace velmora::cells
