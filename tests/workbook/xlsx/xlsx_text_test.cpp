/*
 * Checks the conversions between stored .xlsx text and host values: numbers, escaped strings, date
 * formats, date serials and relative formulas. The functions under test are called directly with
 * literal inputs, so no workbook file or session is involved and the tests share no state. Most
 * tests run a table of cases and print the failing input. Where a conversion has an inverse, the
 * test runs both directions, because a value has to survive being saved and read again.
 */
#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include "common/text.h"

#include <gtest/gtest.h>

namespace velmora::xlsx {
namespace {

// Parsing has to consume the whole text: white space around the number is dropped, but an inner
// space, a trailing letter or a comma rejects it. An empty result means rejection, which is why
// the accepted cases assert the result before dereferencing it.
TEST(StoredNumbers, XsdDoublesWithSurroundingWhiteSpace)
{
    const std::pair<const char*, double> numbers[] = {
        {"7", 7},
        {"007", 7},
        {"999999999999999", 999999999999999.0},
        {"1234567890123456789", 1234567890123456789.0},
        {"-42", -42},
        {"+3", 3},
        {" 12\n", 12},
        {"1.5E3", 1500},
        {"0.1", 0.1},
        {"-0.25e-2", -0.0025},
    };
    for (const auto& [text, value] : numbers) {
        auto parsed = ParseStoredNumber(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, value) << text;
    }
    // 1e400 is well formed but exceeds the range of a double, so it is refused rather than read as
    // infinity. The Arabic-Indic digits show that only ASCII digits count.
    for (const char* text : {"", " ", "12a", "1 2", "--1", "1e400", "0x10", "١٢", "1,5"})
        EXPECT_FALSE(ParseStoredNumber(text)) << text;
    EXPECT_EQ(FormatStoredNumber(7), "7");
    // Negative zero loses its sign when formatted.
    EXPECT_EQ(FormatStoredNumber(-0.0), "0");
    EXPECT_EQ(FormatStoredNumber(0.1), "0.1");
    // The formatted text must carry enough digits for 1.0 / 3 to parse back to the identical
    // double.
    EXPECT_EQ(*ParseStoredNumber(FormatStoredNumber(1.0 / 3)), 1.0 / 3);
}

// Text that already looks like an escape has its first underscore escaped: _x0041_ is stored as
// _x005F_x0041_, otherwise decoding would turn it into A. Tab and line feed stay as they are,
// while a carriage return and a lone surrogate are escaped.
TEST(StringEscapes, ControlCharactersAndLiteralEscapesRoundTrip)
{
    const std::pair<std::u16string, std::string> cases[] = {
        {u"plain 한글", "plain 한글"},
        {u"a\x01"
         u"b",
         "a_x0001_b"},
        {u"cr\r", "cr_x000D_"},
        {u"tab\tnl\n", "tab\tnl\n"},
        {u"_x0041_", "_x005F_x0041_"},
        {u"_x12", "_x12"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "_xD800_x"},
        {u"\xFFFF", "_xFFFF_"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [text, stored] : cases) {
        EXPECT_EQ(EncodeStringText(text), stored) << stored;
        EXPECT_EQ(DecodeStringText(stored), text) << stored;
    }
    // Decoding accepts lower-case hex digits too, and leaves a sequence alone when a digit is not
    // hexadecimal.
    EXPECT_EQ(DecodeStringText("_x0041__x004a_"), u"AJ");
    EXPECT_EQ(DecodeStringText("_x00G1_"), u"_x00G1_");
}

TEST(StringEscapes, TheQuickDecodingGivesTheGeneralOnesUnitsOrDeclines)
{
    // Taken: ASCII, two- and three-byte sequences. Declined: whatever may hold an escape, four
    // bytes, and damaged text, whose replacement characters the general decoding makes.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"Item number 2", true},
        {"\xC3\xA9t\xC3\xA9 \xEC\x95\x84\xEC\x9D\xB4\xED\x85\x9C", true},
        {"a_b x_", true},
        {"\xEF\xBF\xBD\xEF\xBF\xBF", true},
        {"_x0041_", false},
        {"tail_x", false},
        {"\xF0\x9F\x98\x80", false},
        {"\xC0\x80", false},
        {"\xE0\x80\x80", false},
        {"\xED\xA0\x80", false},
        {"cut \xEC\x95", false},
        {"\x80 lone", false},
        {"\xFF", false},
    };
    for (const auto& [utf8, taken] : cases) {
        // One unit per input byte is enough room, since no UTF-8 sequence decodes to more units
        // than it has bytes. The return value is the number of units written, or npos when the
        // input is declined.
        std::u16string units(utf8.size(), u'?');
        std::size_t length = DecodeUnescapedText(utf8, units.data());
        ASSERT_EQ(length != std::string_view::npos, taken) << utf8;
        if (taken) {
            EXPECT_EQ(units.substr(0, length), DecodeStringText(utf8)) << utf8;
        }
    }
}

TEST(DateFormats, DateTokensOutsideQuotesEscapesAndBrackets)
{
    for (const char* code : {"yyyy-mm-dd", "m/d/yy", "[h]:mm:ss", "h:mm AM/PM", "[$-412]yyyy\"년\"",
                             "dd mmm", "[ss]", "[Red]yyyy"})
        EXPECT_TRUE(IsDateFormatCode(code)) << code;
    // A date letter does not count inside quotes, after a backslash, underscore or asterisk, or in
    // a colour such as [Red].
    for (const char* code : {"0.00", "General", "\"day\" 0", "\\d0", "[Red]#,##0", "0.0_m",
                             "#,##0 \"원\"", "0.00E+00", "@", "*m0"})
        EXPECT_FALSE(IsDateFormatCode(code)) << code;
    for (std::uint32_t id : {14u, 22u, 27u, 36u, 45u, 47u, 50u, 58u})
        EXPECT_TRUE(IsBuiltInDateFormat(id)) << id;
    for (std::uint32_t id : {0u, 1u, 13u, 23u, 26u, 37u, 44u, 48u, 49u, 59u, 164u})
        EXPECT_FALSE(IsBuiltInDateFormat(id)) << id;
}

TEST(DateSystems, SerialsBecomeAutomationDates)
{
    // The 1900 system counts a 29 February 1900: serials before it are one day off.
    EXPECT_EQ(*SerialToAutomationDate(1, false), 2);
    // Automation day 0 is 30 December 1899, so 28 February 1900 is serial 59 but day 60. From 1
    // March, serial 61, the two counts agree.
    EXPECT_EQ(*SerialToAutomationDate(59, false), 60);
    EXPECT_EQ(*SerialToAutomationDate(61, false), 61);
    // A serial below 1 is a time without a date and is not shifted.
    EXPECT_EQ(*SerialToAutomationDate(0.5, false), 0.5);
    EXPECT_EQ(*SerialToAutomationDate(0, true), 1462);
    EXPECT_FALSE(SerialToAutomationDate(-1, false));
    // 31 December 9999 is 2958465, so this serial is the first one past the range.
    EXPECT_FALSE(SerialToAutomationDate(2958466, false));
}

TEST(Formulas, RelativeReferencesFollowTheCell)
{
    struct Case
    {
        // The formula is moved by the given rows and columns; a part fixed with $ stays. With 2
        // rows and 3 columns, A$1 becomes D$1 and $A1 becomes $A3. A reference pushed off the
        // sheet becomes #REF!, as A1 does when moved up one row.
        const char* formula;
        int rows, columns;
        const char* moved;
    } cases[] = {
        {"A1*2", 1, 0, "A2*2"},
        {"$A$1+A$1+$A1+A1", 2, 3, "$A$1+D$1+$A3+D3"},
        {"SUM(A1:B2)", 1, 1, "SUM(B2:C3)"},
        {"Sheet2!A1+'My Sheet'!B2", 1, 0, "Sheet2!A2+'My Sheet'!B3"},
        {"\"A1\"&A1&'it''s'!A1", 1, 0, "\"A1\"&A2&'it''s'!A2"},
        {"LOG10(A1)+_xlfn.CONCAT(B1)", 1, 0, "LOG10(A2)+_xlfn.CONCAT(B2)"},
        {"SUM(A:B)+SUM(1:2)+SUM($C:$C)", 2, 1, "SUM(B:C)+SUM(3:4)+SUM($C:$C)"},
        {"Table1[[#This Row],[A1]]+A1", 1, 0, "Table1[[#This Row],[A1]]+A2"},
        {"1.5E+3+A1+TRUE+MyName1", 1, 0, "1.5E+3+A2+TRUE+MyName1"},
        {"A1+B2", -1, 0, "#REF!+B1"},
        {"IF(A1>0,\"yes\",#N/A)", 0, 1, "IF(B1>0,\"yes\",#N/A)"},
        // Letters enough to overflow a column number: a name.
        {"EEEEEEEEEEEEEEEG21+A1", 1, 0, "EEEEEEEEEEEEEEEG21+A2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShiftFormula(c.formula, c.rows, c.columns), c.moved) << c.formula;
}

} // namespace
} // namespace velmora::xlsx
