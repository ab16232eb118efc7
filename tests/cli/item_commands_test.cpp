// velmora-cli table, export-items, export-images and edit, run as a designer runs them.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test::DataPath;
using test::ReadFile;
using test::RunCli;
using test::TempDir;

// Copies stored workbooks into a temporary folder, runs a command there and checks status,
// standard output, standard error and the files left behind. Tables go to standard output and
// messages to standard error, so a test can require one to be empty while it reads the other. An
// edit script works on the workbook in memory and reaches the file only through its save command,
// which is why tests compare file bytes or open the workbook again with table. Status 1 means that
// a command failed, and 2 that an edit script was rejected before it ran.
class ItemCommandsTest : public ::testing::Test
{
protected:
    // The edit command starts as the form does, with the character list of its folder.
    ItemCommandsTest()
    {
        // The test of commands that do nothing counts on this list having no row 4.
        std::filesystem::copy_file(DataPath("fixtures/CharList.vkls"), dir / "CharList.vkls");
    }

    // A copy of tests/data/items/<name> in the working folder.
    std::string Copy(const std::string& name, const std::string& as = "book.xlsx")
    {
        // copy_file fails if the target exists, so a test that needs two workbooks must give the
        // second another name.
        std::filesystem::copy_file(DataPath("items/" + name), dir / as);
        // Edited and saved whatever the mode of the file it came from.
        std::filesystem::permissions(dir / as, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        // The bare name fits the command line, as commands start in dir. To touch the file from
        // the test itself, write dir / name.
        return as;
    }
    test::CliResult Run(const std::vector<std::string>& args, const std::string& input = {})
    {
        // The input becomes standard input, from which edit takes its script when no --script is
        // given.
        return RunCli(args, dir.path(), input);
    }
    std::string Tsv(const std::string& name) { return ReadFile(DataPath("items/" + name)); }

    TempDir dir;
};

// The tests build records by hand, field by field, as the game reads them.
std::string Int32(std::int32_t value)
{
    // Lowest byte first, whatever the machine: 1006 is 0x3EE and gives EE 03 00 00. The cast to
    // unsigned keeps the shifts well defined for negative values.
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char((std::uint32_t(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// A text field is always 128 bytes: up to 64 UTF-16 units, low byte first, filled up with zeros. 검
// is U+AC80 and gives 80 AC and then 126 zeros. Longer text is cut, and text of exactly 64 units
// leaves no closing zero.
std::string TextField(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text.substr(0, 64))
        bytes += {char(unit & 0xFF), char(unit >> 8)};
    bytes.resize(128, '\0');
    return bytes;
}

TEST_F(ItemCommandsTest, TablePrintsTheImportedTabByNumberOrName)
{
    const auto book = Copy("items-openpyxl.xlsx");
    // A sheet can be given by its number, counted from 1, or by its name; both must print the same
    // table.
    for (const char* sheet : {"1", "Items"}) {
        auto result = Run({"table", book, "--sheet", sheet});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, Tsv("items-openpyxl.tsv")) << sheet;
    }
    // A category table as the import filled it: "etc", "" and "SHIELD" are still in Etc.
    auto etc = Run({"table", book, "--sheet", "1", "--tab", "8"});
    EXPECT_EQ(etc.status, 0);
    std::istringstream all(Tsv("items-openpyxl.tsv"));
    std::string expected, line;
    // The expected tab is cut out of the full table: the heading line, then the rows whose No
    // begins with 8 or 9. This works only while the stored items of that tab are numbered so.
    for (int n = 0; std::getline(all, line); ++n)
        if (n == 0 || line[0] == '8' || line[0] == '9')
            expected += line + '\n';
    EXPECT_EQ(etc.out, expected);
    // One heading and six items. The count also guards against a filter that finds nothing and an
    // equally empty tab.
    EXPECT_EQ(std::count(etc.out.begin(), etc.out.end(), '\n'), 7);
}

TEST_F(ItemCommandsTest, AWorkbookOrSheetThatIsNotThereIsAnErrorNotAnEmptyTable)
{
    const auto book = Copy("items-openpyxl.xlsx");
    // The file begins with the signature of a zip archive but holds none, so looking at the first
    // bytes is not enough to refuse it.
    test::WriteFile(dir / "broken.xlsx", "PK\x03\x04 not really a zip");
    for (const char* other : {"items-libreoffice.xls", "items-libreoffice.ods"})
        std::filesystem::copy_file(DataPath(std::string("workbook/") + other), dir / other);
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        // The host's own reason, not what the sheet listing ran into afterwards.
        {{"table", "missing.xlsx", "--sheet", "1"},
         "cannot open workbook missing.xlsx: the file does not exist"},
        {{"table", "broken.xlsx", "--sheet", "1"}, "cannot open workbook broken.xlsx: "},
        // The office opens them; the built-in host, when chosen, says what it reads.
        {{"export-items", "items-libreoffice.xls", "--sheet", "1", "--engine", "builtin"},
         "(.xls)"},
        {{"edit", "items-libreoffice.ods", "--sheet", "1", "--engine", "builtin"}, "(.ods)"},
        {{"table", book, "--sheet", "Nope"},
         "has no sheet Nope (its sheets: Items, Images, Notes)"},
        {{"table", book, "--sheet", "4"}, "has no sheet 4"},
        {{"export-items", book, "--sheet", "0"}, "has no sheet 0"},
        {{"export-images", "missing.xlsx"}, "cannot open workbook"},
        {{"edit", book, "--sheet", "Itemz"}, "has no sheet Itemz"},
    };
    // Every case is given a script, though only edit reads it. An empty standard output shows that
    // print was never reached.
    for (const auto& c : cases) {
        auto result = Run(c.args, "print\n");
        EXPECT_EQ(result.status, 1) << c.args[1] << ' ' << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // These are the names the exports use when no --output is given; a failed command must not
    // leave an empty file under them.
    EXPECT_FALSE(std::filesystem::exists(dir / "ItemList.vkit"));
    EXPECT_FALSE(std::filesystem::exists(dir / "AnimationList.vkal"));
}

TEST_F(ItemCommandsTest, ExportItemsWritesTheRecordsOfTheAllTable)
{
    const auto book = Copy("one-sheet.xlsx");
    auto result = Run({"export-items", book, "--sheet", "Items"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Complete: Save Complete\n");
    // Combo words where the layout wants integers are 0.
    const std::string expected =
        Int32(101) + TextField(u"검") + TextField(u"Sword") + TextField(u"WEAPON") +
        TextField(u"무기") + Int32(1) + Int32(10) + Int32(0) + Int32(0) + Int32(0) + Int32(0) +
        Int32(5) + Int32(3) + Int32(0) + Int32(1) + Int32(0) + Int32(0) + Int32(0) + Int32(0) +
        Int32(0) + //
        Int32(201) + TextField(u"투구") + TextField(u"Helm") + TextField(u"HEAD") +
        TextField(u"판금") + Int32(2) + Int32(0) + Int32(4) + Int32(0) + Int32(0) + Int32(6) +
        Int32(0) + Int32(2) + Int32(0) + Int32(0) + Int32(0) + Int32(0) + Int32(0) + Int32(0) +
        Int32(0);
    EXPECT_EQ(ReadFile(dir / "ItemList.vkit"), expected);

    const auto big = Copy("items-openpyxl.xlsx", "big.xlsx");
    // ASSERT, since without the file the offsets below would lie past the end of the data and
    // substr would throw.
    ASSERT_EQ(Run({"export-items", big, "--sheet", "1", "--output", "out.vkit"}).status, 0);
    const std::string bytes = ReadFile(dir / "out.vkit");
    // Forty items and nothing else; the caption row is not exported.
    ASSERT_EQ(bytes.size(), 40u * 576u);
    // The sixth record starts at 5 * 576. Its integers begin at 516, so 540 is the seventh of
    // them. 1.5 is cut to 1, not rounded to 2.
    EXPECT_EQ(bytes.substr(5 * 576 + 540, 4), Int32(1));          // AtkSpd 1.5 of No 1006
    // Part is the third text field, at 4 + 128 + 128 = 260. An empty cell must give 128 zeros, or
    // every later field would shift.
    EXPECT_EQ(bytes.substr(34 * 576 + 260, 128), TextField(u"")); // the empty Part
}

TEST_F(ItemCommandsTest, AFailedExportSaysSoAndLeavesWhatWasThere)
{
    const auto book = Copy("one-sheet.xlsx");
    // A folder under the output's name can't be replaced by a file; the other path fails because
    // its parent folder doesn't exist.
    std::filesystem::create_directory(dir / "taken.vkit");
    for (const char* output : {"no/such/folder/ItemList.vkit", "taken.vkit"}) {
        auto result = Run({"export-items", book, "--sheet", "1", "--output", output});
        EXPECT_EQ(result.status, 1) << output;
        // rfind with position 0 matches only at the very start, so both messages are checked in
        // this order with nothing before them. What follows the last colon depends on the cause.
        EXPECT_EQ(result.err.rfind("데이터 오류: 등록된 캐릭터 리스트가 없습니다\nexport-items: " +
                                       std::string(output) + " could not be written: ",
                                   0),
                  0u)
            << result.err;
    }
    // The system's reason, after the file.
    EXPECT_NE(Run({"export-items", book, "--sheet", "1", "--output", "no/such/ItemList.vkit"})
                  .err.find(": No such file or directory\n"),
              std::string::npos);
    // Here the whole reason is checked: the export refuses anything that is not a regular file
    // before replacing it.
    auto images =
        Run({"export-images", Copy("items-libreoffice.xlsx", "lo.xlsx"), "--output", "taken.vkit"});
    EXPECT_EQ(images.status, 1);
    EXPECT_NE(images.err.find("export-images: taken.vkit could not be written: cannot replace "
                              "taken.vkit: it is not a regular file\n"),
              std::string::npos)
        << images.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.vkit"));
}

// A sheet cut in half: the import says why with status 1, and no file is written or replaced.
TEST_F(ItemCommandsTest, ADamagedSheetFailsTheCommandAndWritesNothing)
{
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
        // Character 19 of the part name is the sheet's digit, giving cut-1.xlsx and cut-2.xlsx.
        const std::string book = std::string("cut-") + part[19] + ".xlsx";
        test::RewriteZip(
            DataPath("items/items-libreoffice.xlsx"), dir / book,
            [&](const std::string& name, const std::string& bytes) -> std::optional<std::string> {
                // All other parts are passed on unchanged, so the archive stays readable and only
                // the XML of one sheet breaks off in the middle.
                return name == part ? bytes.substr(0, bytes.size() / 2) : bytes;
            });
        // An earlier good export is put in place first, so that the test notices both a replaced
        // file and an emptied one.
        test::WriteFile(dir / "Old.vkit", "good");
        const bool items = part == std::string("xl/worksheets/sheet1.xml");
        // export-images fails whichever sheet is cut, as the item sheet is imported too. The item
        // commands are tried only with the item sheet cut.
        std::vector<std::vector<std::string>> runs = {
            {"export-images", book, "--output", "Old.vkit"}};
        if (items) {
            runs.push_back({"table", book, "--sheet", "1"});
            runs.push_back({"export-items", book, "--sheet", "1", "--output", "Old.vkit"});
        }
        for (const auto& args : runs) {
            auto result = Run(args);
            EXPECT_EQ(result.status, 1) << args[0] << " " << part;
            EXPECT_EQ(result.out, "") << args[0];
            EXPECT_NE(result.err.find("not well-formed"), std::string::npos) << result.err;
            // The message of success must not appear beside the error.
            EXPECT_EQ(result.err.find("Complete"), std::string::npos) << result.err;
            EXPECT_EQ(ReadFile(dir / "Old.vkit"), "good") << args[0] << " " << part;
        }
    }
}

TEST_F(ItemCommandsTest, ExportImagesWritesEveryRowOfWorksheetTwo)
{
    const auto book = Copy("items-libreoffice.xlsx");
    auto result = Run({"export-images", book});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Complete: 이미지 인덱스 익스포트 완료\n");
    // The same bytes as the list written independently from the same six rows.
    EXPECT_EQ(ReadFile(dir / "AnimationList.vkal"),
              ReadFile(DataPath("fixtures/AnimationList.vkal")));

    // No image worksheet apart from the item worksheet: an error, and no empty list.
    const auto one = Copy("one-sheet.xlsx", "one.xlsx");
    // Two ways to have no image table: the workbook has only one worksheet, or worksheet 2, where
    // images are always looked for, was chosen as the item sheet.
    const struct
    {
        std::vector<std::string> args;
        std::string why;
    } refusals[] = {
        {{"export-images", one, "--output", "a.vkal"},
         "export-images: one.xlsx: no image table was read: the workbook has no worksheet 2\n"},
        {{"export-images", book, "--sheet", "Images", "--output", "a.vkal"},
         "export-images: book.xlsx: no image table was read: the image table is worksheet 2, "
         "which is the item worksheet here\n"},
    };
    for (const auto& r : refusals) {
        auto refused = Run(r.args);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, r.why);
    }
    // Both refused runs name the same output, so one check covers them.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.vkal"));
}

TEST_F(ItemCommandsTest, ARejectedScriptRunsNothingAndLeavesTheWorkbookAlone)
{
    const auto book = Copy("items-openpyxl.xlsx");
    const std::string before = ReadFile(dir / book);
    struct Case
    {
        std::string badLine;
        std::string reason;
    };
    // The bad lines cover each stage of the check: unknown command, spaces in place of tabs, wrong
    // number of fields, unknown field, and a value that is not allowed. The line extract with a
    // tab has its field, but the field is empty.
    const Case cases[] = {
        {"frob", "line 4: unknown command: frob"},
        {"set NameE Sword",
         "line 4: unknown command: set NameE Sword (fields are separated by TAB"},
        {"stats ", "(fields are separated by TAB"},
        {"apply\tnow", "line 4: wrong number of fields for apply"},
        {"set\tNameK", "line 4: wrong number of fields for set"},
        {"set\tColour\tred", "line 4: unknown field: Colour"},
        {"set\tPart\tSHIELD", "line 4: 'SHIELD' is no item of Part"},
        {"set\tMagic\tfire", "line 4: 'fire' is no item of Magic"},
        {"tab\t9", "line 4: not a tab: 9"},
        {"pick\tfirst", "line 4: not a row number: first"},
        {"image-set\tDepth\t3", "line 4: unknown image field: Depth"},
        {"extract\t", "line 4: extract needs a file name"},
        {"char-set\tHair\tred", "line 4: unknown character field: Hair"},
    };
    for (const auto& c : cases) {
        const std::string script = "# rename the first ring\npick\t0\nsave\n" + c.badLine + "\n";
        auto result = Run({"edit", book, "--sheet", "1"}, script);
        EXPECT_EQ(result.status, 2) << c.badLine;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile(dir / book), before);
    }
}

TEST_F(ItemCommandsTest, MessagesArePrintedAndTheScriptGoesOnWithoutTouchingTheFile)
{
    const auto book = Copy("items-openpyxl.xlsx");
    const std::string before = ReadFile(dir / book);
    // Saved as a Windows editor saves it: byte order mark and CR LF.
    test::WriteFile(dir / "script.txt",
                    "\xEF\xBB\xBFtab\t7\r\npick\t0\r\nset\tNo\t1002\r\napply\r\n"
                    "set\tNo\t7100\r\nadd\r\npick\t1\r\ndelete\r\n\r\n"
                    "print\t0\r\n");
    // No 1002 is taken, so apply only prints a message. No 7100 is free, so add makes a second
    // ring from the same fields. Row 1 of the tab, 7002, is then deleted. A refused edit does not
    // change the status.
    auto result = Run({"edit", book, "--sheet", "1", "--script", "script.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("No오류: 같은 No가 있습니다.\n"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("\n7100\t힘의 반지\t"), std::string::npos);
    // print 0 shows the table of all items, so a missing 7002 was really deleted and not just
    // moved to another tab.
    EXPECT_EQ(result.out.find("\n7002\t"), std::string::npos);
    // Without "save" nothing reaches the workbook file.
    EXPECT_EQ(ReadFile(dir / book), before);
}

TEST_F(ItemCommandsTest, ADesignersSessionEndToEnd)
{
    const auto book = Copy("items-libreoffice.xlsx");
    // Row numbers belong to the current tab and move up after a delete, so the second pick of row
    // 0 finds 4002. The undo brings back only that one, and 4001 stays deleted. Adding or removing
    // a script line changes the line number expected in the save message.
    const std::string script = "tab\t1\n"
                               "pick\t1\n" // 1002
                               "set\tPart\tRING\n"
                               "set\tAtk\t25\n"
                               "apply\n"
                               "set\tNo\t1010\n"
                               "set\tNameE\tNew Blade\n"
                               "add\n"
                               "tab\t4\n"
                               "pick\t0\n" // 4001
                               "delete\n"
                               "pick\t0\n" // 4002
                               "delete\n"
                               "undo\n"
                               "image-pick\t2\n"
                               "image-set\tFrameNums\t5\n"
                               "image-apply\n"
                               "image-pick\t4\n"
                               "image-delete\n"
                               "save\n"
                               "extract\tItemList.vkit\n"
                               "export-images\tAnimationList.vkal\n"
                               "print-images\n";
    auto result = Run({"edit", book, "--sheet", "Items"}, script);
    ASSERT_EQ(result.status, 0) << result.err;
    // The list began with six images. Deleting row 4 moves the last one up, so staff_6f.tga now
    // has index 4 and the indices stay without a gap.
    EXPECT_EQ(result.out, "Index\tFileName\tFrameNums\tWidth\tHeight\n"
                          "0\tsword_4f.png\t4\t128\t40\n"
                          "1\thelm_2f.bmp\t2\t64\t40\n"
                          "2\tarmor_3f.tga\t5\t96\t40\n"
                          "3\tring_1f.png\t1\t32\t32\n"
                          "4\tstaff_6f.tga\t6\t192\t40\n");
    // The save says what it wrote.
    EXPECT_EQ(result.err, "edit: line 20: save: saved " + (dir / book).string() +
                              ": the item rows of worksheet 1 (\"Items\") and the 5 image rows of "
                              "worksheet 2 (\"Images\")\n"
                              "Complete: Save Complete\nComplete: 이미지 인덱스 익스포트 완료\n");
    // One item added and one deleted leave forty again, so the size alone would not show the
    // edits; the reopened table below does.
    EXPECT_EQ(ReadFile(dir / "ItemList.vkit").size(), 40u * 576u);

    // What the saved workbook holds when it is opened again.
    auto all = Run({"table", book, "--sheet", "1"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("\n1002\t강철 장검\tSteel Longsword\tRING\t무기\t0\t25\t"),
              std::string::npos);
    EXPECT_NE(all.out.find("\n1010\t강철 장검\tNew Blade\tRING\t"), std::string::npos);
    EXPECT_EQ(all.out.find("\n4001\t"), std::string::npos);
    EXPECT_NE(all.out.find("\n4002\t"), std::string::npos);
    // The heading and forty items.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 41);
    auto ring = Run({"table", book, "--sheet", "1", "--tab", "7"});
    // The first newline ends the heading, so equal positions mean that 1002 is the first row below
    // it. Its new Part has moved it to the ring tab.
    EXPECT_EQ(ring.out.find("\n1002\t"), ring.out.find('\n')); // first among the rings
    auto images = Run({"export-images", book, "--output", "again.vkal"});
    // The first list came from the session's memory and this one from the saved file; equal bytes
    // mean the image edits were saved in full.
    EXPECT_EQ(ReadFile(dir / "again.vkal"), ReadFile(dir / "AnimationList.vkal"));
}

TEST_F(ItemCommandsTest, RedoMakesTheUndoneEditsAgain)
{
    // These lines make three undoable edits: one apply, one add and one delete.
    const std::string edits = "tab\t1\npick\t1\nset\tAtk\t25\napply\n"
                              "set\tNo\t1010\nadd\ntab\t4\npick\t0\ndelete\n";
    // The same edits without undo give the table that redo has to reach.
    const auto direct =
        Run({"edit", Copy("items-openpyxl.xlsx", "direct.xlsx"), "--sheet", "1"}, edits + "save\n");
    ASSERT_EQ(direct.status, 0) << direct.err;
    // Three undos lead back to the imported table, which print 0 shows. Three redos repeat the
    // edits, and the fourth finds nothing to redo and must do no harm.
    const auto redone = Run({"edit", Copy("items-openpyxl.xlsx", "redone.xlsx"), "--sheet", "1"},
                            edits + "undo\nundo\nundo\nprint\t0\nredo\nredo\nredo\nredo\nsave\n");
    ASSERT_EQ(redone.status, 0) << redone.err;
    EXPECT_EQ(redone.out, Tsv("items-openpyxl.tsv"));
    EXPECT_EQ(Run({"table", "redone.xlsx", "--sheet", "1"}).out,
              Run({"table", "direct.xlsx", "--sheet", "1"}).out);
}

TEST_F(ItemCommandsTest, AFailedSaveStopsTheScriptWithStatusOne)
{
    const auto book = Copy("one-sheet.xlsx");
    // With no option given, permissions replaces the whole mode, which takes away the write
    // permission that Copy added.
    std::filesystem::permissions(dir / book, std::filesystem::perms::owner_read);
    // The print after the failed save would fill standard output if the script went on.
    auto result = Run({"edit", book, "--sheet", "1"}, "pick\t0\nset\tAtk\t1\napply\nsave\nprint\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("edit: line 4: save: the workbook could not be saved"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
}

// An export over the workbook being edited (the file itself, a link to it or a second name of
// it) would destroy it: refused, and the workbook stays as it was.
TEST_F(ItemCommandsTest, AnExportNeverReplacesTheOpenWorkbook)
{
    const auto book = Copy("items-libreoffice.xlsx");
    const std::string original = ReadFile(dir / book);
    // The link's target is a bare name and is resolved from the folder of the link, so it points
    // to the copy beside it.
    std::filesystem::create_symlink(book, dir / "link.xlsx");
    // A hard link has a path of its own and resolves to nothing else, so comparing paths would
    // miss it; the files themselves have to be compared.
    std::filesystem::create_hard_link(dir / book, dir / "same.xlsx");
    // The last case turns the first ones round: the workbook is opened through the link and the
    // output is its real name.
    const std::vector<std::vector<std::string>> commands = {
        {"export-items", book, "--sheet", "1", "--output", book},
        {"export-items", book, "--sheet", "1", "--output", "link.xlsx"},
        {"export-images", book, "--output", "same.xlsx"},
        {"export-images", "link.xlsx", "--output", book},
    };
    for (const auto& args : commands) {
        auto result = Run(args);
        EXPECT_EQ(result.status, 1) << args[0] << " " << args.back();
        EXPECT_NE(result.err.find("the workbook being edited"), std::string::npos) << result.err;
    }
    // The same file spelled another way. Unlike a refused edit, a refused export ends the script,
    // so print is not reached.
    auto script = Run({"edit", book, "--sheet", "1"}, "extract\t./" + book + "\nprint\n");
    EXPECT_EQ(script.status, 1);
    EXPECT_NE(script.err.find("edit: line 1: extract: ./" + book + " could not be written: it is"),
              std::string::npos)
        << script.err;
    EXPECT_EQ(script.out, "");
    EXPECT_EQ(ReadFile(dir / book), original);
    // An export that put a new file in place of the link would leave the workbook intact but
    // destroy the link.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xlsx"));
}

// Sheet names match as spreadsheets match them, letter case aside; a chart sheet is named as one.
TEST_F(ItemCommandsTest, SheetNamesMatchWithoutLetterCaseAndAChartSheetSaysWhatItIs)
{
    const auto book = Copy("chart-sheet.xlsx");
    for (const char* sheet : {"Items", "items", "ITEMS"}) {
        auto result = Run({"table", book, "--sheet", sheet});
        EXPECT_EQ(result.status, 0) << sheet << result.err;
        EXPECT_NE(result.out.find("\n101\t검\tSword\t"), std::string::npos) << sheet;
    }
    // Chart sheets are also found without regard to letter case, and the message repeats the name
    // as it was typed.
    for (const char* sheet : {"Chart1", "chart1"}) {
        auto result = Run({"table", book, "--sheet", sheet});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "table: book.xlsx: " + std::string(sheet) +
                                  " is a chart sheet, not a worksheet; items and images are read "
                                  "from worksheets only\n");
    }
    auto missing = Run({"table", book, "--sheet", "Itemz"});
    EXPECT_EQ(missing.status, 1);
    // The list of sheets offers only worksheets, so Chart1 is left out.
    EXPECT_NE(missing.err.find("has no sheet Itemz (its sheets: Items, Images)"), std::string::npos)
        << missing.err;
}

// Image commands with no image table to work on say why; the script goes on with status 0.
TEST_F(ItemCommandsTest, ImageCommandsWithoutAnImageTableSayWhy)
{
    // Each of the three commands needs the image table in its own way: picking a row, adding one
    // and printing all.
    const std::string script = "image-pick\t0\nimage-add\nprint-images\n";
    const std::string noSheet = "no image table was read: the workbook has no worksheet 2";
    const std::string itemSheet =
        "no image table was read: the image table is worksheet 2, which is the item worksheet here";
    const std::string empty = "the image table is empty: worksheet 2 (\"Images\"), where it is "
                              "read from, holds no rows below its captions";
    // The whole of standard error is compared, so a case also fails when a command says more than
    // expected.
    const struct
    {
        std::string book;
        std::string sheet;
        std::string err;
    } cases[] = {
        {"one-sheet.xlsx", "1",
         "edit: line 1: image-pick: " + noSheet + "\nedit: line 2: image-add: " + noSheet +
             "; image edits are never saved\nedit: line 3: print-images: " + noSheet + "\n"},
        {"items-openpyxl.xlsx", "Images",
         "edit: line 1: image-pick: " + itemSheet + "\nedit: line 2: image-add: " + itemSheet +
             "; image edits are never saved\nedit: line 3: print-images: " + itemSheet + "\n"},
        // Added to an empty table, the row is real: only the pick before it had nothing.
        {"chart-sheet.xlsx", "Items", "edit: line 1: image-pick: " + empty + "\n"},
    };
    for (const auto& c : cases) {
        // The prefix keeps the copies apart, and the last one is used again after the loop.
        const auto book = Copy(c.book, "b-" + c.book);
        auto result = Run({"edit", book, "--sheet", c.sheet}, script);
        EXPECT_EQ(result.status, 0) << c.book;
        EXPECT_EQ(result.err, c.err) << c.book;
    }
    // The script had no save, so the image row it added is gone and the table is empty again. An
    // empty table is still exported with status 0 and a remark, while a missing one is an error.
    auto exported = Run({"export-images", "b-chart-sheet.xlsx", "--output", "a.vkal"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.err,
              "Complete: 이미지 인덱스 익스포트 완료\nexport-images: " + empty + "\n");
}

// A command that does nothing says so on standard error; it is no failure.
TEST_F(ItemCommandsTest, ScriptCommandsThatDoNothingSaySo)
{
    const auto book = Copy("items-openpyxl.xlsx");
    auto result = Run({"edit", book, "--sheet", "Items"},
                      "pick\t999\napply\ndelete\nundo\nenter\ntab\t7\npick\t-1\n"
                      "image-pick\t99\nimage-apply\nimage-delete\nchar-apply\nchar-delete\n"
                      "select\t2\t40\t-3\nchar-select\t4\nchar-enter\nredo\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "edit: line 1: pick: tab 0 has no row 999 (rows 0 to 39); nothing is picked\n"
              "edit: line 2: apply: no item is picked; nothing applied\n"
              "edit: line 3: delete: no row of the tab is selected; nothing deleted\n"
              "edit: line 4: undo: nothing to undo\n"
              "edit: line 5: enter: no row of the tab is selected; nothing shown\n"
              "edit: line 7: pick: tab 7 has no row -1 (rows 0 to 4); nothing is picked\n"
              "edit: line 8: image-pick: the image table has no row 99 (rows 0 to 5); nothing is "
              "picked\n"
              "edit: line 9: image-apply: no image row is picked; nothing applied\n"
              "edit: line 10: image-delete: no image row is selected; nothing deleted\n"
              "edit: line 11: char-apply: no character is picked; nothing applied\n"
              "edit: line 12: char-delete: no character is selected; nothing deleted\n"
              "edit: line 13: select: tab 7 has no row 40, -3; left out of the selection\n"
              "edit: line 14: char-select: the character list has no row 4; left out of the "
              "selection\n"
              "edit: line 15: char-enter: no character is selected; nothing shown\n"
              "edit: line 16: redo: nothing to redo\n");
}

// A row past 3000 is never read: the import says so, and a Delete, which would leave a hole
// among such rows, is refused.
TEST_F(ItemCommandsTest, RowsPastTheLimitAreToldAndADeleteIsRefused)
{
    const auto book = Copy("past-the-limit.xlsx");
    const std::string before = ReadFile(dir / book);
    // The notice comes from the import, so table and edit both print it, and it does not change
    // the status.
    const std::string told = "Import: Not everything is shown: the worksheet uses rows up to "
                             "3005, past the 3000 that are read. Delete and Undo of a Delete stay "
                             "off while it is so.\n";
    auto table = Run({"table", book, "--sheet", "1"});
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.err, told);
    // The refused delete does not stop the script. The save after it has nothing to write, and the
    // file must keep its bytes.
    auto edit = Run({"edit", book, "--sheet", "1"}, "pick\t0\ndelete\nsave\n");
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_NE(edit.err.find(told + "Delete: Delete would rewrite the worksheet, but the worksheet "
                                   "uses rows up to 3005, past the 3000 that are read; nothing was "
                                   "changed.\nedit: line 2: delete: nothing deleted\n"),
              std::string::npos)
        << edit.err;
    // The table is read again to show that no row was lost or moved.
    EXPECT_EQ(Run({"table", book, "--sheet", "1"}).out, table.out);
    EXPECT_EQ(ReadFile(dir / book), before);
}

} // namespace
} // namespace velmora
