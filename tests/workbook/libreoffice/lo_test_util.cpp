/*
 * Fixture code for the LibreOffice tests: it copies workbooks into the scratch folder and turns
 * the outcome of an import, or a folder's contents, into plain values that a test can compare.
 * Constructor and destructor both set the engine back to Automatic, so a test that picks another
 * engine does not affect the next.
 */
#include "workbook/libreoffice/lo_test_util.h"

#include "common/text.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/workbook_link.h"

#include <algorithm>
#include <memory>

namespace velmora::test {

OfficeTest::OfficeTest()
{
    RegisterWorkbookHosts();
    SetWorkbookEngine(WorkbookEngine::Automatic);
}

OfficeTest::~OfficeTest()
{
    SetWorkbookEngine(WorkbookEngine::Automatic);
}

std::filesystem::path OfficeTest::CopyWorkbook(const std::string& name, const std::string& as)
{
    const auto target = dir / (as.empty() ? name : as);
    std::filesystem::copy_file(DataPath("workbook/" + name), target,
                               std::filesystem::copy_options::overwrite_existing);
    // The copy takes over the source's permissions, so a read-only source would otherwise give a
    // workbook that cannot be saved.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return target;
}

Imported OfficeTest::Capture()
{
    Imported imported;
    for (const ItemTable& table : items().tables)
        imported.tabs.push_back(TableRows(table));
    imported.images = TableRows(form->images.imageTable);
    items().WriteItemListFile(imported.itemList);
    imported.imageList = form->images.ImageListBytes();
    return imported;
}

std::string OfficeTest::LastError()
{
    return ToUtf8(WorkbookLink::Instance().TakeLastError());
}

std::string FolderState(const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string line = entry.path().filename().string();
        if (entry.is_regular_file())
            line += " " + ReadFile(entry.path());
        entries.push_back(std::move(line));
    }
    // Directory iteration has no fixed order, so without sorting two snapshots of an unchanged
    // folder could differ.
    std::sort(entries.begin(), entries.end());
    std::string state;
    for (const auto& e : entries)
        state += e + "\n";
    return state;
}

} // namespace velmora::test
