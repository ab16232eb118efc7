/*
 * Pins down the binary layout of the item list by building small tables in memory, encoding them
 * and comparing bytes at fixed offsets. A full record is 576 bytes: a 4-byte integer, four text
 * fields of 128 bytes from offset 4, then fifteen integers from offset 516. Most tests go through
 * MakeTable and Encode, some then read single integers with IntAt or turn the bytes back into
 * cells with DecodeItemList. The last two tests save to disk and check the file together with the
 * messages shown.
 */
#include "common/fields.h"
#include "items/item_list_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmora {
namespace {

using test::Bytes;

// A table with the given captions count and rows of cells (missing cells stay empty).
ItemTable MakeTable(int columns, const std::vector<std::vector<std::u16string>>& rows)
{
    ItemTable table;
    // The bound check keeps ItemColumnName within the known columns; a table of 26 gets "X" as the
    // caption of its last six.
    for (int c = 0; c < columns; ++c)
        table.InsertColumn(c, c < kItemColumnCount ? std::u16string(ItemColumnName(c)) : u"X");
    for (const auto& cells : rows) {
        int r = table.InsertRow(table.RowCount());
        for (int c = 0; c < int(cells.size()); ++c)
            table.SetCell(r, c, cells[std::size_t(c)]);
    }
    return table;
}

std::string Encode(const ItemTable& table)
{
    std::string bytes;
    WriteItemListFile(table, bytes);
    return bytes;
}

std::int32_t IntAt(const std::string& bytes, std::size_t offset)
{
    // ReadInt32 receives no length, so four bytes must exist at the offset; callers assert the
    // size of the encoding first.
    return ReadInt32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

TEST(ItemListFile, WorkedExamplesGiveTheirBytes)
{
    ItemTable table = MakeTable(20, {{u"101", u"검", u"Sword", u"WEAPON", u"", u"-1"}});
    std::string bytes = Encode(table);
    ASSERT_EQ(bytes.size(), kItemRecordBytes);
    EXPECT_EQ(bytes.substr(0, 4), Bytes({0x65, 0, 0, 0}));
    EXPECT_EQ(bytes.substr(4, 4), Bytes({0x80, 0xAC, 0, 0})); // U+AC80 then the terminator
    EXPECT_EQ(bytes.substr(132, 128),
              Bytes({0x53, 0, 0x77, 0, 0x6F, 0, 0x72, 0, 0x64, 0}) + std::string(118, '\0'));
    // Part is written as its text, not as a category number; an empty Type is all zeros.
    EXPECT_EQ(bytes.substr(260, 14), Bytes({'W', 0, 'E', 0, 'A', 0, 'P', 0, 'O', 0, 'N', 0, 0, 0}));
    EXPECT_EQ(bytes.substr(388, 128), std::string(128, '\0'));
    EXPECT_EQ(bytes.substr(516, 4), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    // The remaining 56 bytes are the fourteen integer columns the row gave no cell for: an empty
    // cell is written as 0.
    EXPECT_EQ(bytes.substr(520), std::string(56, '\0'));
}

TEST(ItemListFile, IntegerFieldsTakeTheLeadingNumberOfTheFirst127Units)
{
    struct Case
    {
        std::u16string text;
        std::int32_t expected;
    };
    // Reading stops at the first character that cannot continue the number, text without a leading
    // number gives 0, and values out of range are clamped. With 126 spaces the digit is unit 127
    // and still counts; with 127 it is unit 128 and is cut off, leaving only blanks.
    const Case cases[] = {
        {u"12", 12},
        {u" -7", -7},
        {u"1.5", 1},
        {u"3abc", 3},
        {u"", 0},
        {u"장검", 0},
        {u"AIR", 0},
        {u"NONE", 0},
        {u"99999999999", INT32_MAX},
        {u"-99999999999", INT32_MIN},
        {std::u16string(126, u' ') + u"5", 5},
        {std::u16string(127, u' ') + u"5", 0},
    };
    for (const auto& c : cases) {
        // The text in every integer column: No, ImgIdx .. Magic.
        std::vector<std::u16string> cells(20, c.text);
        std::string bytes = Encode(MakeTable(20, {cells}));
        ASSERT_EQ(bytes.size(), kItemRecordBytes);
        EXPECT_EQ(IntAt(bytes, 0), c.expected) << ToUtf8(c.text);
        for (std::size_t offset = 516; offset < kItemRecordBytes; offset += 4)
            EXPECT_EQ(IntAt(bytes, offset), c.expected) << ToUtf8(c.text) << " at " << offset;
    }
}

TEST(ItemListFile, RecordSizeFollowsTheColumnCount)
{
    struct Case
    {
        int columns;
        int rows;
        std::size_t fileBytes;
    };
    // Five columns give 4 + 4 * 128 = 516 bytes a row, one column gives 4, and 26 columns give the
    // same 576 as 20. No columns means no bytes, however many rows there are.
    const Case cases[] = {
        {20, 0, 0}, {20, 3, 1728}, {26, 1, 576}, {5, 2, 2 * 516}, {1, 3, 12}, {0, 2, 0},
    };
    for (const auto& c : cases) {
        // The rows hold 26 cells whatever the table's width, so the size has to follow from the
        // columns and not from the cells supplied.
        std::vector<std::vector<std::u16string>> rows(std::size_t(c.rows),
                                                      std::vector<std::u16string>(26, u"7"));
        EXPECT_EQ(Encode(MakeTable(c.columns, rows)).size(), c.fileBytes)
            << c.columns << " columns, " << c.rows << " rows";
    }
}

TEST(ItemListFile, RecordsFollowTheRowsAndLeaveOutColumnsPastTwenty)
{
    std::vector<std::vector<std::u16string>> rows;
    for (int r = 0; r < 3; ++r) {
        // The extra cells hold a number too: if one were written, the next record would no longer
        // start at a multiple of 576.
        std::vector<std::u16string> cells(26, u"555");
        cells[0] = IntToText(1001 + r);
        rows.push_back(cells);
    }
    std::string wide = Encode(MakeTable(26, rows));
    ASSERT_EQ(wide.size(), 1728u);
    EXPECT_EQ(IntAt(wide, 0), 1001);
    EXPECT_EQ(IntAt(wide, 576), 1002);
    EXPECT_EQ(IntAt(wide, 1152), 1003);
    for (auto& cells : rows)
        cells.resize(20);
    EXPECT_EQ(wide, Encode(MakeTable(20, rows)));

    // Five columns: No and the four text fields only.
    std::string narrow = Encode(MakeTable(5, {{u"9", u"a", u"b", u"c", u"d"}}));
    ASSERT_EQ(narrow.size(), 516u);
    EXPECT_EQ(IntAt(narrow, 0), 9);
    EXPECT_EQ(narrow.substr(388, 4), Bytes({'d', 0, 0, 0}));
}

TEST(ItemListFile, NamesFillTheirFieldAndAreCutAfter64Units)
{
    const std::u16string name64(64, u'가');
    // At 64 units the name takes all 128 bytes and no terminator fits, so the decoder has to stop
    // at the field's end. At 70 the last six units are dropped, and the E at offset 132 shows that
    // nothing spilled over.
    for (std::size_t length : {64u, 70u}) {
        std::u16string name(length, u'가');
        std::string bytes = Encode(MakeTable(20, {{u"1", name, u"E"}}));
        std::string expected;
        for (int i = 0; i < 64; ++i)
            expected += Bytes({0x00, 0xAC});
        EXPECT_EQ(bytes.substr(4, 128), expected) << length;
        EXPECT_EQ(bytes.substr(132, 4), Bytes({'E', 0, 0, 0})) << length;
        EXPECT_EQ(DecodeItemList(bytes, 20).records.at(0).at(1), name64);
    }
}

TEST(ItemListFile, DecodingGivesTheCellsBackAsTheFileHoldsThem)
{
    ItemTable table = MakeTable(5, {{u"007", u"n", u"e", u"WEAPON", u"무기"}, {u"x"}});
    // Two records of 516 bytes and three more, too few for a third record, so they are reported as
    // trailing. Numbers come back as values, not as typed: "007" as 7 and "x" as 0.
    std::string bytes = Encode(table) + "abc";
    auto contents = DecodeItemList(bytes, 5);
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0],
              (std::vector<std::u16string>{u"7", u"n", u"e", u"WEAPON", u"무기"}));
    EXPECT_EQ(contents.records[1], (std::vector<std::u16string>{u"0", u"", u"", u"", u""}));
    EXPECT_EQ(contents.trailingBytes, 3u);
}

TEST(SaveItemListFile, WritesTheRecordsAndConfirms)
{
    test::TempDir dir;
    ItemTable table = MakeTable(20, {{u"101", u"검"}, {u"102"}});
    RecordingMessageSink messages;
    ASSERT_TRUE(SaveItemListFile(table, dir / "ItemList.vkit", messages));
    EXPECT_EQ(test::ReadFile(dir / "ItemList.vkit"), Encode(table));
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{{u"Complete", u"Save Complete", MessageIcon::None}}));
}

TEST(SaveItemListFile, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    const std::vector<Message> failure = {{std::u16string(messages::kDataErrorCaption),
                                           std::u16string(messages::kNoCharacterList),
                                           MessageIcon::None}};
    std::vector<std::u16string> row(20, u"1");
    ItemTable table = MakeTable(20, {row, row, row});
    {
        // As on a full disk: the new file would be 1728 bytes.
        test::TempDir dir;
        test::WriteFile(dir / "ItemList.vkit", "old contents");
        RecordingMessageSink messages;
        // Declared outside the inner block so that the limit ends before the result and the old
        // file are checked.
        SaveResult saved;
        {
            test::FileSizeLimit limit(1000);
            saved = SaveItemListFile(table, dir / "ItemList.vkit", messages);
        }
        EXPECT_FALSE(saved);
        // The system's reason, for the caller to show beside the shared message.
        EXPECT_NE(saved.reason.find("File too large"), std::string::npos) << saved.reason;
        EXPECT_EQ(test::ReadFile(dir / "ItemList.vkit"), "old contents");
        EXPECT_EQ(messages.messages, failure);
    }
    {
        test::TempDir dir;
        RecordingMessageSink messages;
        // The folder "missing" is not created, so here the file cannot even be opened; the message
        // is the same as for a write cut short.
        EXPECT_FALSE(SaveItemListFile(table, dir / "missing" / "ItemList.vkit", messages));
        EXPECT_EQ(messages.messages, failure);
    }
}

} // namespace
} // namespace velmora
