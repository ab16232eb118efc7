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
        const auto result = RunCli({command, "--help"}, dir.path());
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_NE(result.out.find("Usage: "), std::string::npos) << command;
    }
}

} // namespace
} // namespace velmora
