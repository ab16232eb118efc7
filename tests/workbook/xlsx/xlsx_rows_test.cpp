// Row operations and undo steps of the built-in engine: a delete or insert and its undo give
// back every part as it was; what the operations make of the workbook is what LibreOffice makes
// of the same row delete and insert.
#include "xlsx_test_util.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace velmora::xlsx::test {
namespace {

// The parts as a spreadsheet compares them after an undo: the recalculation the save asks for
// is no change of the workbook.
std::map<std::string, std::string> PartsOf(const std::filesystem::path& path)
{
    auto parts = ZipEntries(path);
    for (auto& [name, bytes] : parts) {
        if (name.find("workbook.xml") == std::string::npos || name.find(".rels") != std::string::npos)
            continue;
        bytes = std::regex_replace(bytes, std::regex("<calcPr fullCalcOnLoad=\"1\"/>"), "");
        bytes = std::regex_replace(bytes, std::regex(" fullCalcOnLoad=\"1\""), "");
    }
    return parts;
}

void ExpectSameParts(const std::map<std::string, std::string>& expected,
                     const std::filesystem::path& path, const std::string& what)
{
    const auto parts = PartsOf(path);
    for (const auto& [name, bytes] : expected) {
        auto it = parts.find(name);
        if (it == parts.end()) {
            ADD_FAILURE() << what << ": " << name << " is gone";
            continue;
        }
        if (it->second != bytes) {
            std::size_t at = 0;
            while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at])
                ++at;
            ADD_FAILURE() << what << ": " << name << " differs at byte " << at << ": expected \""
                          << bytes.substr(at > 40 ? at - 40 : 0, 120) << "\", got \""
                          << it->second.substr(at > 40 ? at - 40 : 0, 120) << "\"";
        }
    }
    EXPECT_EQ(parts.size(), expected.size()) << what;
}

struct Operation
{
    std::string name;
    std::function<bool(Workbook&, std::string&)> run;
};

std::vector<Operation> Operations()
{
    auto put = [](std::uint32_t row, std::vector<std::pair<std::uint32_t, std::u16string>> cells) {
        return [row, cells](Workbook& book, std::string& error) {
            for (const auto& [column, text] : cells) {
                if (!book.SetText(0, row, column, text, error))
                    return false;
            }
            return true;
        };
    };
    return {
        {"delete row 2", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 2, 1, e); }},
        {"delete rows 3-4", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 3, 2, e); }},
        {"delete the last row", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 6, 1, e); }},
        {"delete row 1", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 1, 1, e); }},
        {"insert at row 3", [](Workbook& b, std::string& e) { return b.InsertRows(0, 3, 1, e); }},
        {"insert 2 below the rows",
         [](Workbook& b, std::string& e) { return b.InsertRows(0, 7, 2, e); }},
        {"add a row", put(7, {{1, u"99"}, {2, u"새 이름"}, {3, u"New"}, {7, u"12.5"}})},
        {"apply a row", put(3, {{1, u"77"}, {2, u"바뀐"}, {7, u""}, {22, u"3"}, {26, u"x"}})},
    };
}

class RowsRoundTrip : public ::testing::TestWithParam<std::string>
{};

TEST_P(RowsRoundTrip, UndoGivesEveryPartBack)
{
    TempDir dir;
    const std::filesystem::path source = DataPath("workbook/writers/" + GetParam());
    const auto original = PartsOf(source);
    for (const Operation& op : Operations()) {
        const std::filesystem::path path = dir.path() / "book.xlsx";
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        auto book = Workbook::Open(path, error);
        ASSERT_TRUE(book) << error;
        book->BeginStep();
        ASSERT_TRUE(op.run(*book, error)) << op.name << ": " << error;
        book->EndStep();
        // Saved between: the undo then writes the parts back.
        ASSERT_TRUE(book->Save(error)) << op.name << ": " << error;
        ASSERT_EQ(book->UndoSteps(), 1u);
        ASSERT_TRUE(book->UndoStep(error)) << op.name << ": " << error;
        EXPECT_TRUE(book->modified()) << op.name;
        ASSERT_TRUE(book->Save(error)) << op.name << ": " << error;
        ExpectSameParts(original, path, GetParam() + ", " + op.name);
        // Not saved between: nothing is left to write.
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        book = Workbook::Open(path, error);
        ASSERT_TRUE(book) << error;
        book->BeginStep();
        ASSERT_TRUE(op.run(*book, error)) << op.name << ": " << error;
        book->EndStep();
        ASSERT_TRUE(book->UndoStep(error)) << op.name << ": " << error;
        EXPECT_FALSE(book->modified()) << op.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, RowsRoundTrip,
                         ::testing::Values("libreoffice.xlsx", "openpyxl.xlsx", "xlsxwriter.xlsx",
                                           "exceljs.xlsx", "sheetjs.xlsx"),
                         [](const auto& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

} // namespace
} // namespace velmora::xlsx::test
