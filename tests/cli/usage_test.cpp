// What a mistyped command line gets: the parser's reason and status 2; help is no failure.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using test::RunCli;
using test::TempDir;

TEST(Usage, AWrongCommandLineIsStatusTwoWithTheReason)
{
    TempDir dir;
    struct Case
    {
        std::vector<std::string> args;
        std::string reason;
    };
    // No workbook is put in the folder, yet the status is 2 and not the 1 of a file that does not
    // open: the command line is refused before any file is looked at. The reason is only a part of
    // the message, often just the option's name. A value can be refused for not being a number, as
    // x, or although it is one, as 21 for --columns.
    const Case cases[] = {
        {{}, "A subcommand is required"},
        {{"tabel", "book.xlsx", "--sheet", "1"}, "unknown subcommand tabel"},
        {{"table", "book.xlsx"}, "--sheet is required"},
        {{"table", "book.xlsx", "--sheet", "1", "--tab", "9"}, "--tab"},
        {{"dump", "a.vkit", "--columns", "21"}, "--columns"},
        {{"render-preview", "--image", "x", "--output", "a.png"}, "--image"},
        {{"sheets", "book.xlsx", "--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const auto result = RunCli(c.args, dir.path());
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
}

TEST(Usage, HelpOfEverySubcommandSucceeds)
{
    TempDir dir;
    for (const char* command :
         {"dump", "sheets", "table", "export-items", "export-images", "edit", "render-preview"}) {
        // Help takes precedence over required options: table and render-preview get none of theirs
        // here and still exit with 0. The text goes to standard output, as it was asked for.
        const auto result = RunCli({command, "--help"}, dir.path());
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_NE(result.out.find("Usage: "), std::string::npos) << command;
    }
}

TEST(Usage, VersionIsPrinted)
{
    TempDir dir;
    const auto result = RunCli({"--version"}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the name.
    EXPECT_EQ(result.out.rfind("velmora-cli ", 0), 0u) << result.out;
    // Something must stand between the name and the newline; what it is, the test leaves open.
    EXPECT_GT(result.out.size(), std::string("velmora-cli \n").size());
}

// Out of memory on a huge input (here a script that is one line of 60 MB) is a message and
// status 1, not an abort; nothing was written.
TEST(Usage, RunningOutOfMemoryIsStatusOneWithAMessage)
{
    if (!test::kAddressSpaceLimitWorks)
        GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    TempDir dir;
    test::WriteFile(dir / "script.txt", std::string(60'000'000, 'x'));
    std::filesystem::copy_file(test::DataPath("items/one-sheet.xlsx"), dir / "book.xlsx");
    const std::string book = test::ReadFile(dir / "book.xlsx");
    // The limit is 157,286,400 bytes of address space for the whole process, so the script of
    // 60,000,000 bytes can be held twice at most, and a third copy cannot fit.
    const auto result = RunCli({"edit", "book.xlsx", "--sheet", "1", "--script", "script.txt"},
                               dir.path(), {}, 150ull << 20);
    EXPECT_EQ(result.status, 1) << result.err;
    // Compared whole, so no other message may come before or after it.
    EXPECT_EQ(result.err, "velmora-cli: out of memory; nothing more was done\n");
    EXPECT_EQ(test::ReadFile(dir / "book.xlsx"), book);
}

} // namespace
} // namespace velmora
