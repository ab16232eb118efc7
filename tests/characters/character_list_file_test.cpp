/*
 * Checks how a character table turns into fixed-size binary records and back, and what the user is
 * told when reading or writing fails. Most tests build a table with MakeTable, encode it in
 * memory, and read the bytes back through a temporary file, so both directions are exercised
 * together. One test pins the record bytes themselves, because a round trip alone would not notice
 * a layout error made the same way on both sides. The save tests compare whole files and the exact
 * list of messages.
 */
#include "characters/character_list_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::Bytes;

using Row = std::vector<std::u16string>;

// Failed loads and failed saves show this same message. Comparing the full list also proves that
// nothing else was shown, such as a completion message after a failed write.
const std::vector<Message> kDataError = {{std::u16string(messages::kDataErrorCaption),
                                          std::u16string(messages::kNoCharacterList),
                                          MessageIcon::None}};
const std::vector<Message> kSaved = {{u"Complete", u"Save Complete", MessageIcon::None}};

// The columns must exist before cells are set. A row may list fewer cells than there are columns;
// the rest stay empty and are written as 0 in number fields and as zero bytes in names.
CharacterTable MakeTable(const std::vector<Row>& rows)
{
    CharacterTable table;
    CreateCharacterColumns(table);
    for (const auto& cells : rows) {
        int r = table.InsertRow(table.RowCount());
        for (int c = 0; c < int(cells.size()); ++c)
            table.SetCell(r, c, cells[std::size_t(c)]);
    }
    return table;
}

std::vector<Row> RowsOf(const CharacterTable& table)
{
    std::vector<Row> rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.RowCells(r));
    return rows;
}

std::string Encode(const CharacterTable& table)
{
    std::string bytes;
    WriteCharacterListFile(table, bytes);
    return bytes;
}

// Load of the given bytes, with the messages it showed.
std::pair<CharacterTable, std::vector<Message>> LoadBytes(const std::string& bytes)
{
    // The loader takes a path, so the bytes go through a real file. The folder only has to last
    // for this call, since the table holds the loaded rows by the time it returns.
    test::TempDir dir;
    test::WriteFile(dir / "CharList.vkls", bytes);
    CharacterTable table;
    RecordingMessageSink messages;
    EXPECT_TRUE(LoadCharacterList(table, dir / "CharList.vkls", messages));
    return {table, messages.messages};
}

TEST(CharacterListFile, LoadsTheFixtureInFileOrder)
{
    CharacterTable table;
    RecordingMessageSink messages;
    ASSERT_TRUE(LoadCharacterList(table, test::DataPath("fixtures/CharList.vkls"), messages));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(table.Columns(), (Row{u"Idx", u"NameK", u"NameE", u"Weapon", u"Head", u"Body",
                                    u"Pants", u"Hand", u"Foot", u"Ring", u"Etc"}));
    // Etc 9999 matches no item and is loaded all the same: the loader does not compare slot
    // numbers with the items.
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{
                                 {u"0", u"전사", u"Warrior", u"1002", u"2003", u"3004", u"4004",
                                  u"5003", u"6003", u"7001", u"8001"},
                                 {u"1", u"궁수", u"Archer", u"1005", u"2001", u"3002", u"4002",
                                  u"5002", u"6001", u"7004", u"0"},
                                 {u"2", u"마법사", u"Mage", u"1008", u"2004", u"3001", u"4001",
                                  u"5001", u"6002", u"7002", u"8002"},
                                 {u"3", u"도적", u"Rogue", u"1001", u"2002", u"3005", u"4002",
                                  u"5002", u"6001", u"7003", u"9999"},
                             }));
    // Slot k is column 3 + k and wears category k + 1.
    EXPECT_EQ(table.Columns()[std::size_t(SlotColumn(EquipmentSlot::Ring))],
              SlotName(EquipmentSlot::Ring));
    EXPECT_EQ(SlotCategory(EquipmentSlot::Head), ItemCategory::Helmet);
    EXPECT_EQ(SlotCategory(EquipmentSlot::Etc), ItemCategory::Etc);
}

// A record is 292 bytes: a 4-byte Idx, two names of 128 bytes each, and eight 4-byte slot numbers
// starting at 260. Slot k therefore lies at 260 + 4 * k, which puts Pants (3) at 272 and Etc (7)
// at 288.
TEST(CharacterListFile, ARowGivesTheRecordBytes)
{
    CharacterTable table =
        MakeTable({{u"7", u"전사", u"Bo", u"-1", u"2003", u"", u"x", u"0", u"0", u"0", u"258"}});
    std::string bytes = Encode(table);
    ASSERT_EQ(bytes.size(), kCharacterRecordBytes);
    EXPECT_EQ(bytes.substr(0, 4), Bytes({7, 0, 0, 0}));
    // Names are UTF-16 with the low byte first: 전 is U+C804 and gives 04 C8. The unused rest of
    // the field is filled with zeros.
    EXPECT_EQ(bytes.substr(4, 128), Bytes({0x04, 0xC8, 0xAC, 0xC0}) + std::string(124, '\0'));
    EXPECT_EQ(bytes.substr(132, 128), Bytes({'B', 0, 'o', 0}) + std::string(124, '\0'));
    // Weapon, Head and Body: -1 in two's complement, 2003 as 0x07D3 with the low byte first, and
    // the empty cell as 0.
    EXPECT_EQ(bytes.substr(260, 12), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xD3, 0x07, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes.substr(272, 4), std::string(4, '\0')); // "x"
    EXPECT_EQ(bytes.substr(288, 4), Bytes({0x02, 0x01, 0, 0}));
}

// A cell is read as a number from its start: leading spaces are skipped, reading stops at the
// first character that does not fit, and text without digits gives 0. Values outside the 32-bit
// range end at the nearer bound. What was typed is thus not always what comes back after saving
// and loading.
TEST(CharacterListFile, NumbersComeBackInDecimalForm)
{
    struct Case
    {
        std::u16string cell;
        std::u16string loaded;
    };
    const Case cases[] = {
        {u"007", u"7"},
        {u"12abc", u"12"},
        {u"", u"0"},
        {u"abc", u"0"},
        {u"-5", u"-5"},
        {u" 42", u"42"},
        {u"99999999999", u"2147483647"},
        {u"-99999999999", u"-2147483648"},
    };
    for (const auto& c : cases) {
        // The same text goes into Idx and all eight slots, so one comparison shows that they
        // follow the same rule. Only the two name columns are then replaced.
        Row row(kCharacterColumnCount, c.cell);
        row[1] = u"K";
        row[2] = u"E";
        Row expected(kCharacterColumnCount, c.loaded);
        expected[1] = u"K";
        expected[2] = u"E";
        auto [table, messages] = LoadBytes(Encode(MakeTable({row})));
        EXPECT_EQ(RowsOf(table), (std::vector<Row>{expected})) << ToUtf8(c.cell);
    }
}

// A field of 128 bytes holds 64 UTF-16 units, and a name may use all of them, leaving no zero at
// the end. 63 and 64 units come back whole; 65 and 70 are cut to 64 without a message.
TEST(CharacterListFile, NamesKeepAtMost64Units)
{
    const std::u16string name64(64, u'가');
    for (std::size_t length : {63u, 64u, 65u, 70u}) {
        std::u16string name(length, u'가');
        auto [table, messages] = LoadBytes(Encode(MakeTable({{u"0", name, name}})));
        ASSERT_EQ(table.RowCount(), 1);
        EXPECT_EQ(table.Cell(0, 1), length < 64 ? name : name64) << length;
        EXPECT_EQ(table.Cell(0, 2), length < 64 ? name : name64) << length;
    }
    // A full NameK field runs straight into NameE, which is not read as part of the name.
    CharacterRecord record;
    // With all 64 units in use no zero separates the two names, so the reader has to stop at the
    // field's length. Looking for a zero would make nameK end in "Archer".
    record.nameK = name64;
    record.nameE = u"Archer";
    std::string bytes;
    AppendCharacterRecord(bytes, record);
    auto [table, messages] = LoadBytes(bytes);
    EXPECT_EQ(table.Cell(0, 1), name64);
    EXPECT_EQ(table.Cell(0, 2), u"Archer");
}

TEST(CharacterListFile, WholeRecordsLoadAndAPartialOneIsDroppedSilently)
{
    std::string two;
    for (int i = 0; i < 2; ++i) {
        CharacterRecord record;
        // Gives 5 and 4 for rows 0 and 1, so a loader that numbered the rows itself would fail the
        // checks below.
        record.idx = 5 - i; // stored indexes are shown as they are
        record.nameK = u"n";
        AppendCharacterRecord(two, record);
    }
    struct Case
    {
        std::string bytes;
        int rows;
    };
    // 291 bytes are one short of a record. Such a rest is ignored whether it stands alone or
    // follows whole records, and the load still succeeds; an empty file is a valid list without
    // characters.
    const Case cases[] = {
        {"", 0},
        {std::string(291, 'x'), 0},
        {two, 2},
        {two + std::string(1, 'x'), 2},
        {two + std::string(291, 'x'), 2},
    };
    for (const auto& c : cases) {
        auto [table, messages] = LoadBytes(c.bytes);
        EXPECT_EQ(table.ColumnCount(), kCharacterColumnCount);
        EXPECT_EQ(table.RowCount(), c.rows) << c.bytes.size();
        EXPECT_TRUE(messages.empty()) << c.bytes.size();
        if (c.rows == 2) {
            EXPECT_EQ(table.Cell(0, 0), u"5");
            EXPECT_EQ(table.Cell(1, 0), u"4");
        }
    }
}

TEST(CharacterListFile, AFileThatCannotBeReadShowsTheDataErrorAndLoadsNothing)
{
    test::TempDir dir;
    // The second path is an existing folder, which cannot be read as a file either. The columns
    // are set up even when the load fails, so the table can still take new rows.
    for (const auto& path : {dir / "missing.vkls", dir.path()}) {
        CharacterTable table;
        RecordingMessageSink messages;
        EXPECT_FALSE(LoadCharacterList(table, path, messages));
        EXPECT_EQ(messages.messages, kDataError);
        EXPECT_EQ(table.RowCount(), 0);
        EXPECT_EQ(table.ColumnCount(), kCharacterColumnCount);
    }
}

TEST(SaveCharacterList, WritesEveryRowAndConfirms)
{
    test::TempDir dir;
    const auto file = dir / "CharList.vkls";
    CharacterTable table;
    RecordingMessageSink messages;
    ASSERT_TRUE(LoadCharacterList(table, test::DataPath("fixtures/CharList.vkls"), messages));
    ASSERT_TRUE(SaveCharacterList(table, file, messages));
    EXPECT_EQ(messages.messages, kSaved);
    EXPECT_EQ(test::ReadFile(file), test::ReadFile(test::DataPath("fixtures/CharList.vkls")));

    messages.messages.clear();
    // Saving an empty list is a success and replaces the 1168 bytes from the first save with an
    // empty file, which loads again as no rows.
    ASSERT_TRUE(SaveCharacterList(MakeTable({}), file, messages));
    EXPECT_EQ(messages.messages, kSaved);
    EXPECT_EQ(test::ReadFile(file), "");
}

TEST(SaveCharacterList, AFailedWriteKeepsTheOldFileAndNeverSaysComplete)
{
    CharacterTable table = MakeTable({{u"0", u"전사"}, {u"1"}, {u"2"}, {u"3"}});
    {
        test::TempDir dir;
        const auto file = dir / "CharList.vkls";
        test::WriteFile(file, "old list");
        RecordingMessageSink messages;
        // Converts to bool for success and carries the reason as text. It is declared outside the
        // inner block because it is checked after the limit has ended.
        SaveResult saved;
        {
            // The limit falls within the second record, so the write starts and then fails
            // partway. The block ends before the checks, which keeps the limit from applying to
            // anything they write or read.
            test::FileSizeLimit limit(500); // four records are 1168 bytes
            saved = SaveCharacterList(table, file, messages);
        }
        EXPECT_FALSE(saved);
        EXPECT_NE(saved.reason.find("File too large"), std::string::npos) << saved.reason;
        EXPECT_EQ(messages.messages, kDataError);
        // The old content survives the broken write, so the target cannot have been emptied or
        // partly overwritten on the way.
        EXPECT_EQ(test::ReadFile(file), "old list");
    }
    {
        test::TempDir dir;
        RecordingMessageSink messages;
        EXPECT_FALSE(SaveCharacterList(table, dir / "no-folder" / "CharList.vkls", messages));
        EXPECT_EQ(messages.messages, kDataError);
    }
}

} // namespace
} // namespace velmora
