// A designer's session through the widgets leaves the workbook and the data files exactly as
// the same session through velmora-cli edit does.
#include "form/form_fixture.h"

#include "common/text.h"
#include "form/form_bindings.h"

#include <zip.h>

#include <map>
#include <sstream>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// The parts of a workbook by name; the zip's own entry times say when it was saved, not what.
std::map<std::string, std::string> Parts(const fs::path& workbook)
{
    std::map<std::string, std::string> parts;
    int error = 0;
    // An archive that can't be opened gives an empty map rather than a failure here, so the caller
    // has to check that parts were found before it compares two results.
    zip_t* archive = zip_open(workbook.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return parts;
    // Entries are read by index but kept by name, so two workbooks that store the same parts in a
    // different order still compare equal.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !file)
            continue;
        // The size is that of the uncompressed data and the read below yields uncompressed bytes,
        // so a different compression level makes no difference to the comparison.
        std::string bytes(stat.size, '\0');
        // A part enters the map only if it was read in full; an error returns -1, which matches no
        // size.
        if (zip_fread(file, bytes.data(), bytes.size()) == zip_int64_t(bytes.size()))
            parts[stat.name] = std::move(bytes);
        zip_fclose(file);
    }
    zip_close(archive);
    return parts;
}

// One step: the script line, and the same through the widgets.
struct Step
{
    // One command of the edit script with its arguments separated by tabs. It carries no line end,
    // since Run adds that, and it also serves as the trace text when a step fails.
    const char* script;
    // Gets the fixture itself, so a step can reach its widgets, view and folder. It has to make
    // the same change as the script line beside it, or the two outcomes drift apart.
    std::function<void(FormTest&)> widgets;
};

class DesignerSessionTest : public FormTest
{
protected:
    // Plays the steps through the widgets in the fixture's folder while collecting their script
    // lines, then gives the whole script to one command line run in a second folder and compares
    // workbook, data files and messages.
    void Run(const std::vector<Step>& steps)
    {
        Start(tool);
        Import();
        std::string script;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.script);
            step.widgets(*this);
            script += std::string(step.script) + "\n";
        }
        // The command line works in a game folder of its own, so neither side reads or overwrites
        // what the other has written.
        TempDir other;
        const fs::path cliTool = MakeGameFolder(other.path());
        WriteFile(cliTool / "script.txt", script);
        const CliResult cli =
            RunCli({"edit", "Items.xlsx", "--sheet", "1", "--script", "script.txt"}, cliTool);
        // A failed run ends the test here with its error text, before the comparisons could report
        // differences that merely follow from it.
        ASSERT_EQ(cli.status, 0) << cli.err;
        const auto parts = Parts(tool / "Items.xlsx");
        // Two unreadable workbooks would give two empty maps and compare equal; the lower bound
        // rules that out.
        EXPECT_GE(parts.size(), 5u);
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not the
        // binary contents of each part.
        EXPECT_TRUE(parts == Parts(cliTool / "Items.xlsx")) << "the workbooks differ";
        for (const char* file : {"CharList.vkls", "AnimationList.vkal", "ItemList.vkit"}) {
            // Two empty files would pass as equal, so the window's file must have content before
            // the comparison means anything.
            const std::string ours = ReadFile(tool / file);
            EXPECT_FALSE(ours.empty()) << file;
            EXPECT_TRUE(ours == ReadFile(cliTool / file)) << file << " differs";
        }
        // Both said the same; the command line's own notes on its lines ("edit: line N: ...")
        // have no window counterpart.
        std::string told, cliTold;
        // Each window message is written as "caption: text", the form in which it is expected on
        // the command line's error output.
        for (const Message& m : messages.messages)
            told += ToUtf8(m.caption) + ": " + ToUtf8(m.text) + "\n";
        std::istringstream lines(cli.err);
        // getline drops the line end, so it is put back for each line kept; a message text of
        // several lines thus matches line by line.
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("edit: line "))
                cliTold += line + "\n";
        EXPECT_EQ(told, cliTold);
    }
};

TEST_F(DesignerSessionTest, LeavesTheSameWorkbookAndDataFilesAsTheCommandLine)
{
    // The order matters, as each step acts on the tab, pick and field values left by the ones
    // before. The undo directly follows the first item delete, and the pick of row -1 covers a
    // double click that hits no row.
    Run({
        {"tab\t1", [](FormTest& t) { t.ClickTab(1); }},
        {"pick\t1", [](FormTest& t) { t.DoubleClick(1001, 1); }},
        {"set\tAtk\t77", [](FormTest& t) { t.Type(1039, "77"); }},
        {"set\tNameK\t강철 검", [](FormTest& t) { t.Type(1035, "강철 검"); }},
        {"apply", [](FormTest& t) { t.Click(1062); }},
        {"tab\t0", [](FormTest& t) { t.ClickTab(0); }},
        {"pick\t3", [](FormTest& t) { t.DoubleClick(1003, 3); }},
        {"set\tNo\t9101", [](FormTest& t) { t.Type(1015, "9101"); }},
        {"set\tPart\tRING", [](FormTest& t) { t.Combo(1052)->setCurrentText("RING"); }},
        {"add", [](FormTest& t) { t.Click(1063); }},
        {"pick\t5", [](FormTest& t) { t.DoubleClick(1003, 5); }},
        {"delete", [](FormTest& t) { t.Click(1064); }},
        {"undo", [](FormTest& t) { t.view->Undo(); }},
        {"pick\t10", [](FormTest& t) { t.DoubleClick(1003, 10); }},
        {"delete", [](FormTest& t) { t.Click(1064); }},
        {"tab\t7", [](FormTest& t) { t.ClickTab(7); }},
        {"pick\t-1", [](FormTest& t) { t.DoubleClick(1008, -1); }},
        {"image-pick\t1", [](FormTest& t) { t.DoubleClick(kImageListId, 1); }},
        {"image-set\tWidth\t99", [](FormTest& t) { t.Type(1113, "99"); }},
        {"image-apply", [](FormTest& t) { t.Click(1109); }},
        {"image-set\tFileName\tnew.png", [](FormTest& t) { t.Type(1103, "new.png"); }},
        {"image-add", [](FormTest& t) { t.Click(1111); }},
        {"image-pick\t0", [](FormTest& t) { t.DoubleClick(kImageListId, 0); }},
        {"image-delete", [](FormTest& t) { t.Click(1110); }},
        {"export-images\tAnimationList.vkal", [](FormTest& t) { t.Click(1112); }},
        {"char-pick\t1", [](FormTest& t) { t.DoubleClick(kCharacterListId, 1); }},
        {"char-choose\tWeapon\t2", [](FormTest& t) { t.PickFromList(1055, 2); }},
        {"char-apply", [](FormTest& t) { t.Click(1077); }},
        {"char-set\tNameK\t기사", [](FormTest& t) { t.Type(1098, "기사"); }},
        {"char-add", [](FormTest& t) { t.Click(1078); }},
        {"char-pick\t0", [](FormTest& t) { t.DoubleClick(kCharacterListId, 0); }},
        {"char-delete", [](FormTest& t) { t.Click(1079); }},
        {"char-save", [](FormTest& t) { t.Click(1092); }},
        {"save",
         [](FormTest& t) {
             // A failed ASSERT leaves only this lambda, so the remaining steps still run and may
             // report failures of their own.
             t.view->Run([&] { ASSERT_TRUE(t.view->Session().commands.ExcelSave()); });
         }},
        {"extract\tItemList.vkit",
         [](FormTest& t) {
             // The window side is given the full path in its own folder, whereas the script line
             // has just the file name.
             t.view->Run([&] { t.view->Session().commands.ItemExtract(t.tool / "ItemList.vkit"); });
         }},
    });
}

} // namespace
} // namespace velmora::test
