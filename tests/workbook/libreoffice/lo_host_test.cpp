/*
 * Runs workbook sessions through the office host and holds them against the built-in host or fixed
 * values. The fixture's tests copy a sample workbook into a temporary folder, choose an engine,
 * open the copy, edit through the form and then look at the cells, the captured import and the
 * folder on disk. They share the process-wide WorkbookLink and with it the running office, so the
 * engine must be set before an open, and the test that kills the office restores the call timeout.
 * The plain tests after them watch the office as a process, the restart loop and the choice of
 * engine, partly through the command line program.
 */
#include "workbook/libreoffice/lo_test_util.h"

#include "common/text.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/hosts/libreoffice/office.h"
#include "workbook/workbook_link.h"
#include "workbook/workbook_lock.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn below, so that the spawned holder runs with this process's environment.
extern char** environ;

namespace velmora::test {

namespace {

using C = ItemCategory;

// One saved format and what a session on it needs. Automatic is enough for .xls and .ods, whose
// content leads to the office, but an .xlsx would go to the built-in host, so that row names
// LibreOffice outright.
struct Format
{
    const char* file;
    WorkbookEngine engine;
    // What SniffWorkbookContent must still find in the file after a save, so that a save in
    // another format under the old name is noticed.
    WorkbookContent content;
};

// The same workbook as saved by the office in each format it keeps.
const Format kFormats[] = {
    {"items-libreoffice.xls", WorkbookEngine::Automatic, WorkbookContent::Ole2},
    {"items-libreoffice.ods", WorkbookEngine::Automatic, WorkbookContent::OpenDocument},
    {"items-libreoffice.xlsx", WorkbookEngine::LibreOffice, WorkbookContent::OfficeOpenXml},
};

// Compares two imports: the rows of each tab, the image rows, and both exported files as a whole.
// The text in what goes into each failure, since callers run this in a loop over formats.
void ExpectSame(const Imported& actual, const Imported& expected, const std::string& what)
{
    // The loop below indexes expected by the size of actual, so unequal sizes must stop here. The
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(actual.tabs.size(), expected.tabs.size()) << what;
    for (std::size_t i = 0; i < actual.tabs.size(); ++i)
        EXPECT_TRUE(SameRows(actual.tabs[i], expected.tabs[i])) << what << ", tab " << i;
    EXPECT_TRUE(SameRows(actual.images, expected.images)) << what;
    EXPECT_TRUE(actual.itemList == expected.itemList) << what << ": ItemList.vkit differs";
    EXPECT_TRUE(actual.imageList == expected.imageList) << what << ": AnimationList.vkal differs";
}

// Adds the engine choice and one fixed edit session to OfficeTest. Because the session is the same
// each time, its outcome can be compared between formats and hosts.
class LibreOfficeHostTest : public OfficeTest
{
protected:
    // Opens with the engine the format wants and imports the first worksheet.
    void OpenWith(const std::filesystem::path& path, WorkbookEngine engine)
    {
        // Must come before Open, which is where the host for the workbook is chosen.
        SetWorkbookEngine(engine);
        Open(path);
    }

    // Apply, Add, Delete, Undo and an image edit, then the save.
    void EditAndSave()
    {
        // Each Pick selects the item that the next edit acts on, with rows counted from 0 within
        // the category. The picks name fixed rows, so the session depends on the sample's item
        // order.
        Pick(C::Ring, 0);
        items().SetFieldText(int(ItemColumn::Def), u"8");
        items().ApplyItem();
        Pick(C::Ring, 1);
        // The new number makes the added ring recognisable: the reopen test looks for 7006 in the
        // first column.
        items().SetFieldText(int(ItemColumn::No), u"7006");
        items().SetFieldText(int(ItemColumn::NameE), u"Added Ring");
        items().AddItem();
        Pick(C::Weapon, 2);
        items().DeleteItem();
        Pick(C::Helmet, 0);
        // Deleted and brought back at once, so this pair must leave no trace. Over the whole
        // session one item is added and one deleted, and the row count ends where it began.
        items().DeleteItem();
        items().UndoItem();
        form->images.OnImageInfoDblClk(1);
        form->images.edits[0] = u"helm_2f.png";
        form->images.ApplyImageInfo();
        // A failed save leaves this helper but not the calling test, whose comparisons then fail
        // as well.
        ASSERT_TRUE(form->commands.ExcelSave()) << LastError();
    }
};

TEST_F(LibreOfficeHostTest, EveryFormatGivesTheTablesAndFilesOfTheBuiltInHost)
{
    Open(CopyWorkbook("items-libreoffice.xlsx", "builtin.xlsx"));
    const Imported expected = Capture();
    // Pins the size of the reference, so that two empty imports cannot pass as equal.
    ASSERT_EQ(expected.tabs[0].size(), 41u);
    for (const Format& format : kFormats) {
        OpenWith(CopyWorkbook(format.file), format.engine);
        ExpectSame(Capture(), expected, format.file);
    }
    // A workbook of another writer, through the office too.
    Open(CopyWorkbook("items-openpyxl.xlsx", "builtin-openpyxl.xlsx"));
    const Imported openpyxl = Capture();
    OpenWith(CopyWorkbook("items-openpyxl.xlsx"), WorkbookEngine::LibreOffice);
    ExpectSame(Capture(), openpyxl, "items-openpyxl.xlsx");
}

// Runs the same edits on each format and compares twice: the live session after its save, and a
// fresh import of the saved file.
TEST_F(LibreOfficeHostTest, AnEditSessionOnEachFormatReopensWithItsEditsInItsFormat)
{
    const auto builtIn = CopyWorkbook("items-libreoffice.xlsx", "builtin.xlsx");
    Open(builtIn);
    EditAndSave();
    // The state of the session after the edits. It is kept apart from the import of the reopened
    // file below, since each is compared with its own counterpart.
    const Imported edited = Capture();
    Open(builtIn);
    const Imported expected = Capture();
    ASSERT_EQ(expected.tabs[0].size(), 41u); // one added, one deleted
    // The size alone proves nothing, because an unedited workbook has 41 rows too. Finding the
    // added number shows that the edits reached the file.
    EXPECT_TRUE(std::any_of(expected.tabs[0].begin(), expected.tabs[0].end(),
                            [](const auto& row) { return row[0] == u"7006"; }));
    for (const Format& format : kFormats) {
        const auto path = CopyWorkbook(format.file);
        OpenWith(path, format.engine);
        EditAndSave();
        ExpectSame(Capture(), edited, std::string(format.file) + " after the edits");
        // Checks the content and not the name, which stays the same whatever the save wrote.
        EXPECT_EQ(SniffWorkbookContent(path), format.content) << format.file;
        OpenWith(path, WorkbookEngine::LibreOffice);
        ExpectSame(Capture(), expected, std::string(format.file) + " reopened");
        // Once the office lets it go, no lock or temporary file stays beside it.
        WorkbookLink::Instance().Quit();
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // Lock files are named like ".~lock.book.ods#", so a leading dot gives them away. The
        // folder is shared by the loop, so later rounds look at the earlier copies again.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& n) { return n[0] == '.'; }),
                  0)
            << format.file;
    }
}

// Follows one formula cell through an edit, a save and a second edit, to tell a living formula
// from a number that was merely right once.
TEST_F(LibreOfficeHostTest, AFormulaColumnShowsTheRecalculatedValueAfterAnApply)
{
    // Columns count from 1 at A, which makes V number 22.
    constexpr std::uint32_t kSum = 22; // V: =G+H (Atk+Def)
    for (const Format& format : kFormats) {
        const auto path = CopyWorkbook(format.file);
        OpenWith(path, format.engine);
        Pick(C::Weapon, 1); // 1002, worksheet row 3: Atk 18, Def 2
        EXPECT_EQ(SheetCell(kSum, 3), u"20") << format.file;
        items().SetFieldText(int(ItemColumn::Atk), u"77");
        items().ApplyItem();
        // Atk is now 77 and Def still 2, so the sum is 79.
        EXPECT_EQ(SheetCell(kSum, 3), u"79") << format.file;
        ASSERT_TRUE(form->commands.ExcelSave()) << LastError();
        // The formula itself stays: it recalculates on the next edit too.
        OpenWith(path, WorkbookEngine::LibreOffice);
        Pick(C::Weapon, 1);
        items().SetFieldText(int(ItemColumn::Def), u"3");
        items().ApplyItem();
        // The saved Atk of 77 plus the new Def of 3 gives 80. Had the save put the value in place
        // of the formula, the cell would still read 79.
        EXPECT_EQ(SheetCell(kSum, 3), u"80") << format.file;
    }
    // The built-in host keeps the value the file stored.
    OpenWith(CopyWorkbook("items-libreoffice.xlsx", "builtin.xlsx"), WorkbookEngine::BuiltIn);
    Pick(C::Weapon, 1);
    items().SetFieldText(int(ItemColumn::Atk), u"77");
    items().ApplyItem();
    // Still 18 + 2 from the file, although Atk is 77 by now.
    EXPECT_EQ(SheetCell(kSum, 3), u"20");
}

// Writes the neighbours on the left and right of a formula, then changes one of its inputs. If the
// cells were sent as one block that covered V2, the formula would be replaced by its value.
TEST_F(LibreOfficeHostTest, CellsWrittenOnBothSidesOfAFormulaLeaveItAFormula)
{
    constexpr std::uint32_t kSum = 22; // V: =G+H (Atk+Def)
    OpenWith(CopyWorkbook("items-libreoffice.xlsx"), WorkbookEngine::LibreOffice);
    WorkbookLink& link = WorkbookLink::Instance();
    ASSERT_TRUE(link.WriteCell(kSum - 1, 2, u"left"));
    ASSERT_TRUE(link.WriteCell(kSum + 1, 2, u"right"));
    EXPECT_EQ(SheetCell(kSum, 2), u"5"); // both sent, the formula between them not
    EXPECT_EQ(SheetCell(kSum - 1, 2), u"left");
    EXPECT_EQ(SheetCell(kSum + 1, 2), u"right");
    ASSERT_TRUE(link.WriteCell(7, 2, u"50")); // Atk
    // Atk alone went from 5 to 50, and the sum follows it because Def is 0 in this row. A cell
    // holding a plain value would still read 5.
    EXPECT_EQ(SheetCell(kSum, 2), u"50");
}

// The same edit under both hosts: one exports the stale value with a warning, the other exports
// the recalculated value without one.
TEST_F(LibreOfficeHostTest, AnExportedFormulaIsRecalculatedOrTheExportSaysItIsNot)
{
    // Mana is =ROUND(Weight/2,0); 1002 (All row 1) weighs 6.
    const auto warnings = [&] {
        // Counts the messages that are warnings and also contain the phrase, so other messages do
        // not disturb the result.
        int count = 0;
        for (const auto& m : form->messages.messages)
            count += m.icon == MessageIcon::Warning &&
                     m.text.find(u"not recalculated") != std::u16string::npos;
        return count;
    };
    // Sets the weight of 1002 to 30 and exports. The formula then gives ROUND(30/2,0) = 15, where
    // the stored value is ROUND(6/2,0) = 3.
    const auto applyWeight = [&] {
        Pick(C::Weapon, 1);
        items().SetFieldText(int(ItemColumn::Weight), u"30");
        items().ApplyItem();
        ASSERT_TRUE(form->commands.ItemExtract(dir / "ItemList.vkit"));
    };
    // Automatic takes the built-in host here, because the content is an .xlsx.
    OpenWith(CopyWorkbook("items-mana-formula.xlsx", "builtin.xlsx"), WorkbookEngine::Automatic);
    ASSERT_TRUE(form->commands.ItemExtract(dir / "ItemList.vkit"));
    EXPECT_EQ(warnings(), 0); // nothing written yet
    applyWeight();
    EXPECT_EQ(items().All().Cell(1, int(ItemColumn::Mana)), u"3");
    // Exactly one: the export before the edit added none, and the one after it adds a single
    // message.
    EXPECT_EQ(warnings(), 1);

    OpenWith(CopyWorkbook("items-mana-formula.xlsx"), WorkbookEngine::LibreOffice);
    applyWeight();
    EXPECT_EQ(items().All().Cell(1, int(ItemColumn::Mana)), u"15");
    EXPECT_EQ(warnings(), 0);
}

TEST_F(LibreOfficeHostTest, ValuesReadAsTheBuiltInHostReadsThem)
{
    // Numbers, dates, booleans and long texts, written through the host and read back.
    const auto path = CopyWorkbook("items-libreoffice.ods");
    OpenWith(path, WorkbookEngine::Automatic);
    WorkbookLink& link = WorkbookLink::Instance();
    // 300 characters of three UTF-8 bytes each, so a limit on characters or on bytes below that
    // size would show as a cut text.
    const std::u16string longText(300, u'가');
    const struct
    {
        // Text that looks like a number is stored as one, so "007" comes back as "7" and "1e3" as
        // "1000". A leading space keeps " 12" a text, and "=G2+H2" comes back as typed instead of
        // as a sum.
        std::u16string written;
        std::u16string read;
    } cases[] = {
        {u"12", u"12"},   {u"-3.25", u"-3.25"},   {u"007", u"7"},     {u"1e3", u"1000"},
        {u"0.1", u"0.1"}, {u"=G2+H2", u"=G2+H2"}, {u"TRUE", u"TRUE"}, {u" 12", u" 12"},
        {u"", u""},       {longText, longText},
    };
    // The rows lie below the items, so the end of the used range is set by these writes. Ten cases
    // fill rows 60 to 69; the empty one lands in row 68 and the long text in row 69.
    std::uint32_t row = 60;
    for (const auto& c : cases)
        EXPECT_TRUE(link.WriteCell(1, row++, c.written));
    row = 60;
    for (const auto& c : cases)
        EXPECT_EQ(SheetCell(1, row++), c.read) << ToUtf8(c.written);
    // The used range follows the writes, and shrinks when the last row is emptied.
    std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    ASSERT_TRUE(link.GetUsedRange(firstColumn, firstRow, lastColumn, lastRow));
    EXPECT_EQ(lastRow, 69u);
    EXPECT_TRUE(link.WriteCell(1, 69, u""));
    ASSERT_TRUE(link.GetUsedRange(firstColumn, firstRow, lastColumn, lastRow));
    // Clearing row 69 leaves "12" with its leading space in row 67 as the last filled cell.
    EXPECT_EQ(lastRow, 67u); // row 68 was written empty
}

// Each way an open can fail must give its own reason, load no rows and leave the folder as it was.
TEST_F(LibreOfficeHostTest, AFailedOpenSaysWhyAndWritesNothing)
{
    CopyWorkbook("items-libreoffice.xls", "locked.xls");
    // The lock name is built from the workbook's name, and the first field is the holder's name
    // that the refusal quotes.
    WriteFile(dir / ".~lock.locked.xls#",
              "Other Designer,other,otherhost,22.12.2026 07:00,file:///home/other/.config;");
    const std::string xls = ReadFile(DataPath("workbook/items-libreoffice.xls"));
    // Half of the file keeps the signature at its start, so it is still recognised as a workbook
    // and fails as damaged, unlike the plain text below.
    WriteFile(dir / "truncated.xls", xls.substr(0, xls.size() / 2));
    const std::string ods = ReadFile(DataPath("workbook/items-libreoffice.ods"));
    WriteFile(dir / "truncated.ods", ods.substr(0, ods.size() / 2));
    WriteFile(dir / "empty.xlsx", "");
    WriteFile(dir / "empty.ods", "");
    WriteFile(dir / "text.xls", "No\tName\n1\tSword\n");
    CopyWorkbook("items-password.xls");
    CopyWorkbook("items-password.ods");
    const struct
    {
        const char* file;
        WorkbookEngine engine;
        const char* reason;
    } cases[] = {
        {"missing.xls", WorkbookEngine::Automatic, "the file does not exist"},
        {"truncated.xls", WorkbookEngine::Automatic, "the file is damaged"},
        {"truncated.ods", WorkbookEngine::Automatic, "the file is damaged"},
        {"empty.xlsx", WorkbookEngine::LibreOffice, "the file is empty"},
        {"empty.ods", WorkbookEngine::Automatic, "the file is empty"},
        {"text.xls", WorkbookEngine::Automatic, "not as a workbook"},
        {"items-password.xls", WorkbookEngine::Automatic, "protected by a password"},
        {"items-password.ods", WorkbookEngine::Automatic, "protected by a password"},
        {"locked.xls", WorkbookEngine::Automatic, "locked by another program (Other Designer"},
    };
    // Taken once all the files are in place and before the first open. The comparison after the
    // loop covers the nine cases together.
    const std::string before = FolderState(dir.path());
    for (const auto& c : cases) {
        SetWorkbookEngine(c.engine);
        // A new session for each case, so that a reason or rows from the one before cannot satisfy
        // the checks.
        form = std::make_unique<FormSession>();
        EXPECT_FALSE(form->commands.ExcelOpen(FromUtf8((dir / c.file).string()), 0)) << c.file;
        // The reason may arrive as the last error or in the listing, so both are searched as one
        // text.
        const std::string reason = LastError() + ToUtf8(form->commands.Listing().openError);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.file << ": " << reason;
        // Only the lock is told apart, so that the window can offer to read it only.
        EXPECT_EQ(WorkbookLink::Instance().OpenFoundLocked(), std::string(c.file) == "locked.xls")
            << c.file;
        EXPECT_EQ(form->items.All().RowCount(), 0) << c.file;
    }
    EXPECT_EQ(FolderState(dir.path()), before);
}

// The same locked file is first refused and then opened with consent. Edits work in the read-only
// session, but saving it is refused.
TEST_F(LibreOfficeHostTest, ALockedWorkbookOpensReadOnlyOnlyWhenTheUserAgreed)
{
    const auto path = CopyWorkbook("items-libreoffice.xls", "locked.xls");
    WriteFile(dir / ".~lock.locked.xls#",
              "Other Designer,other,otherhost,22.12.2026 07:00,file:///home/other/.config;");
    // Includes the foreign lock file, so the final comparison also shows that it was neither
    // removed nor rewritten.
    const std::string before = FolderState(dir.path());
    form = std::make_unique<FormSession>();
    EXPECT_FALSE(form->commands.ExcelOpen(path.u16string(), 0)); // refused, as by default
    EXPECT_TRUE(WorkbookLink::Instance().OpenFoundLocked());
    form->commands.Listing().openedPath.clear();
    form->commands.StartExcelOpen(path.u16string(), LockedWorkbook::OpenReadOnly);
    ASSERT_TRUE(form->commands.FinishExcelOpen(0)) << LastError();
    EXPECT_EQ(items().All().RowCount(), 40);
    Pick(C::Weapon, 1);
    items().SetFieldText(int(ItemColumn::Atk), u"77");
    items().ApplyItem();
    EXPECT_FALSE(form->commands.ExcelSave());
    EXPECT_NE(LastError().find("opened read-only"), std::string::npos);
    // Closes the host first, so that whatever it does to the folder on leaving is part of the
    // comparison.
    WorkbookLink::Instance().Quit();
    // The other program's lock stays, and the workbook is as it was.
    EXPECT_EQ(FolderState(dir.path()), before);
}

TEST_F(LibreOfficeHostTest, ASaveOverAWorkbookChangedOnDiskIsRefused)
{
    const auto path = CopyWorkbook("items-libreoffice.ods");
    OpenWith(path, WorkbookEngine::Automatic);
    Pick(C::Weapon, 1);
    items().SetFieldText(int(ItemColumn::Atk), u"77");
    items().ApplyItem();
    // Another program's save, played by putting .xls bytes under the .ods name while the workbook
    // is open.
    WriteFile(path, ReadFile(DataPath("workbook/items-libreoffice.xls")));
    // Taken after the foreign write: the refused save must leave that version in place, not the
    // one first opened.
    const std::string before = FolderState(dir.path());
    WorkbookLink& link = WorkbookLink::Instance();
    EXPECT_FALSE(form->commands.ExcelSave());
    EXPECT_TRUE(link.SaveFoundFileChanged());
    EXPECT_NE(LastError().find("changed on disk"), std::string::npos);
    EXPECT_EQ(FolderState(dir.path()), before);
    // The refusal must not drop the edits, since the forced save below still has to write them.
    EXPECT_TRUE(link.HasUnsavedChanges());
    // Told to, it saves over the other version, in the workbook's own format.
    ASSERT_TRUE(form->commands.ExcelSave(true)) << LastError();
    EXPECT_FALSE(link.HasUnsavedChanges());
    // The file on disk held .xls bytes just before, so this shows that the format comes from the
    // open workbook and not from what is being overwritten.
    EXPECT_EQ(SniffWorkbookContent(path), WorkbookContent::OpenDocument);
}

// Runs last: the office is killed and a new one starts.
TEST_F(LibreOfficeHostTest, ZAKilledOrHungOfficeFailsTheCallAndWritesNothing)
{
    // SIGKILL ends the office, so the broken connection shows it. SIGSTOP leaves the process there
    // but silent, and the call can fail just by running into its timeout.
    for (int signal : {SIGKILL, SIGSTOP}) {
        const auto path = CopyWorkbook("items-libreoffice.xls");
        OpenWith(path, WorkbookEngine::Automatic);
        Pick(C::Weapon, 1);
        items().SetFieldText(int(ItemColumn::Atk), u"77");
        items().ApplyItem();
        const std::string before = FolderState(dir.path());
        const int office = lo::RunningOfficeProcess();
        // Checked before the kill below, because kill with a pid of 0 would signal the test's own
        // process group.
        ASSERT_GT(office, 0);
        // Shortened so that the stopped office is given up after 1.5 seconds. It goes back to 120
        // seconds before the next open, which has to start a new office.
        lo::SetCallTimeout(std::chrono::milliseconds(1500));
        ASSERT_EQ(kill(office, signal), 0);
        EXPECT_FALSE(form->commands.ExcelSave());
        const std::string reason = LastError();
        EXPECT_NE(reason.find(signal == SIGKILL ? "the office ended unexpectedly"
                                                : "the office stopped answering"),
                  std::string::npos)
            << reason;
        EXPECT_EQ(FolderState(dir.path()), before);
        lo::SetCallTimeout(std::chrono::milliseconds(120000));
        // The next workbook gets an office of its own, and the lock the killed one left is
        // no obstacle.
        OpenWith(path, WorkbookEngine::Automatic);
        EXPECT_EQ(items().All().RowCount(), 40);
        EXPECT_NE(lo::RunningOfficeProcess(), office);
    }
}

// Tells whether a process has ended, by its stat entry under /proc. An entry that cannot be read
// counts as ended.
bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // A zombie no one reaps has ended too.
    const auto close = line.rfind(')');
    // The state letter stands two places after the bracket that closes the process name, as in
    // "412 (soffice.bin) Z 1". The name may itself hold spaces or brackets, hence the search from
    // the end of the line; a line too short to hold a state counts as alive.
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Starts a second Velmora that holds a workbook open, kills it without a chance to clean up, and
// checks that its office ends and its lock no longer counts.
TEST(LibreOfficeProcess, TheOfficeDiesWithTheVelmoraThatStartedIt)
{
    TempDir dir;
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.ods"), dir / "book.ods");
    const std::string holder = std::string(VELMORA_OFFICE_HOLDER_PATH);
    const std::string book = (dir / "book.ods").string();
    const std::string pidFile = (dir / "office.pid").string();
    // The pointers refer to the strings above, which must outlive the spawn. The list starts with
    // the program and ends with a null, so the holder sees the three arguments it insists on.
    char* argv[] = {const_cast<char*>(holder.c_str()), const_cast<char*>(book.c_str()),
                    const_cast<char*>(pidFile.c_str()), nullptr};
    pid_t velmora = 0;
    ASSERT_EQ(posix_spawn(&velmora, holder.c_str(), nullptr, nullptr, argv, environ), 0);
    pid_t office = 0;
    // Waits up to 60 seconds. The holder writes the pid after its workbook is open, so until then
    // the file is absent or empty and office stays 0.
    for (int i = 0; i < 600 && office == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream in(pidFile);
        in >> office;
    }
    ASSERT_GT(office, 0) << "the holder did not open the workbook";
    EXPECT_FALSE(Gone(office));
    EXPECT_NE(office, lo::RunningOfficeProcess()); // each Velmora runs its own
    // The one lock beside the workbook is Velmora's, not the office's.
    const auto lock = dir / ".~lock.book.ods#";
    const auto entry = ParseLockEntry(ReadFile(lock));
    ASSERT_TRUE(entry);
    // The lock's profile path contains the holder's pid as a folder. The slashes on both sides
    // keep a pid such as 123 from matching inside 41235.
    EXPECT_NE(entry->profile.find("/" + std::to_string(velmora) + "/"), std::string::npos)
        << entry->profile;
    EXPECT_TRUE(OtherLockHolder(dir / "book.ods"));
    kill(velmora, SIGKILL);
    int status = 0;
    // Reaps the holder. Without this it would stay a zombie whose pid still exists, while the
    // checks below need it gone.
    waitpid(velmora, &status, 0);
    bool gone = false;
    // Allows the office five seconds to end, in steps of 50 ms.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = Gone(office);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "office " << office << " outlived its Velmora";
    // Ends the surviving office, so that a failed test does not leave it running.
    if (!gone)
        kill(office, SIGKILL);
    // What the killed Velmora held is stale: the next open takes it over.
    EXPECT_FALSE(OtherLockHolder(dir / "book.ods"));
    EXPECT_FALSE(std::filesystem::exists(lock));
}

// An installation whose soffice.bin asks to be started again `restarts` times before it runs the
// real one: the rest of the office is the installed one, linked.
std::filesystem::path OfficeAskingForRestarts(const std::filesystem::path& root, int restarts)
{
    // An unset and an empty variable both lead to the default folder.
    const char* given = std::getenv("VELMORA_OFFICE_PROGRAM");
    const std::filesystem::path program(given && *given ? given : "/usr/lib/libreoffice/program");
    for (const auto& entry : std::filesystem::directory_iterator(program.parent_path())) {
        if (entry.path().filename() != "program")
            std::filesystem::create_symlink(entry.path(), root / entry.path().filename());
    }
    // A real folder and not a link, because one file in it has to differ from the installation.
    // The other entries are linked one by one.
    std::filesystem::create_directory(root / "program");
    for (const auto& entry : std::filesystem::directory_iterator(program)) {
        if (entry.path().filename() != "soffice.bin")
            std::filesystem::create_symlink(entry.path(),
                                            root / "program" / entry.path().filename());
    }
    const auto count = root / "starts";
    // The script counts its starts in a file, where a missing file means 0, and exits with 81
    // while the earlier starts number fewer than restarts. With 3, the first three starts see 0, 1
    // and 2 and exit; the fourth sees 3 and becomes the real program, with the same arguments and
    // pid.
    WriteFile(root / "program/soffice.bin", "#!/bin/sh\nn=$(cat '" + count.string() +
                                                "' 2>/dev/null || echo 0)\necho $((n + 1)) > '" +
                                                count.string() + "'\n[ \"$n\" -lt " +
                                                std::to_string(restarts) + " ] && exit 81\nexec '" +
                                                (program / "soffice.bin").string() + "' \"$@\"\n");
    // The script is started as a program and so needs the execute bit, which is added to the
    // permissions it already has.
    std::filesystem::permissions(root / "program/soffice.bin", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    return root / "program";
}

TEST(LibreOfficeProcess, AnOfficeAskingToBeStartedAgainIsStartedAgain)
{
    TempDir dir;
    TempDir office;
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.ods"), dir / "book.ods");
    // setenv copies the value, so the temporary path may go at the end of this statement. It must
    // be set before RunCli for the command to use the linked office.
    setenv("VELMORA_OFFICE_PROGRAM", OfficeAskingForRestarts(office.path(), 3).c_str(), 1);
    auto listed = RunCli({"sheets", "book.ods"}, dir.path());
    unsetenv("VELMORA_OFFICE_PROGRAM");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "Items\nImages\nNotes\n");
    // The real one may ask once more, for its fresh profile.
    EXPECT_GE(std::stoi(ReadFile(office / "starts")), 4);
}

// Content outranks the extension: .xls bytes named .xlsx still go to the office. The extension
// decides for an empty file, which has no content to judge by.
TEST(WorkbookEngines, TheFilesContentChoosesTheHost)
{
    TempDir dir;
    const std::string xls = ReadFile(DataPath("workbook/items-libreoffice.xls"));
    const std::string ods = ReadFile(DataPath("workbook/items-libreoffice.ods"));
    const std::string xlsx = ReadFile(DataPath("workbook/items-libreoffice.xlsx"));
    const struct
    {
        const char* name;
        // A reference, so the samples are not copied. For the rows with "" the temporary string
        // lives as long as the array.
        const std::string& bytes;
        WorkbookEngine automatic;
    } cases[] = {
        {"a.xls", xls, WorkbookEngine::LibreOffice},
        {"xls-named.xlsx", xls, WorkbookEngine::LibreOffice},
        {"b.ods", ods, WorkbookEngine::LibreOffice},
        {"c.xlsx", xlsx, WorkbookEngine::BuiltIn},
        {"xlsx-named.xls", xlsx, WorkbookEngine::BuiltIn},
        {"empty.xlsx", "", WorkbookEngine::BuiltIn},
        {"empty.xls", "", WorkbookEngine::LibreOffice},
    };
    for (const auto& c : cases) {
        WriteFile(dir / c.name, c.bytes);
        EXPECT_EQ(EngineFor(dir / c.name, WorkbookEngine::Automatic), c.automatic) << c.name;
        // An explicit choice is returned as it is, even the built-in host for an .xls.
        for (auto chosen : {WorkbookEngine::BuiltIn, WorkbookEngine::LibreOffice})
            EXPECT_EQ(EngineFor(dir / c.name, chosen), chosen) << c.name;
    }
}

TEST(WorkbookEngines, TheCommandLineChoosesAnEngineAndNamesAMissingOffice)
{
    TempDir dir;
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.xlsx"), dir / "a.xlsx");
    // The option stands before the command here and after it in the next call; both places must
    // work.
    auto builtIn = RunCli({"--engine", "builtin", "table", "a.xlsx", "--sheet", "1"}, dir.path());
    auto office =
        RunCli({"table", "a.xlsx", "--sheet", "1", "--engine", "libreoffice"}, dir.path());
    EXPECT_EQ(builtIn.status, 0) << builtIn.err;
    EXPECT_EQ(office.status, 0) << office.err;
    EXPECT_EQ(office.out, builtIn.out);
    // An unknown engine name is a usage error with status 2, unlike the missing office below,
    // which gives 1.
    EXPECT_EQ(RunCli({"--engine", "excel", "sheets", "a.xlsx"}, dir.path()).status, 2);

    // A folder that does not exist stands for a machine without the office. The error must name
    // the package to install.
    setenv("VELMORA_OFFICE_PROGRAM", "/nonexistent/program", 1);
    auto missing = RunCli({"--engine", "libreoffice", "sheets", "a.xlsx"}, dir.path());
    unsetenv("VELMORA_OFFICE_PROGRAM");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("install the package libreoffice-calc-nogui"), std::string::npos)
        << missing.err;
}

} // namespace

} // namespace velmora::test
