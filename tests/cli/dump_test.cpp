/*
 * Runs the dump command on binary list files and compares the tab-separated text it prints. The
 * files are fixtures, lists built in memory through WriteItemListFile, or raw bytes cut or padded
 * to leave a partial record. Two rules run through the tests: records go to standard output while
 * remarks about leftover bytes go to standard error, and a refusal prints no table at all. The
 * last tests cover inputs that a plain read could not finish, such as pipes, devices and a file
 * larger than the allowed memory.
 */
#include "items/item_list_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace velmora {
namespace {

using test::RunCli;
using test::TempDir;

// What CharList.vkls of the fixtures prints. A record is 292 bytes: two texts of 128 bytes and
// nine integers of 4, Idx among them.
const char kCharListDump[] = "Idx\tNameK\tNameE\tWeapon\tHead\tBody\tPants\tHand\tFoot\tRing\tEtc\n"
                             "0\t전사\tWarrior\t1002\t2003\t3004\t4004\t5003\t6003\t7001\t8001\n"
                             "1\t궁수\tArcher\t1005\t2001\t3002\t4002\t5002\t6001\t7004\t0\n"
                             "2\t마법사\tMage\t1008\t2004\t3001\t4001\t5001\t6002\t7002\t8002\n"
                             "3\t도적\tRogue\t1001\t2002\t3005\t4002\t5002\t6001\t7003\t9999\n";

// What AnimationList.vkal of the fixtures prints. A record is 144 bytes: one text of 128 bytes and
// four integers.
const char kAnimationListDump[] = "Index\tFileName\tFrameNums\tWidth\tHeight\n"
                                  "0\tsword_4f.png\t4\t128\t40\n"
                                  "1\thelm_2f.bmp\t2\t64\t40\n"
                                  "2\tarmor_3f.tga\t3\t96\t40\n"
                                  "3\tring_1f.png\t1\t32\t32\n"
                                  "4\tboots_4f.bmp\t4\t128\t40\n"
                                  "5\tstaff_6f.tga\t6\t192\t40\n";

TEST(Dump, PrintsTheFixtureLists)
{
    TempDir dir;
    struct Case
    {
        std::string file;
        std::string copyAs;
        const char* expected;
    };
    // The kind of list is told from the file's extension, and the last case requires that letter
    // case does not matter there.
    const Case cases[] = {
        {"CharList.vkls", "CharList.vkls", kCharListDump},
        {"AnimationList.vkal", "AnimationList.vkal", kAnimationListDump},
        {"CharList.vkls", "CHARLIST.VKLS", kCharListDump}, // saved on a Windows share
    };
    for (const auto& c : cases) {
        // Overwriting is allowed because CharList.vkls and CHARLIST.VKLS are the same file on a
        // file system that ignores letter case; without it copy_file would throw there.
        std::filesystem::copy_file(test::DataPath("fixtures/" + c.file), dir / c.copyAs,
                                   std::filesystem::copy_options::overwrite_existing);
        auto result = RunCli({"dump", c.copyAs}, dir.path());
        EXPECT_EQ(result.status, 0) << c.copyAs << result.err;
        EXPECT_EQ(result.out, c.expected) << c.copyAs;
        EXPECT_EQ(result.err, "") << c.copyAs;
    }
}

TEST(Dump, PrintsItemListsWithTheGivenFieldCountAndEscapesValues)
{
    TempDir dir;
    ItemTable table;
    // Only the first five columns are made: the number and four texts. A record is then 4 + 4 *
    // 128 = 516 bytes, and the two rows give 1032.
    for (int c = 0; c < 5; ++c)
        table.InsertColumn(c, std::u16string(ItemColumnName(c)));
    table.InsertRow(0, u"-1");
    // Tab, backslash, carriage return and line feed would break the one-line-per-record output, so
    // dump has to print them as escapes.
    table.SetCell(0, 1, u"a\tb\\c");
    table.SetCell(0, 2, u"line\r\nnext");
    // Cut after 64 units, the pair loses its low half.
    table.SetCell(0, 3, std::u16string(63, u'x') + u"\U0001F5E1");
    table.SetCell(0, 4, u"무기");
    // A row with nothing but its number must still print its four empty fields.
    table.InsertRow(1, u"7");
    std::string bytes;
    WriteItemListFile(table, bytes);
    test::WriteFile(dir / "ItemList.vkit", bytes);

    auto result = RunCli({"dump", "ItemList.vkit", "--columns", "5"}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    // U+1F5E1 is the pair D83D DDE1. After 63 letters only D83D fits in the 64 units of the field,
    // and since half a pair has no UTF-8 form it is printed as an escape.
    EXPECT_EQ(result.out, "No\tNameK\tNameE\tPart\tType\n"
                          "-1\ta\\tb\\\\c\tline\\r\\nnext\t" +
                              std::string(63, 'x') + "\\ud83d\t무기\n" + "7\t\t\t\t\n");
    EXPECT_EQ(result.err, "");

    // Full records by default: the same 1032 bytes are one 576-byte record and a partial one.
    result = RunCli({"dump", "ItemList.vkit"}, dir.path());
    EXPECT_EQ(result.status, 0);
    std::string header = "No\tNameK\tNameE\tPart\tType\tImgIdx\tAtk\tDef\tMatk\tMdef\tHP\tAtkSpd"
                         "\tWeight\tMoveSpd\tRange\tAtkType\tMoveType\tCoolTime\tMana\tMagic\n";
    EXPECT_EQ(result.out.substr(0, header.size()), header);
    // The caption and one record. A full record is four texts and sixteen integers, 576 bytes, so
    // 1032 - 576 = 456 bytes are left over, and the message must give that number.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
    EXPECT_NE(result.err.find("456"), std::string::npos) << result.err;
}

TEST(Dump, APartialLastRecordIsReportedNotPrinted)
{
    TempDir dir;
    std::string charList = test::ReadFile(test::DataPath("fixtures/CharList.vkls"));
    std::string animations = test::ReadFile(test::DataPath("fixtures/AnimationList.vkal"));
    // The extra bytes are not zero, so they would show up as text if dump printed the partial
    // record.
    test::WriteFile(dir / "CharList.vkls", charList + std::string(100, '\x7f'));
    // One byte short of a single 144-byte record: not even the first row is whole, and only the
    // caption line may appear.
    test::WriteFile(dir / "AnimationList.vkal", animations.substr(0, 143));

    auto result = RunCli({"dump", "CharList.vkls"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kCharListDump);
    EXPECT_NE(result.err.find("100"), std::string::npos) << result.err;

    result = RunCli({"dump", "AnimationList.vkal"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Index\tFileName\tFrameNums\tWidth\tHeight\n");
    EXPECT_NE(result.err.find("143"), std::string::npos) << result.err;
}

TEST(Dump, RefusesWhatItCannotRead)
{
    TempDir dir;
    // The extension is right but the path is a folder, so the extension alone must not decide that
    // it can be read.
    std::filesystem::create_directory(dir / "folder.vkal");
    test::WriteFile(dir / "notes.txt", "hello");
    test::WriteFile(dir / "CharList.vkls", "");
    struct Case
    {
        std::vector<std::string> args;
        std::string inMessage;
    };
    // ItemList.vkit is not in the folder, so the last --columns cases expect the count, 1 to 20,
    // to be judged without the file. CharList.vkls is refused with the option because its layout
    // is fixed.
    const Case cases[] = {
        {{"dump", "missing.vkls"}, "missing.vkls"},
        {{"dump", "folder.vkal"}, "folder.vkal"},
        {{"dump", "notes.txt"}, ".vkit"},
        {{"dump", "CharList.vkls", "--columns", "5"}, "--columns"},
        {{"dump", "ItemList.vkit", "--columns", "0"}, "--columns"},
        {{"dump", "ItemList.vkit", "--columns", "21"}, "--columns"},
        {{"dump"}, "FILE"},
    };
    for (const auto& c : cases) {
        auto result = RunCli(c.args, dir.path());
        EXPECT_NE(result.status, 0) << c.args.back();
        EXPECT_EQ(result.out, "") << c.args.back();
        EXPECT_NE(result.err.find(c.inMessage), std::string::npos) << result.err;
    }
    // A problem with the file itself is status 1; the loop above only asks for a failure of some
    // kind.
    EXPECT_EQ(RunCli({"dump", "missing.vkls"}, dir.path()).status, 1);
    EXPECT_EQ(RunCli({"dump", "notes.txt"}, dir.path()).status, 1);
    // An empty list is a header and nothing else.
    auto empty = RunCli({"dump", "CharList.vkls"}, dir.path());
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "Idx\tNameK\tNameE\tWeapon\tHead\tBody\tPants\tHand\tFoot\tRing\tEtc\n");
}

// A pipe would keep the reader waiting for a writer, a device would never end.
TEST(Dump, RefusesPipesAndDevicesSayingWhatTheyAre)
{
    TempDir dir;
    // An assertion, because the first case means nothing if the pipe could not be made.
    ASSERT_EQ(::mkfifo((dir / "pipe.vkls").c_str(), 0600), 0);
    // The device is reached through a link, so the check has to look at what the link points to.
    // The name carries a list's extension, which gets it past the check of the kind of list.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.vkal");
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {{"pipe.vkls", "it is a named pipe, not a regular file"},
                 {"zero.vkal", "it is a device, not a regular file"}};
    for (const auto& c : cases) {
        auto result = RunCli({"dump", c.file}, dir.path());
        EXPECT_EQ(result.status, 1) << c.file;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "dump: cannot read " + std::string(c.file) + ": " + c.reason + "\n");
    }
}

// Under a memory limit smaller than the file, dump still prints every record: it reads them as
// it goes. (Sparse, the file costs no disk.)
TEST(Dump, ReadsAListLargerThanTheMemoryItMayUse)
{
    if (!test::kAddressSpaceLimitWorks)
        GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    TempDir dir;
    test::WriteFile(dir / "big.vkls", "");
    const std::uintmax_t records = 700'000; // 204 MB
    // The records take 204,400,000 bytes, and the 5 extra ones make a partial record at the very
    // end. Growing the file this way fills it with zeros.
    std::filesystem::resize_file(dir / "big.vkls", records * 292 + 5);
    // The limit is 150 MiB, 157,286,400 bytes, which is less than the file, so reading it whole
    // into memory would fail.
    auto result = RunCli({"dump", "big.vkls"}, dir.path(), {}, 150ull << 20);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), std::ptrdiff_t(records + 1));
    // A record of zeros prints as 21 characters, counting the line end before it. Its Idx is 0
    // even in the last row, because the number is taken from the record and not counted.
    EXPECT_EQ(result.out.substr(result.out.size() - 21), "\n0\t\t\t0\t0\t0\t0\t0\t0\t0\t0\n");
    EXPECT_NE(result.err.find("5 bytes after the last whole record"), std::string::npos)
        << result.err;
}

} // namespace
} // namespace velmora
