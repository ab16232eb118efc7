/*
 * Opens scratch copies of workbooks in a form session and reads tables, TSV files and worksheets
 * into the same Rows shape, so that SameRows can compare one with another. Open builds a session
 * over the process-wide WorkbookLink and imports a sheet; Pick then drives the item editor through
 * the events of a tab change and a double-click. The sheet readers take whichever worksheet the
 * link has current, so their result depends on the last open or sheet selection. The fixture quits
 * and destroys the link when a test ends, so no open workbook carries over.
 */
#include "item_workbook.h"

#include "common/text.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/workbook_link.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmora::test {

// messages and preview are declared before core, so they exist when core receives them and are
// destroyed after it.
FormSession::FormSession() : core(WorkbookLink::Instance(), messages)
{
    core.BindPreview(&preview, {});
}

Rows ReadTsv(const std::filesystem::path& file)
{
    Rows rows;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::u16string> cells;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(FromUtf8(line.substr(start, tab - start)));
        // The text after the last tab is a cell too: a line ending in a tab gets an empty last
        // cell, and an empty line gives a row of one empty cell.
        cells.push_back(FromUtf8(line.substr(start)));
        rows.push_back(std::move(cells));
    }
    return rows;
}

Rows TableRows(const TextTable& table)
{
    // The captions take index 0, so table row r ends up at index r + 1.
    Rows rows{table.Columns()};
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.RowCells(r));
    return rows;
}

std::vector<std::u16string> Nos(const TextTable& table)
{
    std::vector<std::u16string> nos;
    for (int r = 0; r < table.RowCount(); ++r)
        nos.push_back(table.Cell(r, 0));
    return nos;
}

::testing::AssertionResult SameRows(const Rows& actual, const Rows& expected)
{
    auto show = [](const std::vector<std::u16string>& row) {
        std::string text;
        for (const auto& cell : row)
            text += (text.empty() ? "" : " | ") + ToUtf8(cell);
        return text;
    };
    // Runs to the longer length, so a row missing at the end counts as a difference and is shown
    // as (none).
    const std::size_t rows = std::max(actual.size(), expected.size());
    for (std::size_t r = 0; r < rows; ++r) {
        if (r < actual.size() && r < expected.size() && actual[r] == expected[r])
            continue;
        return ::testing::AssertionFailure()
               << actual.size() << " rows against " << expected.size() << "; row " << r << " is ["
               << (r < actual.size() ? show(actual[r]) : "(none)") << "], expected ["
               << (r < expected.size() ? show(expected[r]) : "(none)") << "]";
    }
    return ::testing::AssertionSuccess();
}

std::u16string SheetCell(std::uint32_t column, std::uint32_t row)
{
    std::u16string text;
    EXPECT_TRUE(WorkbookLink::Instance().ReadCell(column, row, text));
    return text;
}

std::pair<std::uint32_t, std::uint32_t> UsedEnd()
{
    std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    if (!WorkbookLink::Instance().GetUsedRange(firstColumn, firstRow, lastColumn, lastRow))
        return {0, 0};
    return {lastColumn, lastRow};
}

Rows SheetRows()
{
    const auto [columns, lastRow] = UsedEnd();
    Rows rows;
    // The link counts rows and columns from 1, the result from 0: worksheet row 27 is rows[26].
    for (std::uint32_t r = 1; r <= lastRow; ++r) {
        std::vector<std::u16string> cells;
        for (std::uint32_t c = 1; c <= columns; ++c)
            cells.push_back(SheetCell(c, r));
        rows.push_back(std::move(cells));
    }
    return rows;
}

ItemWorkbookTest::ItemWorkbookTest()
{
    RegisterBuiltInHosts();
}

ItemWorkbookTest::~ItemWorkbookTest()
{
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
}

std::filesystem::path ItemWorkbookTest::Copy(const std::string& name, const std::string& as)
{
    const auto target = dir / (as.empty() ? name : as);
    std::filesystem::copy_file(DataPath("items/" + name), target,
                               std::filesystem::copy_options::overwrite_existing);
    // The copy is edited and saved whatever the mode of the file it came from.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target;
}

void ItemWorkbookTest::Open(const std::filesystem::path& workbook, int sheetIndex)
{
    form = std::make_unique<FormSession>();
    // A failed ASSERT leaves only Open; the calling test runs on with the session as it is.
    ASSERT_TRUE(form->commands.ExcelOpen(FromUtf8(workbook.string()), sheetIndex));
}

std::filesystem::path ItemWorkbookTest::OpenCopy(const std::string& name, int sheetIndex)
{
    auto path = Copy(name);
    Open(path, sheetIndex);
    return path;
}

// The row counts from 0 within the tab's own table, not within the worksheet.
void ItemWorkbookTest::Pick(ItemCategory tab, int row)
{
    items().OnItemTabChanging();
    items().OnItemTabChanged(int(tab));
    items().OnItemDblClk(row);
}

} // namespace velmora::test
