// velmora-cli diff, merge and vcs-config as a designer and a version-control system run them.
#include "characters/character_list_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace velmora {
namespace {

using test::DataPath;
using test::ReadFile;
using test::RunCli;

// Runs diff, merge and vcs-config on stored versions of one workbook and checks exit status,
// printed text and written files. Status 0 means equal, merged or printed, 1 means different or in
// conflict, and 2 means wrong arguments or a workbook that cannot be opened. Stored versions are
// read in place through Version, while a workbook that a command may overwrite is first copied
// into the fixture's temporary folder. Merge results are judged by running diff against the stored
// merged version, so a broken diff makes the merge tests meaningless too.
std::string Version(const std::string& name, const std::string& writer = "xlsxwriter")
{
    return DataPath("diff/" + writer + "/" + name + ".xlsx").string();
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so files written into dir by one test are never
// seen by the next.
class DiffMergeTest : public ::testing::Test
{
protected:
    // The command starts in dir, so bare names such as ours.xlsx mean the copies there and not the
    // stored versions.
    test::CliResult Run(const std::vector<std::string>& args) { return RunCli(args, dir.path()); }
    // A shell script run in the folder: its status and what it printed, both streams.
    std::pair<int, std::string> Shell(const std::string& script)
    {
        // Both script files are replaced on each call. In the git test they lie in the work tree,
        // so its git add -A commits them along with the workbook.
        test::WriteFile(dir / "script.sh", script);
        // The redirection belongs to sh and takes effect after cd, which puts script.out into dir.
        // Standard error is joined second because it has to follow standard output into the file.
        const std::string command = "cd '" + dir.path().string() +
                                    "' && sh script.sh > script.out 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code: on Linux a script ending with 1
        // gives 256 here. A shell that did not exit normally becomes -1, which no real exit code
        // equals.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / "script.out")};
    }
    test::TempDir dir;
};

TEST_F(DiffMergeTest, DiffTellsItemsAndFieldsWithTheStatusOfDiff)
{
    auto equal = Run({"diff", Version("base"), Version("base")});
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_TRUE(Has(equal.out, "no differences")) << equal.out;

    auto text = Run({"diff", Version("base"), Version("ours")});
    EXPECT_EQ(text.status, 1) << text.err;
    // Each piece is searched for separately, so their order is not checked. The indent tells the
    // level, two spaces for an item and six for a field, and the closing newline keeps 14 from
    // matching a longer number.
    for (const char* line : {"Items\n", "  ~ 1001 낡은 단검\n", "      Atk: 12 → 14\n",
                             "  ~ 2001 가죽 투구\n", "      NameE: Leather cap → Leather hood\n",
                             "  + 4001 가죽 바지: NameE Leather pants, Part PANTS",
                             "Images\n", "      Width: 96 → 128\n"})
        EXPECT_TRUE(Has(text.out, line)) << line << "\n" << text.out;
    EXPECT_FALSE(Has(text.out, "\x1b[")) << "no colour off a terminal";
    // Output is captured here and is no terminal, so colour has to be forced to appear; 32 is the
    // terminal code for green.
    EXPECT_TRUE(Has(Run({"diff", "--color", "always", Version("base"), Version("ours")}).out,
                    "\x1b[32m"));

    // An item that got a new number is paired with its old self and told as one change, 1002 →
    // 1102, not as one item removed and another added.
    auto renumbered = Run({"diff", Version("base"), Version("theirs")});
    EXPECT_TRUE(Has(renumbered.out, "  ~ 1002 → 1102 강철 장검 (renumbered)\n")) << renumbered.out;
    EXPECT_TRUE(Has(renumbered.out, "  - 9001 반지\n")) << renumbered.out;
    // Moved rows alone already count as a difference and give status 1, but the moved items must
    // not be listed as changed as well.
    auto sorted = Run({"diff", Version("ours"), Version("ours-sorted")});
    EXPECT_EQ(sorted.status, 1);
    EXPECT_TRUE(Has(sorted.out, "~ order: 4 items moved")) << sorted.out;
    EXPECT_FALSE(Has(sorted.out, "  ~ 1001")) << sorted.out;

    // TSV has one line per field. An added item has no old value, so its line for No holds two
    // tabs in a row before 4001.
    auto tsv = Run({"diff", "--format", "tsv", Version("base"), Version("ours")});
    EXPECT_EQ(tsv.status, 1);
    EXPECT_TRUE(Has(tsv.out, "table\tchange\tkey\tlabel\tfield\told\tnew\n")) << tsv.out;
    EXPECT_TRUE(Has(tsv.out, "Items\tchanged\t1001\t낡은 단검\tAtk\t12\t14\n")) << tsv.out;
    EXPECT_TRUE(Has(tsv.out, "Items\tadded\t4001\t가죽 바지\tNo\t\t4001\n")) << tsv.out;
    // The expected piece stops before the bracket that closes the fields, so further changed
    // fields after Atk would not fail it.
    auto json = Run({"diff", "--format", "json", Version("base"), Version("ours")});
    EXPECT_TRUE(Has(json.out, R"("change":"changed","oldKey":"1001","newKey":"1001","label":"낡은 단검","fields":[{"field":"Atk","old":"12","new":"14"})"))
        << json.out;
    EXPECT_TRUE(Has(json.out, R"("differ":true)"));

    // Another writer's copy of the same cells is the same workbook.
    EXPECT_EQ(Run({"diff", Version("merged"), Version("merged", "exceljs")}).status, 0);

    // A file that cannot be opened gives 2, so a calling script can tell it from 1, which means
    // the workbooks differ.
    auto missing = Run({"diff", Version("base"), "nothing.xlsx"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(Has(missing.err, "nothing.xlsx")) << missing.err;
    EXPECT_EQ(Run({"diff", Version("base")}).status, 2);
}

TEST_F(DiffMergeTest, TakesSubversionsArgumentsAndNamesTheSidesByItsLabels)
{
    // Subversion calls an outside diff with -u and one -L label per side, then the two files. The
    // labels, tabs included, must replace the paths in the two heading lines, as those paths may
    // be temporary copies.
    auto result = Run({"diff", "-u", "-L", "Items.xlsx\t(revision 3)", "-L",
                       "Items.xlsx\t(working copy)", Version("base"), Version("ours")});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(Has(result.out, "--- Items.xlsx\t(revision 3)\n+++ Items.xlsx\t(working copy)\n"))
        << result.out;
}

TEST_F(DiffMergeTest, CharacterSlotsShowTheItemsNamesFromAWorkbook)
{
    // Makes the bytes of a list with one character. Only the first slot varies, and diff shows it
    // as Weapon; the other slots are equal on both sides and so must not show up.
    auto characters = [](std::int32_t weapon) {
        CharacterRecord r;
        r.idx = 0;
        r.nameK = u"전사";
        r.nameE = u"Warrior";
        r.slots = {weapon, 2001, 3001, 0, 0, 0, 9001, 0};
        std::string bytes;
        AppendCharacterRecord(bytes, r);
        return bytes;
    };
    test::WriteFile(dir / "old.vkls", characters(1001));
    test::WriteFile(dir / "new.vkls", characters(1002));
    // The list itself holds only item numbers. With --items, 1001 is looked up in the base
    // workbook and printed with its name.
    auto result = Run({"diff", "old.vkls", "new.vkls", "--items", Version("base")});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(Has(result.out, "Characters\n  ~ 0 전사\n      Weapon: 1001 (낡은 단검) → 1002 (강철 장검)\n"))
        << result.out;
    // Without --items the number stands alone. The status has to be 0 although there is nothing to
    // compare, because git gives up on a diff when its textconv command fails.
    auto textconv = Run({"diff", "--textconv", "new.vkls"});
    EXPECT_EQ(textconv.status, 0) << textconv.err;
    EXPECT_TRUE(Has(textconv.out, "character 0 전사\n    NameE: Warrior\n    Weapon: 1002\n"))
        << textconv.out;
}

TEST_F(DiffMergeTest, MergeWritesOursOrSaysWhatConflictsAndWritesNothing)
{
    // Without --output, merge writes its result over OURS, so it must work on a copy or the stored
    // version would be lost.
    std::filesystem::copy_file(Version("ours"), dir / "ours.xlsx");
    auto conflict = Run({"merge", Version("base"), "ours.xlsx", Version("theirs-conflict")});
    EXPECT_EQ(conflict.status, 1) << conflict.err;
    EXPECT_TRUE(Has(conflict.out, "CONFLICT: item 1001 낡은 단검: changed on both sides\n"
                                  "    Atk: base 12, ours 14, theirs 15\n"))
        << conflict.out;
    EXPECT_TRUE(Has(conflict.out, "CONFLICT: item 2001 가죽 투구: changed in OURS, removed in "
                                  "THEIRS\n    NameE: base Leather cap, ours Leather hood\n"))
        << conflict.out;
    EXPECT_TRUE(Has(conflict.out, "CONFLICT: item 4001 가죽 바지: added on both sides, "
                                  "differently\n    NameK: ours 가죽 바지, theirs 비단 바지\n"))
        << conflict.out;
    // Compared inside EXPECT_TRUE so that a failure does not print two binary workbooks.
    EXPECT_TRUE(ReadFile(dir / "ours.xlsx") == ReadFile(Version("ours")));

    // --theirs decides only the conflicts. Width went from 96 to 128 in OURS alone, so 128 stays.
    // Writing to another file keeps ours.xlsx unmerged for the merge further down.
    auto settled = Run({"merge", Version("base"), "ours.xlsx", Version("theirs-conflict"),
                        "--theirs", "--output", "theirs-won.xlsx"});
    EXPECT_EQ(settled.status, 0) << settled.err;
    auto check = Run({"diff", "theirs-won.xlsx", Version("theirs-conflict")});
    EXPECT_TRUE(Has(check.out, "Width: 128 → 96")) << "OURS' image change stays\n" << check.out;
    EXPECT_FALSE(Has(check.out, "Items\n")) << check.out;

    auto merged = Run({"merge", Version("base"), "ours.xlsx", Version("theirs")});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(Has(merged.out, "Items from THEIRS: 3 changed, 1 added, 1 removed\n")) << merged.out;
    EXPECT_EQ(Run({"diff", "ours.xlsx", Version("merged")}).status, 0);
    EXPECT_EQ(Run({"merge", Version("base"), "ours.xlsx", "nothing.xlsx"}).status, 2);
    // The two options contradict each other, which is a usage error and not a conflict.
    EXPECT_EQ(Run({"merge", Version("base"), "ours.xlsx", Version("theirs"), "--ours",
                   "--theirs"})
                  .status,
              2);
}

TEST_F(DiffMergeTest, GitMergesTwoDesignersBranchesThroughTheDriverAndShowsItems)
{
    auto config = Run({"vcs-config"});
    ASSERT_EQ(config.status, 0);
    // Without set -e the script would end with the status of its last command, and a failed merge
    // before it would go unnoticed.
    std::string setup = "set -e\ngit init -q -b main\ngit config user.email d@example.com\n"
                        "git config user.name Designer\n";
    std::string attributes;
    // The printed advice itself is put to use: git config lines join the script, other lines
    // become .gitattributes, and blank lines and # comments are dropped.
    std::istringstream lines(config.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("git config ", 0) == 0)
            setup += line + "\n";
        else if (!line.empty() && line[0] != '#')
            attributes += line + "\n";
    }
    EXPECT_TRUE(Has(attributes, "*.xlsx diff=velmora merge=velmora\n")) << config.out;
    test::WriteFile(dir / ".gitattributes", attributes);
    auto copy = [&](const std::string& version) {
        return "cp '" + Version(version) + "' Items.xlsx\n";
    };
    // The branches ours, theirs and conflict each add one commit on top of base and all change
    // Items.xlsx. Merging theirs into ours therefore needs a content merge, which git hands to the
    // configured driver.
    auto [status, out] = Shell(setup + copy("base") +
                               "git add -A && git commit -qm base\n"
                               "git checkout -qb ours\n" + copy("ours") +
                               "git commit -qam ours\n"
                               "git checkout -q main && git checkout -qb theirs\n" + copy("theirs") +
                               "git commit -qam theirs\n"
                               "git checkout -qb conflict main\n" + copy("theirs-conflict") +
                               "git commit -qam conflict\n"
                               "git checkout -q ours\n"
                               "git merge -q theirs -m merged\n"
                               "git status --porcelain\n");
    ASSERT_EQ(status, 0) << out;
    // UU is how git status marks a file left unmerged after changes on both sides.
    EXPECT_FALSE(Has(out, "UU")) << out;
    EXPECT_EQ(Run({"diff", "Items.xlsx", Version("merged")}).status, 0) << "the merge is whole";
    // Only dot files are listed, apart from .git, because git names its scratch copies for a merge
    // driver that way. The one expected entry was written by this test.
    EXPECT_EQ(std::vector<std::string>(1, ".gitattributes"),
              [&] {
                  std::vector<std::string> hidden;
                  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                      if (e.path().filename().string()[0] == '.' && e.path().filename() != ".git")
                          hidden.push_back(e.path().filename().string());
                  return hidden;
              }())
        << "no scratch copy or lock file is left";

    // git log -p shows the items and fields each commit changed.
    std::tie(status, out) = Shell("git log -p --format=%s theirs -1\n");
    // Such lines appear only if git turns the workbook into text through the configured textconv;
    // otherwise it would just report differing binary files.
    EXPECT_TRUE(Has(out, "-item 1002 강철 장검\n+item 1102 강철 장검\n")) << out;
    EXPECT_TRUE(Has(out, "-    Mana: 5\n+    Mana: 7\n")) << out;
    EXPECT_FALSE(Has(out, "Binary files")) << out;
    std::tie(status, out) = Shell("git diff main ours -- Items.xlsx\n");
    EXPECT_TRUE(Has(out, "@@ item 1001 낡은 단검")) << "the hunk names its item\n" << out;
    EXPECT_TRUE(Has(out, "-    Atk: 12\n+    Atk: 14\n")) << out;

    // A real conflict: told field by field, the merge stops, OURS' file as it was.
    const std::string before = ReadFile(dir / "Items.xlsx");
    // ours already contains theirs by now, but its common ancestor with conflict is still the
    // first commit, hence base 12.
    std::tie(status, out) = Shell("git merge conflict -m again\n");
    EXPECT_NE(status, 0) << out;
    EXPECT_TRUE(Has(out, "Atk: base 12, ours 14, theirs 15")) << out;
    EXPECT_TRUE(Has(out, "CONFLICT (content): Merge conflict in Items.xlsx")) << out;
    EXPECT_TRUE(ReadFile(dir / "Items.xlsx") == before);
}

TEST_F(DiffMergeTest, PrintsTheCallingConventionsOfSubversionAndPerforce)
{
    auto svn = Run({"vcs-config", "svn"});
    EXPECT_EQ(svn.status, 0);
    EXPECT_TRUE(Has(svn.out, " -x diff FILE\n")) << svn.out;
    // The script gets BASE, THEIRS, OURS, while merge wants BASE, OURS, THEIRS, so the second and
    // third arguments are swapped. Without the swap, conflicts would name the wrong sides.
    EXPECT_TRUE(Has(svn.out, " merge \"$1\" \"$3\" \"$2\" --output \"$4\" --name \"$5\"\n")) << svn.out;
    auto p4 = Run({"vcs-config", "p4"});
    EXPECT_TRUE(Has(p4.out, " merge \"$1\" \"$3\" \"$2\" --output \"$4\"\n")) << p4.out;
    EXPECT_EQ(Run({"vcs-config", "cvs"}).status, 2);

    // The Perforce script's order: BASE THEIRS YOURS MERGED.
    std::string script;
    // Picks the command out of the printed text; if several lines began with exec, the last would
    // count.
    std::istringstream lines(p4.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("exec ", 0) == 0)
            script = line;
    ASSERT_FALSE(script.empty());
    std::filesystem::copy_file(Version("ours"), dir / "yours.xlsx");
    auto [status, out] = Shell(script + "\n");
    (void)out;
    EXPECT_NE(status, 0) << "no arguments";
    // set -- fills $1 to $4 as Perforce would, so the printed line runs unchanged. As exec
    // replaces the shell, the status seen is that of merge.
    std::tie(status, out) = Shell("set -- '" + Version("base") + "' '" + Version("theirs") +
                                  "' yours.xlsx merged.xlsx\n" + script + "\n");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(Run({"diff", "merged.xlsx", Version("merged")}).status, 0);
    EXPECT_TRUE(ReadFile(dir / "yours.xlsx") == ReadFile(Version("ours")));
}

} // namespace
} // namespace velmora
