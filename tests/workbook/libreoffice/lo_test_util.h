// The LibreOffice host's tests: one office for the whole program (kept by the environment),
// the engines registered as velmora-cli registers them, workbooks copied from tests/data.
#pragma once

#include "items/item_workbook.h"

#include <filesystem>
#include <string>

namespace velmora::test {

// Everything the form shows and exports after an import: the nine tabs, ItemList.vkit and
// AnimationList.vkal.
struct Imported
{
    std::vector<Rows> tabs;
    Rows images;
    std::string itemList;
    std::string imageList;
};

class OfficeTest : public ItemWorkbookTest
{
protected:
    OfficeTest();
    ~OfficeTest() override;

    // tests/data/workbook/<name> into the scratch folder.
    std::filesystem::path CopyWorkbook(const std::string& name, const std::string& as = {});
    Imported Capture();
    // The reason the link gave for its last failure.
    std::string LastError();
};

// A file's bytes and every name in its folder, to show that a failure wrote nothing.
std::string FolderState(const std::filesystem::path& folder);

} // namespace velmora::test
