/*
 * Runs the sheets command on a good workbook and on two that do not open, and checks that names go
 * to standard output and failures to standard error with status 1.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmora {
namespace {

using test::RunCli;
using test::TempDir;

TEST(Sheets, ListsTheWorksheetNamesInOrder)
{
    TempDir dir;
    std::filesystem::copy_file(test::DataPath("workbook/items-libreoffice.xlsx"),
                               dir / "items.xlsx");
    // A relative name, as typed in the folder beside the game's data.
    const auto result = RunCli({"sheets", "items.xlsx"}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole output is compared, so the order counts, as does the newline after the last name.
    EXPECT_EQ(result.out, "Items\nImages\nNotes\n");
    EXPECT_EQ(result.err, "");
}

TEST(Sheets, AWorkbookThatDoesNotOpenFailsOnStandardError)
{
    TempDir dir;
    test::WriteFile(dir / "plain.xlsx", "these are not the bytes of a workbook");
    // A file that is absent and one that is no workbook get the same message, led by the name as
    // it was typed, and standard output stays empty for a script that reads it.
    for (const char* name : {"missing.xlsx", "plain.xlsx"}) {
        const auto result = RunCli({"sheets", name}, dir.path());
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.out, "") << name;
        EXPECT_NE(result.err.find(std::string(name) + ": the workbook could not be opened"),
                  std::string::npos)
            << result.err;
    }
}

} // namespace
} // namespace velmora
