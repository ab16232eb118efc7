// Tab-separated text as spreadsheets write and read it on the clipboard.
#include "common/tsv.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Tsv, ReadsWhatSpreadsheetsCopy)
{
    const struct
    {
        std::u16string_view text;
        TsvRows rows;
    } cases[] = {
        {u"", {}},
        {u"a\tb\n", {{u"a", u"b"}}},
        {u"a\tb", {{u"a", u"b"}}}, // the last line without its break
        {u"a\t\tc\r\n\tx\r\n", {{u"a", u"", u"c"}, {u"", u"x"}}},
        {u"a\rb\r", {{u"a"}, {u"b"}}},
        {u"a\t\n", {{u"a", u""}}},
        // Quoted: a tab, a line break and a doubled quote inside one cell.
        {u"\"x\ty\"\t\"two\nlines\"\t\"say \"\"hi\"\"\"\n",
         {{u"x\ty", u"two\nlines", u"say \"hi\""}}},
        // A quote inside an unquoted cell is the cell's own.
        {u"5\" gun\tb\n", {{u"5\" gun", u"b"}}},
        // A quote never closed takes the rest, as the spreadsheets read it.
        {u"\"open\tall\nof it", {{u"open\tall\nof it"}}},
        {u"\n\n", {{u""}, {u""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadTsv(c.text), c.rows) << std::string(c.text.begin(), c.text.end());
}

TEST(Tsv, WritesWhatItReadsBack)
{
    const TsvRows rows = {{u"No", u"NameK", u"Note"},
                          {u"1001", u"낡은 단검", u""},
                          {u"1002", u"tab\there", u"two\r\nlines"},
                          {u"1003", u"\"quoted\"", u"a \"b\""}};
    const std::u16string text = WriteTsv(rows);
    EXPECT_EQ(text.substr(0, 14), u"No\tNameK\tNote\n");
    EXPECT_NE(text.find(u"\"tab\there\""), std::u16string::npos);
    EXPECT_NE(text.find(u"\"\"\"quoted\"\"\""), std::u16string::npos);
    EXPECT_EQ(ReadTsv(text), rows);
}

} // namespace
} // namespace velmora
