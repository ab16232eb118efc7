/*
 * Pins down the conversions between UTF-16 text, UTF-8, 32-bit integers and fixed-width field
 * bytes against literal expected values. Case tables drive the number parsing and the case-blind
 * comparison, and a failing row prints its input as UTF-8. The field tests append to a byte string
 * and read back from it, so writer and reader are checked against each other as well as against
 * the bytes.
 */
#include "common/fields.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmora {
namespace {

TEST(TextToInt, FollowsTheWideToIntRule)
{
    struct Case
    {
        std::u16string text;
        std::int32_t expected;
    };
    // Blanks and one sign may lead, then digits count up to the first other character: 1.5 gives
    // 1, but "- 5" gives 0. Values out of range clamp to the nearer limit. A no-break space is not
    // a blank here, nor a fullwidth digit a digit.
    const Case cases[] = {
        {u"12", 12},
        {u" -7", -7},
        {u"1.5", 1},
        {u"3abc", 3},
        {u"", 0},
        {u"abc", 0},
        {u"+42", 42},
        {u"\t\n\v\f\r 9", 9},
        {u"007", 7},
        {u"- 5", 0},
        {u"--5", 0},
        {u"2147483647", INT32_MAX},
        {u"2147483648", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"-99999999999999999999", INT32_MIN},
        {u"\u00A012", 0},
        {u"\uFF11", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToInt(c.text), c.expected) << ToUtf8(c.text);
}

TEST(TextToInt, SaysWhenItsNumberDoesNotFitIn32Bits)
{
    // Text without a number fits, since it reads as 0. The value decides, not the digit count:
    // leading zeros do no harm.
    const std::pair<std::u16string, bool> cases[] = {
        {u"2147483647", true},
        {u"2147483648", false},
        {u"-2147483648", true},
        {u"-2147483649", false},
        {u" 99999999999abc", false},
        {u"abc", true},
        {u"", true},
        {u"0000000000002147483647", true},
        {u"-99999999999999999999999999", false},
    };
    for (const auto& [text, fits] : cases)
        EXPECT_EQ(LeadingNumberFitsInt32(text), fits) << ToUtf8(text);
}

TEST(IntToText, IsDecimalWithSign)
{
    EXPECT_EQ(IntToText(0), u"0");
    EXPECT_EQ(IntToText(-12), u"-12");
    EXPECT_EQ(IntToText(INT32_MIN), u"-2147483648");
}

TEST(Utf8, RoundTripsAndReplacesLoneSurrogates)
{
    const std::u16string korean = u"낡은 단검 \U0001F5E1";
    EXPECT_EQ(FromUtf8(ToUtf8(korean)), korean);
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(FromUtf8("a\xFF"
                       "b"),
              u"a\uFFFDb");
    // Each of the two bytes becomes its own U+FFFD, not one for the whole sequence.
    EXPECT_EQ(FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD"); // truncated sequence
}

TEST(EscapeForTsv, EscapesControlsAndLoneSurrogates)
{
    std::u16string text = u"a\tb\nc\rd\\e";
    text += char16_t(0xDBFF);
    EXPECT_EQ(EscapeForTsv(text), "a\\tb\\nc\\rd\\\\e\\udbff");
    // A proper surrogate pair passes through as its four UTF-8 bytes; only the lone half above is
    // spelled out.
    EXPECT_EQ(EscapeForTsv(u"\U0001F5E1"), "\xF0\x9F\x97\xA1");
}

TEST(EqualsIgnoringCase, MatchesLettersOfEveryScriptButNothingElse)
{
    const struct
    {
        std::u16string a, b;
        bool equal;
    } cases[] = {
        {u"Items", u"ITEMS", true},
        {u"Äpfel", u"äPFEL", true},
        {u"ΣΊΔΗΡΟΣ", u"σίδηροσ", true},
        {u"아이템", u"아이템", true},
        {u"Items", u"Item", false},
        {u"Items1", u"Items2", false},
        {u"a\xD800", u"A\xD800", true},
        {u"\xD800", u"\xDC00", false},
        {u"", u"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << ToUtf8(c.a) << " / " << ToUtf8(c.b);
        // File names are UTF-8, where a lone surrogate has no spelling of its own.
        if (FromUtf8(ToUtf8(c.a)) == c.a && FromUtf8(ToUtf8(c.b)) == c.b) {
            EXPECT_EQ(EqualsIgnoringCase(ToUtf8(c.a), ToUtf8(c.b)), c.equal) << ToUtf8(c.a);
        }
    }
}

TEST(Fields, Int32IsLittleEndianTwosComplement)
{
    std::string out;
    AppendInt32(out, 101);
    AppendInt32(out, -1);
    // 101 is 0x65, lowest byte first. The explicit length 8 keeps the zero bytes, which would
    // otherwise end the string after the first one.
    EXPECT_EQ(out, std::string("\x65\0\0\0\xFF\xFF\xFF\xFF", 8));
    EXPECT_EQ(ReadInt32(reinterpret_cast<const unsigned char*>(out.data())), 101);
    EXPECT_EQ(ReadInt32(reinterpret_cast<const unsigned char*>(out.data() + 4)), -1);
}

TEST(Fields, TextFieldIsPaddedOrCutAt64Units)
{
    std::string out;
    AppendTextField(out, u"Sword");
    ASSERT_EQ(out.size(), kTextFieldBytes);
    EXPECT_EQ(out.substr(0, 10), std::string("S\0w\0o\0r\0d\0", 10));
    // A field is 64 units of 2 bytes, 128 in all; "Sword" takes 10, leaving 118 zero bytes.
    EXPECT_EQ(out.substr(10), std::string(118, '\0'));

    const std::u16string seventy(70, u'가');
    out.clear();
    AppendTextField(out, seventy);
    ASSERT_EQ(out.size(), kTextFieldBytes);
    auto bytes = reinterpret_cast<const unsigned char*>(out.data());
    EXPECT_EQ(ReadTextField(bytes), seventy.substr(0, 64)); // no terminator, stops at 64
    out.clear();
    AppendTextField(out, u"ab");
    EXPECT_EQ(ReadTextField(reinterpret_cast<const unsigned char*>(out.data())), u"ab");
}

} // namespace
} // namespace velmora
