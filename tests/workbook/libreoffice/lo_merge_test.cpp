// The diff and the merge on the LibreOffice engine: the same tables as the built-in one reads,
// and a merge carried out by the office's host.
#include "diff/compare.h"
#include "diff/merge.h"
#include "diff/read_tables.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/libreoffice/lo_test_util.h"
#include "workbook/workbook_link.h"

namespace velmora::test {

namespace {

class LibreOfficeMergeTest : public OfficeTest
{
protected:
    diff::WorkbookTables Read(const std::filesystem::path& workbook, WorkbookEngine engine)
    {
        SetWorkbookEngine(engine);
        return ReadTables(messages, workbook);
    }
    static std::filesystem::path Version(const std::string& name)
    {
        return DataPath("diff/xlsxwriter/" + name + ".xlsx");
    }
    RecordingMessageSink messages;
};

TEST_F(LibreOfficeMergeTest, TheOfficesTablesOfAnOpenDocumentAreThoseOfTheXlsx)
{
    const auto ods = Read(DataPath("workbook/items-libreoffice.ods"), WorkbookEngine::Automatic);
    const auto xlsx = Read(DataPath("workbook/items-libreoffice.xlsx"), WorkbookEngine::BuiltIn);
    EXPECT_EQ(ods.items.RowCount(), 40);
    EXPECT_FALSE(diff::CompareWorkbooks(ods, xlsx, "ods", "xlsx").Differs());
}

TEST_F(LibreOfficeMergeTest, AMergeThroughTheOfficeReadsAsPlanned)
{
    // THEIRS, against its base, changed fields of two items, added one and an image row's Width.
    const auto ours = dir / "ours.xlsx";
    std::filesystem::copy_file(Version("theirs"), ours);
    SetWorkbookEngine(WorkbookEngine::LibreOffice);
    diff::MergeRequest request;
    request.base = Version("theirs");
    request.ours = ours;
    request.theirs = Version("merged");
    const auto outcome = diff::MergeFiles(WorkbookLink::Instance(), messages, request);
    ASSERT_EQ(outcome.status, diff::MergeOutcome::Status::Merged) << outcome.error;
    // The same records, 4001 added last rather than before 5001.
    const auto c = diff::CompareWorkbooks(Read(ours, WorkbookEngine::BuiltIn),
                                          Read(Version("merged"), WorkbookEngine::BuiltIn), "a", "b");
    EXPECT_TRUE(c.notes.empty());
    ASSERT_EQ(c.tables.size(), 2u);
    EXPECT_TRUE(c.tables[0].diff.changes.empty());
    EXPECT_EQ(c.tables[0].diff.movedRows, 1);
    EXPECT_TRUE(c.tables[1].diff.Empty());
}

} // namespace

} // namespace velmora::test
