// The character commands of velmora-cli edit, run as a user runs them: in a folder holding
// the workbook and CharList.vkls (0 전사, 1 궁수, 2 마법사, 3 도적).
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora {
namespace {

using test::RunCli;
using test::TempDir;

// The heading line that both print-chars and dump write before the rows, so it also stands alone
// when the list is empty.
const std::string kCaptions =
    "Idx\tNameK\tNameE\tWeapon\tHead\tBody\tPants\tHand\tFoot\tRing\tEtc\n";
const std::string kDataError = "데이터 오류: 등록된 캐릭터 리스트가 없습니다\n";

// Builds the text one stats command prints: a label, a tab and a value on each line. The values
// must come in label order, and at() throws if fewer than 13 are given.
std::string StatLines(const std::vector<std::string>& values)
{
    static const char* labels[] = {
        "공격 타입", "공격력",    "방어력", "마법 공격력", "마법 방어력", "사정 거리", "공격 속도",
        "이동 타입", "이동 속도", "무게",   "마나",        "재배치 속도", "HP"};
    std::string lines;
    for (std::size_t i = 0; i < 13; ++i)
        lines += std::string(labels[i]) + "\t" + values.at(i) + "\n";
    return lines;
}

// A fresh working folder for each instance, so a script that saves or deletes works on copies and
// leaves the shared test data as it was.
struct Folder
{
    explicit Folder(bool withCharacters = true)
    {
        std::filesystem::copy_file(test::DataPath("items/items-openpyxl.xlsx"), dir / "items.xlsx");
        if (withCharacters)
            std::filesystem::copy_file(test::DataPath("fixtures/CharList.vkls"),
                                       dir / "CharList.vkls");
    }
    // The command runs inside the folder, so the workbook and CharList.vkls are found by bare
    // name.
    test::CliResult Edit(const std::string& script)
    {
        return RunCli({"edit", "items.xlsx", "--sheet", "Items"}, dir.path(), script);
    }
    // Reads the list back with a separate run of the program, so it shows what reached the disk,
    // not what the edit held in memory.
    std::string Dump() { return RunCli({"dump", "CharList.vkls"}, dir.path()).out; }
    std::string Bytes() { return test::ReadFile(dir / "CharList.vkls"); }

    TempDir dir;
};

TEST(CharacterScript, ShowsEquipsEditsAddsDeletesAndSaves)
{
    Folder folder;
    // Applying the edits turns Rogue into Thief and Etc 9999 into 8001. Picking row 9 then clears
    // the edits, so char-add appends a blank character. Deleting row 1, the archer, moves the
    // later ones up: Mage becomes 1, Thief 2 and the new one 3.
    const auto result = folder.Edit("stats\n"
                                    "char-pick\t2\n"
                                    "stats\n"
                                    "char-pick\t3\n" // Etc 9999: no item, nothing counted
                                    "stats\n"
                                    "char-choose\tEtc\t0\n"
                                    "char-choose\tWeapon\t0\n"
                                    "stats\n"
                                    "char-set\tNameE\tThief\n"
                                    "char-apply\n"
                                    "char-pick\t9\n" // below the rows: empty edits
                                    "char-add\n"
                                    "char-select\t3\t1\n"
                                    "char-delete\n" // two selected: nothing deleted
                                    "char-select\t1\n"
                                    "char-enter\n"
                                    "char-delete\n"
                                    "print-chars\n"
                                    "char-save\n");
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string rows = "0\t전사\tWarrior\t1002\t2003\t3004\t4004\t5003\t6003\t7001\t8001\n"
                             "1\t마법사\tMage\t1008\t2004\t3001\t4001\t5001\t6002\t7002\t8002\n"
                             "2\t도적\tThief\t1001\t2002\t3005\t4002\t5002\t6001\t7003\t8001\n";
    // Before any pick, stats prints its labels with empty values. The last two blocks are the same
    // character before and after the choices: with Etc 8001 in place of the unknown 9999, attack
    // goes from 4 to 6 and HP from 30 to 80.
    EXPECT_EQ(result.out, StatLines({"", "", "", "", "", "", "", "", "", "", "", "", ""}) +
                              StatLines({"FIRE", "4", "6", "37", "29", "7", "9", "AIR", "5", "8",
                                         "155", "10", "15"}) +
                              StatLines({"NONE", "4", "18", "7", "3", "1", "15", "LAND", "3", "14",
                                         "15", "3", "30"}) +
                              StatLines({"NONE", "6", "18", "7", "3", "1", "15", "LAND", "3", "14",
                                         "15", "8", "80"}) +
                              kCaptions + rows + "3\t\t\t\t\t\t\t\t\t\t\n");
    // A refused command is reported with its script line, but the script goes on and still ends
    // with status 0. The save's success message goes to the error stream as well, which keeps the
    // output to data alone.
    EXPECT_EQ(result.err, "edit: line 11: char-pick: the character list has no row 9 (rows 0 to "
                          "3); nothing is picked\nedit: line 14: char-delete: several characters "
                          "are selected; nothing deleted\nComplete: Save Complete\n");
    // The added row's slots print as blanks while editing, yet read back as 0 once saved.
    EXPECT_EQ(folder.Dump(), kCaptions + rows + "3\t\t\t0\t0\t0\t0\t0\t0\t0\t0\n");
}

TEST(CharacterScript, ChoosingAnEntryTheListLacksChangesNothing)
{
    Folder folder;
    // Hand has three entries, numbered 0 to 2, so 3 is the first one past the end and -1 lies
    // before the start. The char-apply that follows would write a wrong choice into the row if
    // either had been taken.
    const auto result = folder.Edit("char-pick\t0\n"
                                    "char-choose\tHand\t3\n"
                                    "char-choose\tHand\t-1\n"
                                    "char-apply\n"
                                    "stats\n"
                                    "print-chars\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "edit: line 2: char-choose: Hand has no entry 3 (it has 3); nothing "
                          "chosen\n"
                          "edit: line 3: char-choose: Hand has no entry -1 (it has 3); nothing "
                          "chosen\n");
    // The warrior keeps Hand 5003. The -7 shows that a total may fall below zero and is printed as
    // it is.
    EXPECT_EQ(result.out, StatLines({"NONE", "24", "55", "0", "0", "1", "6", "LAND", "-7", "48",
                                     "0", "5", "137"}) +
                              kCaptions +
                              "0\t전사\tWarrior\t1002\t2003\t3004\t4004\t5003\t6003\t7001\t8001\n"
                              "1\t궁수\tArcher\t1005\t2001\t3002\t4002\t5002\t6001\t7004\t0\n"
                              "2\t마법사\tMage\t1008\t2004\t3001\t4001\t5001\t6002\t7002\t8002\n"
                              "3\t도적\tRogue\t1001\t2002\t3005\t4002\t5002\t6001\t7003\t9999\n");
}

TEST(CharacterScript, WithoutACharacterListTheEditGoesOnAndTheSaveCreatesIt)
{
    Folder folder(false);
    // No character is picked: char-set fills the edits, and char-add makes a row of them.
    const auto result = folder.Edit("print-chars\n"
                                    "char-set\tNameK\t새 캐릭터\n"
                                    "char-set\tRing\t7005\n"
                                    "char-add\n"
                                    "char-save\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kCaptions);
    // The missing list is reported once, and the status stays 0 because it doesn't stop the
    // script.
    EXPECT_EQ(result.err, kDataError + "Complete: Save Complete\n");
    // The first character of a new list gets Idx 0; slots that were not set are stored as 0 and
    // the unset NameE stays empty.
    EXPECT_EQ(folder.Dump(), kCaptions + "0\t새 캐릭터\t\t0\t0\t0\t0\t0\t0\t7005\t0\n");
}

TEST(CharacterScript, AFailedSaveStopsTheScriptWithStatusOneAndSaysWhy)
{
    Folder folder;
    // Left readable but not writable, so the trouble shows up when char-save tries to replace the
    // file.
    std::filesystem::permissions(folder.dir / "CharList.vkls", std::filesystem::perms::owner_read);
    const auto result = folder.Edit("char-add\nchar-save\nprint-chars\n");
    EXPECT_EQ(result.status, 1);
    // print-chars would have written at least the captions; empty output proves that nothing after
    // the failed save ran.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kDataError +
                              "edit: line 2: char-save: CharList.vkls could not be written: cannot "
                              "replace ./CharList.vkls, it is read-only: Permission denied\n");
}

// The command line cannot ask, so it refuses what the window would ask about.
TEST(CharacterScript, AListThatCouldNotBeReadOrChangedSinceIsNotReplaced)
{
    {
        Folder folder(false);
        // A folder where the file should be: it can be neither read nor replaced.
        std::filesystem::create_directory(folder.dir / "CharList.vkls");
        const auto result = folder.Edit("char-add\nchar-save\nprint-chars\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, kDataError + "edit: line 2: char-save: CharList.vkls not replaced: "
                                           "CharList.vkls exists but could not be read when it "
                                           "was loaded\n");
        // The refusal must leave what stood there in place, here the folder itself.
        EXPECT_TRUE(std::filesystem::is_directory(folder.dir / "CharList.vkls"));
    }
    {
        // Another program's list, here the image export's, written after the start.
        Folder folder;
        // export-images overwrites the list after the edit has loaded it and before char-save,
        // which must notice the change.
        const auto result =
            folder.Edit("char-add\nexport-images\tCharList.vkls\nchar-save\nprint-chars\n");
        EXPECT_EQ(result.status, 1);
        // Looks for the refusal anywhere in the error text, so other messages of the same run
        // don't matter here.
        EXPECT_NE(result.err.find("edit: line 3: char-save: CharList.vkls not replaced: "
                                  "CharList.vkls changed on disk since it was loaded\n"),
                  std::string::npos)
            << result.err;
        // 6 * 144 = 864 bytes is the exported list, still whole: char-save has not written the
        // characters over it.
        EXPECT_EQ(folder.Bytes().size(), 6u * 144u);
    }
}

TEST(CharacterScript, ABadLineStopsTheScriptBeforeAnythingRuns)
{
    struct Case
    {
        std::string badLine;
        std::string reason;
    };
    // Names must match in case too, so namek is refused although NameK is a field, and Idx cannot
    // be set. These are faults of form; a well-formed row number that the list lacks, such as 9,
    // is reported only when its line runs.
    const Case cases[] = {
        {"char-choose\tShield\t0", "unknown slot: Shield"},
        {"char-choose\tWeapon\tfirst", "not an entry number: first"},
        {"char-choose\tWeapon", "wrong number of fields for char-choose (char-choose SLOT ENTRY)"},
        {"char-set\tIdx\t5", "unknown character field: Idx"},
        {"char-set\tnamek\tx", "unknown character field: namek"},
        {"char-pick\t1.5", "not a row number: 1.5"},
        {"char-pick", "wrong number of fields for char-pick (char-pick ROW)"},
        {"char-select\t0\tx", "not a row number: x"},
        {"char-save\tOther.vkls", "wrong number of fields for char-save (char-save)"},
        {"stats\t1", "wrong number of fields for stats (stats)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badLine);
        // A new folder for each case, so one that did change the list could not affect the next.
        Folder folder;
        // The lines ahead of the bad one would delete a character and save, so running even part
        // of the script would show in the file. The bad line is the sixth because the "# x" line
        // is counted too.
        const auto result = folder.Edit("char-pick\t0\nchar-delete\nchar-save\nprint-chars\n# x\n" +
                                        c.badLine + "\n");
        // Status 2 marks a script refused before it starts, unlike the 1 of a save that fails
        // while running.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("line 6: " + c.reason), std::string::npos) << result.err;
        // Byte for byte the original list, so neither the delete nor the save took place.
        EXPECT_EQ(folder.Bytes(), test::ReadFile(test::DataPath("fixtures/CharList.vkls")));
    }
}

} // namespace
} // namespace velmora
