// Item tests over real workbooks in the built-in host: a scratch copy of a workbook under
// tests/data/items, opened and imported the way the Excel open command does it.
#pragma once

#include "common/messages.h"
#include "session/editor_session.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

using Rows = std::vector<std::vector<std::u16string>>;

class RecordingPreview : public ImageSelector
{
public:
    void SelectImage(std::uint32_t index) override { images.push_back(index); }
    std::vector<std::uint32_t> images;
};

// The main form's session on the process-wide link, with messages recorded and a recording
// preview.
struct FormSession
{
    FormSession();
    RecordingMessageSink messages;
    RecordingPreview preview;
    EditorSession core;
    ItemEditor& items = core.items;
    ImageInfoEditor& images = core.images;
    WorkbookCommands& commands = core.commands;
    CharacterEditor& characters = core.characters;
};

// A TSV file of tests/data (no escapes): one row per line.
Rows ReadTsv(const std::filesystem::path& file);

// The rows of a table, captions first.
Rows TableRows(const TextTable& table);
// The No cells of a table.
std::vector<std::u16string> Nos(const TextTable& table);

// Equal row by row; a failure names the first row that differs and shows only that row.
::testing::AssertionResult SameRows(const Rows& actual, const Rows& expected);

// The current worksheet of the link.
std::u16string SheetCell(std::uint32_t column, std::uint32_t row);
// Last column and last row of the used range; {0, 0} when it cannot be read.
std::pair<std::uint32_t, std::uint32_t> UsedEnd();
// Rows 1 to the used range's last row, columns 1 to its last column.
Rows SheetRows();

class ItemWorkbookTest : public ::testing::Test
{
protected:
    ItemWorkbookTest();
    ~ItemWorkbookTest() override;

    // Copies tests/data/items/<name> into the scratch folder (as `as`, default the same name).
    std::filesystem::path Copy(const std::string& name, const std::string& as = {});
    // A fresh form (as after a restart) on the workbook, with sheet index chosen (0-based).
    void Open(const std::filesystem::path& workbook, int sheetIndex = 0);
    // Copy and open.
    std::filesystem::path OpenCopy(const std::string& name, int sheetIndex = 0);

    ItemEditor& items() { return form->items; }
    // Double-click row `row` of tab `tab` after showing that tab.
    void Pick(ItemCategory tab, int row);

    TempDir dir;
    std::unique_ptr<FormSession> form;
};

} // namespace velmora::test
