/*
 * Pins down, by tables of input and expected result, how cell addresses, ranges, typed numbers and
 * ISO dates are written and read as text. Most tables put a value at a limit next to one just past
 * it, and list refused inputs beside accepted ones. One test closes the circle by feeding the
 * output of CellAddress to ParseRange. The input text goes into the failure messages of the parse
 * tests, so a failing row can be found without a debugger.
 */
#include "workbook/cell_text.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::cells {
namespace {

// Marks an output that the parse never wrote. It works because no row of the table expects 999 as
// a real value.
constexpr std::uint32_t kUnset = 999;

TEST(CellAddress, LettersAndRow)
{
    struct Case
    {
        std::uint32_t column, row;
        const char* address;
    };
    // Column letters count in base 26 without a zero digit, so the length grows after 26, 702 and
    // so on: 702 = 26*26 + 26 is ZZ and 703 is AAA. XFD is 24*676 + 6*26 + 4 = 16384. Column 0
    // gives no letters at all, while row 0 is still written. The row with both values at the
    // 32-bit maximum guards against overflow in the letters and the digits.
    const Case cases[] = {
        {1, 1, "A1"},
        {2, 3, "B3"},
        {26, 1, "Z1"},
        {27, 1, "AA1"},
        {52, 1, "AZ1"},
        {53, 1, "BA1"},
        {702, 1, "ZZ1"},
        {703, 1, "AAA1"},
        {0, 5, "5"},
        {0, 1, "1"},
        {256, 10, "IV10"},
        {16384, 1, "XFD1"},
        {1, 0, "A0"},
        {4294967295u, 4294967295u, "MWLQKWU4294967295"},
        {1, 99, "A99"},
        {1, 100, "A100"},
        {3, 3000, "C3000"},
        {2, 10000, "B10000"},
        {26, 1234567, "Z1234567"},
        {27, 1000000000u, "AA1000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellAddress(c.column, c.row), c.address);
}

TEST(ParseUsedRangeAddress, FieldsAreWrittenAsTheParseReachesThem)
{
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case
    {
        const char* text;
        bool ok;
        std::uint32_t values[4];
    };
    // The values stand in the order first column, first row, last column, last row. A refused text
    // keeps what was read before the fault: "$A$1:B2" gives 1 and 1, then stops at the missing
    // dollar sign and leaves the last two alone. An empty row field counts as 0 and is accepted.
    const Case cases[] = {
        {"$A$1:$T$120", true, {1, 1, 20, 120}},
        {"$B$3:$AD$4000", true, {2, 3, 30, 4000}},
        {"$IV$65536:$XFD$1048576", true, {256, 65536, 16384, 1048576}},
        {"$A$1", false, {1, 1, kUnset, kUnset}}, // one cell has no second part
        {"A1:B2", false, {kUnset, kUnset, kUnset, kUnset}},
        {"", false, {kUnset, kUnset, kUnset, kUnset}},
        {"$A$1:B2", false, {1, 1, kUnset, kUnset}},
        {"$A$1:$B2", false, {1, 1, kUnset, kUnset}},
        {"$A1:$B$2", false, {kUnset, kUnset, kUnset, kUnset}},
        {"$$1:$B$2", false, {kUnset, kUnset, kUnset, kUnset}},
        {"$a$1:$b$2", false, {kUnset, kUnset, kUnset, kUnset}},
        {"$A$12x:$B$3y", true, {1, 12, 2, 3}}, // rows: the leading digits
        {"$A$:$B$", true, {1, 0, 2, 0}},
        // Fields of 16 characters are read; 17 are refused at that field.
        {"$AAAAAAAAAAAAAAAA$1:$B$2", true, {kMax, 1, 2, 2}},
        {"$AAAAAAAAAAAAAAAAA$1:$B$2", false, {kUnset, kUnset, kUnset, kUnset}},
        {"$A$0000000000000012:$B$2", true, {1, 12, 2, 2}},
        {"$A$00000000000000012:$B$2", false, {1, kUnset, kUnset, kUnset}},
        {"$A$1:$B$0000000000000099", true, {1, 1, 2, 99}},
        {"$A$1:$B$00000000000000099", false, {1, 1, 2, kUnset}},
        {"$A$99999999999:$B$2", true, {1, kMax, 2, 2}}, // saturates
    };
    for (const Case& c : cases) {
        // Set afresh for each row, so that a value left by the row before can't pass for one
        // written now.
        std::uint32_t v[4] = {kUnset, kUnset, kUnset, kUnset};
        EXPECT_EQ(ParseUsedRangeAddress(c.text, v[0], v[1], v[2], v[3]), c.ok)
            << c.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], c.values[i]) << c.text << " value " << i;
    }
}

// What a Range argument names, whichever way its corners are given; the link's "B3:B3" read
// in one pass gives what the general parse gives.
TEST(Ranges, ShapesAndCornersInEitherOrder)
{
    using Shape = RangeRef::Shape;
    struct Case
    {
        const char16_t* text;
        Shape shape;
        // In the order first row, first column, last row, last column, so B3 is {3, 2, 3, 2}.
        CellRect rect;
        const char16_t* address;
    };
    // Each axis is sorted by itself: "A5:C1" names rows 5 and 1 and columns 1 and 3, which gives
    // rows 1 to 5 and columns 1 to 3. Whole rows reach to kMaxColumn and whole columns to kMaxRow.
    // The expected address is always upper case with dollar signs, and a single cell is written
    // once.
    const Case cases[] = {
        {u"b3", Shape::Cells, {3, 2, 3, 2}, u"$B$3"},
        {u"$B$3:$B$3", Shape::Cells, {3, 2, 3, 2}, u"$B$3"},
        {u"$b$3:B$3", Shape::Cells, {3, 2, 3, 2}, u"$B$3"},
        {u"C5:A1", Shape::Cells, {1, 1, 5, 3}, u"$A$1:$C$5"},
        {u"A5:C1", Shape::Cells, {1, 1, 5, 3}, u"$A$1:$C$5"},
        {u"C1:A5", Shape::Cells, {1, 1, 5, 3}, u"$A$1:$C$5"},
        {u"XFD1048576:a01", Shape::Cells, {1, 1, kMaxRow, kMaxColumn}, u"$A$1:$XFD$1048576"},
        {u"2:4", Shape::Rows, {2, 1, 4, kMaxColumn}, u"$2:$4"},
        {u"$4:2", Shape::Rows, {2, 1, 4, kMaxColumn}, u"$2:$4"},
        {u"A:B", Shape::Columns, {1, 1, kMaxRow, 2}, u"$A:$B"},
        {u"b:$A", Shape::Columns, {1, 1, kMaxRow, 2}, u"$A:$B"},
        // The link's own shape, one cell named twice.
        {u"B3:B3", Shape::Cells, {3, 2, 3, 2}, u"$B$3"},
        {u"XFD1048576:XFD1048576", Shape::Cells, {kMaxRow, kMaxColumn, kMaxRow, kMaxColumn},
         u"$XFD$1048576"},
        {u"AB1048576:AB1048576", Shape::Cells, {kMaxRow, 28, kMaxRow, 28}, u"$AB$1048576"},
        {u"a01:a01", Shape::Cells, {1, 1, 1, 1}, u"$A$1"},
        {u"B3:B4", Shape::Cells, {3, 2, 4, 2}, u"$B$3:$B$4"},
    };
    for (const Case& c : cases) {
        const std::optional<RangeRef> range = ParseRange(c.text);
        // ASSERT, since the lines below dereference the range.
        ASSERT_TRUE(range) << ToUtf8(c.text);
        EXPECT_EQ(range->shape, c.shape) << ToUtf8(c.text);
        const CellRect& r = range->rect;
        EXPECT_EQ((std::vector<std::uint32_t>{r.firstRow, r.firstColumn, r.lastRow, r.lastColumn}),
                  (std::vector<std::uint32_t>{c.rect.firstRow, c.rect.firstColumn, c.rect.lastRow,
                                              c.rect.lastColumn}))
            << ToUtf8(c.text);
        EXPECT_EQ(RangeAddress(*range), c.address) << ToUtf8(c.text);
    }
    // XFE is column 16385 and 1048577 is a row, each one past the sheet's end. The others mix a
    // cell, a row or a column in one range, or carry text around it: the whole text has to be the
    // range, without spaces, a sheet name or a list.
    for (const char16_t* bad :
         {u"", u"A0", u"XFE1", u"A1048577", u"A1:B", u"Items!A1", u"A1,B2", u"가1", u"1:A", u" A1",
          u"A1:", u":A1", u"A1:A1:", u"A1:B2:C3", u"A1:A1 ", u"A1:가1", u"AAAA1", u"A12345678",
          u"$$A1", u"A$$1", u"1:1:1", u"A:1", u"0:1", u"1:1048577",
          // One cell named twice, but past the sheet's end or no cell at all.
          u"A0:A0", u"XFE1:XFE1", u"A1048577:A1048577", u"AAAA1:AAAA1", u"A12345678:A12345678",
          u"1A:1A", u"A:1:A:1", u"A1A:A1A"})
        EXPECT_FALSE(ParseRange(bad)) << ToUtf8(bad);
}

// The link's address of a cell is what the range parse reads back as that cell.
TEST(Ranges, TheLinksCellTextReadsBackAsItsCell)
{
    // The pairs sit on both sides of the points where the address grows by a letter or a digit (26
    // and 27, 702 and 703, 9 and 10, 99 and 100), plus the sheet's last cell.
    for (const auto& [column, row] : {std::pair{1u, 1u}, {26u, 9u}, {27u, 10u}, {702u, 99u},
                                      {703u, 100u}, {16384u, 1048576u}, {20u, 3000u}}) {
        const std::string cell = CellAddress(column, row);
        const std::optional<RangeRef> range = ParseRange(FromUtf8(cell + ":" + cell));
        ASSERT_TRUE(range) << cell;
        EXPECT_EQ(range->rect.firstColumn, column) << cell;
        EXPECT_EQ(range->rect.lastRow, row) << cell;
    }
}

TEST(TypedNumbers, OnlyWhatReadsAsANumberWhenTyped)
{
    // Exact comparison is right here, because the parse must give the same double as the compiler
    // gives for the literal. The last number has more digits than a double can hold, so both sides
    // must round alike.
    const std::pair<const char16_t*, double> numbers[] = {
        {u"12", 12},        {u"007", 7},      {u"-1.5", -1.5},
        {u"+3", 3},         {u".5", 0.5},     {u"5.", 5},
        {u"1e3", 1000},     {u"1E-2", 0.01},  {u"-0", 0},
        {u"0012.50", 12.5}, {u"1E+21", 1e21}, {u"123456789012345678", 123456789012345678.0}};
    for (const auto& [text, value] : numbers) {
        auto parsed = ParseTypedNumber(text);
        ASSERT_TRUE(parsed) << ToUtf8(text);
        EXPECT_EQ(*parsed, value) << ToUtf8(text);
    }
    // Separators, blanks, formulas, hexadecimal, full-width digits and the words inf and nan stay
    // text, and so does 1e400, which is too large for a double.
    for (const char16_t* text :
         {u"", u" 12", u"12 ", u"1,000", u"=1+1", u"abc", u"1e", u"e5", u"--1", u"+-1", u"0x10",
          u"１２", u"1e400", u"inf", u"nan", u"1.2.3", u".", u"-", u"12a"})
        EXPECT_FALSE(ParseTypedNumber(text)) << ToUtf8(text);
}

TEST(IsoDates, DatesAndTimesAsAutomationDates)
{
    // The whole part counts days from 1899-12-30 and the fraction is the time of day: noon adds
    // 0.5 and 06:00 adds 0.25. From 5 January to 29 February 2024 is 55 days, 45296 to 45351.
    EXPECT_EQ(*ParseIsoDateTime("1899-12-30"), 0);
    EXPECT_EQ(*ParseIsoDateTime("2024-01-05T12:00:00Z"), 45296.5);
    EXPECT_EQ(*ParseIsoDateTime("2024-02-29T06:00"), 45351.25);
    // These fail for a day the month lacks, missing zero padding, hour 25, a date before day 0, a
    // five-digit year, or a space where the T belongs.
    for (const char* bad : {"2024-02-30", "2023-02-29", "2024-1-5", "2024-01-05T25:00", "x",
                            "1899-12-29", "10000-01-01", "2024-01-05 12:00"})
        EXPECT_FALSE(ParseIsoDateTime(bad)) << bad;
}

} // namespace
} // namespace velmora::cells
