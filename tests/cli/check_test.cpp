// velmora-cli check, as a build pipeline runs it before the export.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

using test::DataPath;
using test::RunCli;

TEST(CheckCommand, PrintsALinePerFindingAndFailsOnAnError)
{
    const auto result = RunCli({"check", "Items.xlsx", "--sheet", "1"}, DataPath("check/Tool"));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 18) << result.out;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
              "error\tItems!A4\tNo 101 also stands in row 2\t0101\n");
    EXPECT_NE(result.out.find("warning\tImages!D9\t../Data/Picture/Equipment/big.png is 32 x 32, "
                              "the row says 64 x 40; the preview scales it\tbig.png\n"),
              std::string::npos)
        << result.out;
    // The character list's own message would say "data error" about a list that is there.
    EXPECT_EQ(result.err.find("데이터 오류"), std::string::npos) << result.err;
}

TEST(CheckCommand, WarningsAloneLetThePipelineGoOn)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "Tool");
    std::filesystem::create_directories(dir / "Data/Picture/Equipment");
    test::WriteFile(dir / "Data/TextureList.txt", "#ParseEnd\n");
    std::filesystem::copy_file(DataPath("items/one-sheet.xlsx"), dir / "Tool/book.xlsx");
    const auto result = RunCli({"check", "book.xlsx", "--sheet", "Items"}, dir / "Tool");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // Neither the character list nor an image worksheet is there to be checked.
    EXPECT_EQ(result.out.rfind("warning\tCharList.vkls\t", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\nwarning\tworksheet 2\t"), std::string::npos) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
}

TEST(CheckCommand, AWorkbookThatCannotBeReadIsStatusOneWithAReason)
{
    test::TempDir dir;
    const auto result = RunCli({"check", "gone.xlsx", "--sheet", "1"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("check: cannot open workbook gone.xlsx"), std::string::npos)
        << result.err;
}

} // namespace
} // namespace velmora
