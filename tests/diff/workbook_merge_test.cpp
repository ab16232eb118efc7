// Merges of workbooks that five programs wrote (tests/data/diff: base, ours, theirs and what
// their merge holds, each as the program writes it), through the built-in host.
#include "common/messages.h"
#include "diff/compare.h"
#include "diff/merge.h"
#include "diff/workbook_tables.h"
#include "session/editor_session.h"
#include "session/open_sheet.h"
#include "read_tables.h"
#include "support/test_support.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/workbook_link.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace velmora {
namespace {

using Status = diff::MergeOutcome::Status;

// Each name is both a folder under diff/ that Version reads from and the prefix of the scratch
// copy that Ours names. Two tests list four of these by hand and leave openpyxl out.
const char* const kWriters[] = {"openpyxl", "xlsxwriter", "exceljs", "sheetjs", "libreoffice"};

// A new fixture is made for each test, so dir and messages start fresh, but
// WorkbookLink::Instance() is shared by the whole process. Within one test the writers of a loop
// share dir, which is why the scratch copy carries the writer's name.
class WorkbookMerge : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so the hosts are registered by the time a
    // merge goes through the link.
    static void SetUpTestSuite() { RegisterBuiltInHosts(); }
    // The link outlives the fixture, so it is told to quit after every test. TearDown runs before
    // the members are destroyed, so dir still exists at that point.
    void TearDown() override { WorkbookLink::Instance().Quit(); }

    std::filesystem::path Version(const std::string& writer, const std::string& name)
    {
        return test::DataPath("diff/" + writer + "/" + name + ".xlsx");
    }
    diff::WorkbookTables Read(const std::filesystem::path& workbook)
    {
        return test::ReadTables(messages, workbook);
    }
    // OURS copied into the scratch folder and merged there.
    diff::MergeOutcome Merge(const std::string& writer, const std::string& ours,
                             const std::string& theirs, diff::Settle settle = diff::Settle::None)
    {
        // A test may merge twice for one writer, as the conflict test does. Without
        // overwrite_existing the second copy would throw; with it each merge starts from an
        // unmerged OURS.
        std::filesystem::copy_file(Version(writer, ours), Ours(writer),
                                   std::filesystem::copy_options::overwrite_existing);
        // No output is set here, so the result replaces the scratch copy given as ours, and the
        // tests then read Ours(writer) to see it.
        diff::MergeRequest request;
        request.base = Version(writer, "base");
        request.ours = Ours(writer);
        request.theirs = Version(writer, theirs);
        request.settle = settle;
        return diff::MergeFiles(WorkbookLink::Instance(), messages, request);
    }
    std::filesystem::path Ours(const std::string& writer) { return dir / (writer + "-ours.xlsx"); }
    // No difference in items, image rows or worksheets.
    ::testing::AssertionResult ReadsAs(const std::filesystem::path& actual,
                                       const std::filesystem::path& expected)
    {
        // The expected workbook is the old side and the actual one the new side, so the report
        // reads as what the merge did beyond or short of what was expected.
        const diff::Comparison c = diff::CompareWorkbooks(Read(expected), Read(actual), "expected",
                                                          "actual");
        if (!c.Differs())
            return ::testing::AssertionSuccess();
        std::ostringstream report;
        diff::WriteComparison(report, c, {});
        return ::testing::AssertionFailure() << report.str();
    }

    test::TempDir dir;
    RecordingMessageSink messages;
};

// Byte for byte, without printing the bytes.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return test::ReadFile(a) == test::ReadFile(b);
}

// The <row> elements of a worksheet part by row number.
std::map<int, std::string> SheetRows(const std::string& xml)
{
    std::map<int, std::string> rows;
    // Matches an empty element closed by /> or everything up to the nearest </row>. [\s\S] is used
    // because a dot does not match line breaks, and the \b keeps longer element names that begin
    // with row out.
    static const std::regex row(R"re(<row\b[^>]*?(?:/>|>[\s\S]*?</row>))re");
    // The \b keeps an attribute whose name merely ends in r from being read as the row number.
    static const std::regex number(R"re(\br="(\d+)")re");
    int next = 1;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), row); it != std::sregex_iterator();
         ++it) {
        const std::string element = it->str();
        std::smatch r;
        // Only the start tag is searched, so an attribute of a cell inside the row cannot be taken
        // for the row's own number.
        const std::string start = element.substr(0, element.find('>'));
        // A row without an r attribute follows the one before it: a row with r="2" and then one
        // without give keys 2 and 3. If the very first has none, it is row 1.
        next = std::regex_search(start, r, number) ? std::stoi(r[1]) : next;
        rows[next++] = element;
    }
    return rows;
}

// Merges each writer's THEIRS into its OURS and compares the result with the stored merge by
// content, not by bytes. tables[0] holds the items. The one removal and one addition are 9001 and
// 5001; renumbering 1002 to 1102 counts as neither.
TEST_F(WorkbookMerge, BothSidesChangesOfEveryWriterMergeIntoOurs)
{
    for (const char* writer : kWriters) {
        SCOPED_TRACE(writer);
        const auto outcome = Merge(writer, "ours", "theirs");
        ASSERT_EQ(outcome.status, Status::Merged) << outcome.error;
        EXPECT_TRUE(ReadsAs(Ours(writer), Version(writer, "merged")));
        ASSERT_EQ(outcome.tables.size(), 2u);
        EXPECT_EQ(outcome.tables[0].plan.removals.size(), 1u);
        EXPECT_EQ(outcome.tables[0].plan.additions.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(dir / ".~lock.ours.xlsx#"));
    }
}

TEST_F(WorkbookMerge, OutsideTheMergedRowsTheResultIsOursPartForPart)
{
    for (const char* writer : {"xlsxwriter", "exceljs", "sheetjs", "libreoffice"}) {
        SCOPED_TRACE(writer);
        ASSERT_EQ(Merge(writer, "ours", "theirs").status, Status::Merged);
        // Taken from the test data, since the scratch copy of OURS has already been replaced by
        // the merge.
        const auto before = test::ZipEntries(Version(writer, "ours"));
        const auto after = test::ZipEntries(Ours(writer));
        // Parts the merge writes into: the two sheets, the strings they share, and the
        // workbook's request to recalculate on open.
        const std::set<std::string> written = {"xl/worksheets/sheet1.xml",
                                               "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml",
                                               "xl/workbook.xml"};
        for (const auto& [name, bytes] : before) {
            // Has to be fatal, because after.at below throws for a part that is not there.
            ASSERT_TRUE(after.count(name)) << name;
            if (!written.count(name)) {
                EXPECT_EQ(after.at(name), bytes) << name;
            }
        }
        // Items: OURS' rows 2 (1001), 3 (1002) and 5 (3001) take THEIRS' fields; 9001 (row 6)
        // goes, so the rows from there on move. Rows 1 and 4 stay as they were.
        auto rowsBefore = SheetRows(before.at("xl/worksheets/sheet1.xml"));
        auto rowsAfter = SheetRows(after.at("xl/worksheets/sheet1.xml"));
        // operator[] gives an empty string for a missing row, so if no rows were found on either
        // side the equality checks below would still pass. This count rules that out.
        ASSERT_GE(rowsBefore.size(), 7u);
        for (int row : {1, 4}) {
            EXPECT_EQ(rowsAfter[row], rowsBefore[row]) << "item sheet row " << row;
        }
        // The fields taken are NameK for 1001, No for 1002 (now 1102) and Mana for 3001, the same
        // changes the diff test at the end lists.
        for (int row : {2, 3, 5}) {
            EXPECT_NE(rowsAfter[row], rowsBefore[row]) << "item sheet row " << row;
        }
        // Images: only row 4 (cap.tga) changed.
        rowsBefore = SheetRows(before.at("xl/worksheets/sheet2.xml"));
        rowsAfter = SheetRows(after.at("xl/worksheets/sheet2.xml"));
        ASSERT_EQ(rowsBefore.size(), 4u);
        ASSERT_EQ(rowsAfter.size(), 4u);
        for (int row : {1, 2, 3}) {
            EXPECT_EQ(rowsAfter[row], rowsBefore[row]) << "image sheet row " << row;
        }
        EXPECT_NE(rowsAfter[4], rowsBefore[4]);
    }
}

// The items of this OURS stand in another order than in the base, so a merge that went by row
// position would write THEIRS' changes into the wrong items. They have to be found by key.
TEST_F(WorkbookMerge, IntoASortedOursTheChangesFindTheirItems)
{
    for (const char* writer : {"xlsxwriter", "exceljs", "sheetjs", "libreoffice"}) {
        SCOPED_TRACE(writer);
        const auto outcome = Merge(writer, "ours-sorted", "theirs");
        ASSERT_EQ(outcome.status, Status::Merged) << outcome.error;
        EXPECT_TRUE(ReadsAs(Ours(writer), Version(writer, "merged-sorted")));
    }
}

TEST_F(WorkbookMerge, ConflictsLeaveOursUntouchedUntilASideSettlesThem)
{
    for (const char* writer : kWriters) {
        SCOPED_TRACE(writer);
        const auto outcome = Merge(writer, "ours", "theirs-conflict");
        ASSERT_EQ(outcome.status, Status::Conflicts) << outcome.error;
        EXPECT_TRUE(SameFile(Ours(writer), Version(writer, "ours")));
        std::vector<diff::ConflictKind> kinds;
        for (const auto& c : outcome.tables[0].plan.conflicts)
            kinds.push_back(c.kind);
        // Comparing whole vectors checks the count and the order as well as the kinds. The checks
        // below rely on the BothChanged conflict coming first.
        EXPECT_EQ(kinds, (std::vector<diff::ConflictKind>{diff::ConflictKind::BothChanged,
                                                          diff::ConflictKind::ChangedRemoved,
                                                          diff::ConflictKind::BothAdded}));
        const auto& atk = outcome.tables[0].plan.conflicts[0];
        ASSERT_FALSE(atk.fields.empty());
        EXPECT_EQ(atk.key, u"1001");
        // Both sides left the base value of 12 for different ones, 14 and 15, so neither can be
        // taken without a choice. Had only one side moved, its value would simply win.
        EXPECT_EQ(atk.fields[0].base, u"12");
        EXPECT_EQ(atk.fields[0].ours, u"14");
        EXPECT_EQ(atk.fields[0].theirs, u"15");

        // OURS wins every conflict, and THEIRS has nothing else.
        ASSERT_EQ(Merge(writer, "ours", "theirs-conflict", diff::Settle::Ours).status,
                  Status::Unchanged);
        // Unchanged means more than equal content here: the file must keep its exact bytes, not be
        // written again with the same cells.
        EXPECT_TRUE(SameFile(Ours(writer), Version(writer, "ours")));
    }
}

TEST_F(WorkbookMerge, SheetsOrColumnsThatDifferAreToldAndNothingIsMerged)
{
    // THEIRS from another writer has the same cells; one with other columns does not.
    std::filesystem::copy_file(Version("xlsxwriter", "ours"), Ours("mixed"));
    // Built by hand because Merge takes all three versions from one writer's folder, while THEIRS
    // here comes from elsewhere.
    diff::MergeRequest request;
    request.base = Version("xlsxwriter", "base");
    request.ours = Ours("mixed");
    request.theirs = test::DataPath("items/one-sheet.xlsx");
    const auto outcome = diff::MergeFiles(WorkbookLink::Instance(), messages, request);
    EXPECT_EQ(outcome.status, Status::LayoutDiffers);
    // The message has to name the side at fault as well as what differs, so that the user knows
    // which file to look at.
    EXPECT_NE(outcome.error.find("the worksheets of THEIRS"), std::string::npos) << outcome.error;
    EXPECT_TRUE(SameFile(Ours("mixed"), Version("xlsxwriter", "ours")));
}

// One request is used three times: for a real merge, then with THEIRS set to the base, then with
// the output locked. Each step depends on the files the one before it left in dir.
TEST_F(WorkbookMerge, TheOutputFileTakesTheResultAndOursStays)
{
    std::filesystem::copy_file(Version("exceljs", "ours"), Ours("exceljs"));
    diff::MergeRequest request;
    request.base = Version("exceljs", "base");
    request.ours = Ours("exceljs");
    request.theirs = Version("exceljs", "theirs");
    request.output = dir / "merged.xlsx";
    ASSERT_EQ(diff::MergeFiles(WorkbookLink::Instance(), messages, request).status, Status::Merged);
    EXPECT_TRUE(ReadsAs(dir / "merged.xlsx", Version("exceljs", "merged")));
    EXPECT_TRUE(SameFile(Ours("exceljs"), Version("exceljs", "ours")));
    // Nothing new from THEIRS: the output is a copy of OURS.
    request.theirs = Version("exceljs", "base");
    // merged.xlsx still holds the first merge's result at this point, so the comparison below
    // shows that even an Unchanged outcome replaces the output.
    ASSERT_EQ(diff::MergeFiles(WorkbookLink::Instance(), messages, request).status,
              Status::Unchanged);
    EXPECT_TRUE(SameFile(dir / "merged.xlsx", Ours("exceljs")));
    // A target another program holds open is left alone.
    test::WriteFile(dir / ".~lock.merged.xlsx#", "Someone,host,user,05.01.2027 10:00,file:///;");
    // Only the output has a lock file, not OURS, and THEIRS is still the base. So even a plain
    // copy with nothing to merge has to respect the lock.
    const auto locked = diff::MergeFiles(WorkbookLink::Instance(), messages, request);
    EXPECT_EQ(locked.status, Status::Failed);
    EXPECT_NE(locked.error.find("is open in another program"), std::string::npos) << locked.error;
    // The test wrote this lock itself and must remove it, or it would show up in the listing
    // below.
    std::filesystem::remove(dir / ".~lock.merged.xlsx#");
    // Only the result is left in the folder: no scratch copy, no lock file.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"exceljs-ours.xlsx", "merged.xlsx"}));
}

// Removes and adds items through an open session, checks that each step lands in the undo history,
// then saves and reads the file back to see what was really stored.
TEST_F(WorkbookMerge, ItemsGoThroughTheEditorsDeleteAndAdd)
{
    std::filesystem::copy_file(Version("xlsxwriter", "base"), Ours("xlsxwriter"));
    EditorSession session(WorkbookLink::Instance(), messages);
    ASSERT_FALSE(OpenItemSheet(session, Ours("xlsxwriter").string(), "1"));
    // Rows are counted from 0 here, so 1 is the second item, 1002, as the undo entry's first cell
    // confirms.
    ASSERT_TRUE(diff::RemoveItemRow(session, 1));
    ASSERT_EQ(session.items.itemUndoHistory.size(), 1u);
    EXPECT_EQ(session.items.itemUndoHistory.back().kind, ItemUndoKind::Delete);
    EXPECT_EQ(session.items.itemUndoHistory.back().cells[0], u"1002");
    EXPECT_FALSE(diff::RemoveItemRow(session, 9)) << "no such row";

    diff::Cells added = {u"7001", u"천 두건", u"Cloth hood", u"SWORD"};
    // Makes index 22 the last cell; those from 4 to 21 stay empty.
    added.resize(23);
    added[22] = u"TRUE";
    ASSERT_TRUE(diff::AddItemRow(session, added));
    EXPECT_EQ(session.items.itemUndoHistory.back().kind, ItemUndoKind::Add);
    ASSERT_TRUE(session.SaveWorkbook());
    const auto tables = Read(Ours("xlsxwriter"));
    // One item removed and one added leave five, with the new one last, at index 4.
    ASSERT_EQ(tables.items.RowCount(), 5);
    EXPECT_EQ(tables.items.rows[4][0], u"7001");
    EXPECT_EQ(tables.items.rows[4][3], u"SWORD") << "a Part that is no entry of its box stays";
    EXPECT_EQ(tables.items.rows[4][22], u"TRUE") << "a column past the twentieth";
    EXPECT_FALSE(diff::AddItemRow(session, added)) << "its No is taken";
}

TEST_F(WorkbookMerge, DiffTellsEachWritersChangesItemByItem)
{
    for (const char* writer : kWriters) {
        SCOPED_TRACE(writer);
        const auto c = diff::CompareWorkbooks(Read(Version(writer, "base")),
                                              Read(Version(writer, "theirs")), "base", "theirs");
        ASSERT_EQ(c.tables.size(), 2u);
        std::vector<std::string> changes;
        for (const auto& change : c.tables[0].diff.changes) {
            // A removed item has no new row, so its key is read from the old table. All others use
            // the new one, which is why the renumbered item is listed as 1102 and not 1002.
            const auto& side = change.newRow >= 0 ? c.tables[0].newTable : c.tables[0].oldTable;
            // The kind is written as its number, so the expected texts depend on the order of
            // ChangeKind: 0 added, 1 removed, 2 changed, 3 renumbered.
            std::string line = std::to_string(int(change.kind)) + " " +
                               ToUtf8(side.Key(change.newRow >= 0 ? change.newRow : change.oldRow));
            for (const auto& f : change.fields)
                if (change.kind == diff::ChangeKind::Changed)
                    line += " " + ToUtf8(side.fields[f.field]);
            changes.push_back(line);
        }
        // Changed 1001 NameK, renumbered 1002 -> 1102, changed 3001 Mana, added 5001, removed 9001.
        EXPECT_EQ(changes, (std::vector<std::string>{"2 1001 NameK", "3 1102", "2 3001 Mana",
                                                     "0 5001", "1 9001"}));
        ASSERT_EQ(c.tables[1].diff.changes.size(), 1u);
        EXPECT_EQ(c.tables[1].diff.changes[0].fields[0].after, u"2");
        // Two separate reads of one file must compare as equal, so that reading alone never shows
        // up as a difference.
        EXPECT_FALSE(diff::CompareWorkbooks(Read(Version(writer, "merged")),
                                            Read(Version(writer, "merged")), "a", "b")
                         .Differs());
    }
}

} // namespace
} // namespace velmora
