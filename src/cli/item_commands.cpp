// velmora-cli table, export-items, export-images and edit: the Excel open command's import of a
// worksheet, then the form's item and image operations without a window.
#include "cli/commands.h"

#include "cli/character_script.h"
#include "cli/check_command.h"
#include "cli/edit_script.h"
#include "cli/item_session.h"
#include "common/atomic_file.h"
#include "common/messages.h"
#include "common/sanitizers.h"
#include "common/text.h"
#include "session/editor_session.h"
#include "session/open_sheet.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/hosts/libreoffice/office.h"
#include "workbook/workbook_link.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace velmora::cli {

namespace {

// The limit that ReadScript hands to ReadWholeFile for a script named by --script: 64 << 20 =
// 67,108,864 bytes.
constexpr std::size_t kMaxScriptBytes = std::size_t(64) << 20;

// The Excel open command on WORKBOOK and the chosen sheet; false after telling why. Only an
// edit opens it for editing: the other commands read it as it was saved last, whoever holds it.
bool OpenAndImport(ItemSession& session, const std::string& command, const std::string& workbook,
                   const std::string& sheet, bool readOnly = true)
{
    // The mode is set before OpenItemSheet, so that it is already in force when the workbook is
    // opened.
    session.core.link.SetReadOnly(readOnly);
    // The result holds a reason only when something failed, hence the negation at the return: no
    // reason means the sheet is imported and the session's tables can be used.
    const auto failure = OpenItemSheet(session.core, workbook, sheet);
    if (failure)
        std::cerr << command << ": " << *failure << '\n';
    return !failure;
}

// The positional argument and --sheet of one subcommand, filled in during the parse and read by
// its Run function afterwards.
struct WorkbookArgs
{
    std::string workbook;
    std::string sheet;
};

// The options keep references to the two strings, and the parser writes through them long after
// this function has returned. The strings therefore live in a shared object, and each callback
// must hold a copy of the pointer to keep them alive.
std::shared_ptr<WorkbookArgs> AddWorkbookArgs(CLI::App* cmd, bool sheetRequired)
{
    auto args = std::make_shared<WorkbookArgs>();
    cmd->add_option("WORKBOOK", args->workbook, "The workbook (.xlsx, .xlsm, .xls, .ods)")
        ->required();
    auto* sheet = cmd->add_option("--sheet", args->sheet,
                                  "The item worksheet: a 1-based number or a sheet name");
    // An optional sheet starts as "1", the first worksheet, and the parse replaces it only when
    // --sheet is given.
    if (sheetRequired)
        sheet->required();
    else
        args->sheet = "1";
    return args;
}

// The caller must pass a tab within the tables, because it is used as an index unchecked; the
// range check on --tab sees to that before the callback runs.
int RunTable(const WorkbookArgs& args, int tab)
{
    ItemSession session;
    if (!OpenAndImport(session, "table", args.workbook, args.sheet))
        return 1;
    PrintTableTsv(std::cout, session.items.tables[tab]);
    // The table has already gone to standard output, while the session's messages go to standard
    // error, so redirected TSV holds the rows alone.
    session.commands.WarnOfStaleFormulas(
        static_cast<std::uint32_t>(session.items.tables[tab].ColumnCount()), Ui(u"the table"));
    // Finish may not return: with no office loaded, and outside AddressSanitizer, it flushes the
    // streams and ends the process with this status. Work that must happen has to come before it.
    return session.Finish(0);
}

// A failed import or save leaves by a plain return, so the session's destructor quits the host;
// success goes through Finish.
int RunExportItems(const WorkbookArgs& args, const std::string& output)
{
    ItemSession session;
    if (!OpenAndImport(session, "export-items", args.workbook, args.sheet))
        return 1;
    const SaveResult saved = session.commands.ItemExtract(output);
    if (saved)
        return session.Finish(0);
    // The data files' message names no file, and a character list at that.
    std::cerr << "export-items: " << output << " could not be written: " << saved.reason << '\n';
    return 1;
}

// Three cases are told apart: an image worksheet that failed to import and an image table that was
// never read both end with status 1 and no file, while a table that was read but has no rows is
// still written.
int RunExportImages(const WorkbookArgs& args, const std::string& output)
{
    ItemSession session;
    if (!OpenAndImport(session, "export-images", args.workbook, args.sheet))
        return 1;
    if (!session.items.ImageImportFailure().empty()) {
        std::cerr << "export-images: the image worksheet (worksheet 2) of " << args.workbook
                  << " cannot be read: " << ToUtf8(session.items.ImageImportFailure()) << '\n';
        return 1;
    }
    // The text is fetched once and serves two ends: below it is the error when no table was read,
    // and after a successful save it is a mere notice that the table is empty, with status 0.
    const std::string problem = ImageTableProblem(session.core);
    if (!session.items.ImageTableRead()) {
        std::cerr << "export-images: " << args.workbook << ": " << problem << '\n';
        return 1;
    }
    const SaveResult saved = session.core.ExportImages(output);
    if (saved) {
        if (!problem.empty())
            std::cerr << "export-images: " << problem << '\n';
        return session.Finish(0);
    }
    std::cerr << "export-images: " << output << " could not be written: " << saved.reason << '\n';
    return 1;
}

// Status 1 can mean two things here: the import failed, or RunDataCheck returned it after printing
// its findings to standard output.
int RunCheck(const WorkbookArgs& args)
{
    ItemSession session;
    if (!OpenAndImport(session, "check", args.workbook, args.sheet))
        return 1;
    return session.Finish(RunDataCheck(session.core, std::cout));
}

// An empty file name means standard input. Nothing is returned only when a named file cannot be
// read, and the reason has then been printed already.
std::optional<std::string> ReadScript(const std::string& file)
{
    if (file.empty()) {
        // Otherwise a user who left out --script sees the command hang.
        if (::isatty(STDIN_FILENO))
            std::cerr << "edit: reading the script from standard input; end it with Ctrl-D\n";
        std::ostringstream text;
        // With no input at all this insertion sets the fail bit of the string stream, but str()
        // still gives an empty string, so an empty input counts as a script without lines and not
        // as a failure.
        text << std::cin.rdbuf();
        return text.str();
    }
    std::string error;
    auto text = ReadWholeFile(file, kMaxScriptBytes, &error);
    if (!text)
        std::cerr << "edit: cannot read the script " << file << ": " << error << '\n';
    return text;
}

// The script is read and checked in full before a session exists, so a mistake in it ends with
// status 2 and the workbook is never opened. Status 1 stands for a script or workbook that could
// not be read, or for a line that failed while running.
int RunEdit(const WorkbookArgs& args, const std::string& scriptFile, bool readOnly)
{
    const auto text = ReadScript(scriptFile);
    if (!text)
        return 1;
    const auto lines = ParseScript(*text);
    std::string error;
    if (!CheckScript(lines, error)) {
        std::cerr << "edit: " << error << '\n';
        return 2;
    }
    ItemSession session;
    // As the form's start: a missing character list is told, and editing goes on without it.
    session.core.LoadCharacters();
    CharacterScript characterScript(session.core.characters, session.messages, std::cout);
    if (!OpenAndImport(session, "edit", args.workbook, args.sheet, readOnly)) {
        // The hint is given only when the open failed because the workbook was found locked; for
        // another failure --read-only would not be the answer.
        if (session.core.link.OpenFoundLocked())
            std::cerr << "edit: with --read-only the script runs on the workbook as it was saved "
                         "last, and its saves are refused\n";
        return 1;
    }
    // EditScript keeps references into the session and a pointer to characterScript. Both are
    // declared earlier and so outlive it; keep this order.
    EditScript script(session.core, std::cout, std::cerr, &characterScript);
    return session.Finish(script.Run(lines));
}

} // namespace

// The callbacks run inside the parse, after this function has returned. They capture the shared
// arguments by value, since the local pointers are gone by then, and status by reference, so it
// must be a variable that outlives the parse, as the one in main does.
void RegisterItemCommands(CLI::App& app, int& status)
{
    {
        auto* cmd = app.add_subcommand(
            "table", "Import the item worksheet and print one of its nine tables as TSV");
        auto args = AddWorkbookArgs(cmd, true);
        auto tab = std::make_shared<int>(0);
        cmd->add_option("--tab", *tab, "0 All (default), 1-8 a category table")
            ->check(CLI::Range(0, kItemCategoryCount - 1));
        cmd->callback([&status, args, tab] { status = RunTable(*args, *tab); });
    }
    {
        auto* cmd = app.add_subcommand(
            "export-items", "Import the item worksheet and write the All table as ItemList.vkit");
        auto args = AddWorkbookArgs(cmd, true);
        // The default is stored before the parse and stays when --output is not given. It is a
        // bare file name, so the file lands in the current directory.
        auto output = std::make_shared<std::string>(ToUtf8(kItemListFileName));
        cmd->add_option("--output", *output, "The file to write (default ItemList.vkit)");
        cmd->callback([&status, args, output] { status = RunExportItems(*args, *output); });
    }
    {
        auto* cmd = app.add_subcommand(
            "export-images", "Import the workbook and write its image table as AnimationList.vkal");
        // The sheet may be left out here because only the image table is written, but the import
        // still needs an item worksheet and takes the first one.
        auto args = AddWorkbookArgs(cmd, false);
        auto output = std::make_shared<std::string>(ToUtf8(kAnimationListFileName));
        cmd->add_option("--output", *output, "The file to write (default AnimationList.vkal)");
        cmd->callback([&status, args, output] { status = RunExportImages(*args, *output); });
    }
    {
        auto* cmd = app.add_subcommand(
            "check", "Check the item worksheet, the image worksheet, CharList.vkls and the game's "
                     "images for what the game breaks on: one line per finding (severity, where, "
                     "what, value); status 1 when an error was found");
        auto args = AddWorkbookArgs(cmd, true);
        cmd->callback([&status, args] { status = RunCheck(*args); });
    }
    {
        auto* cmd = app.add_subcommand(
            "edit", "Import the item worksheet, then run a script of form operations "
                    "(one per line, fields separated by TAB)");
        auto args = AddWorkbookArgs(cmd, true);
        auto script = std::make_shared<std::string>();
        cmd->add_option("--script", *script, "The script (standard input when not given)");
        // Unlike the other commands, edit opens the workbook for editing unless the flag turns
        // this to true.
        auto readOnly = std::make_shared<bool>(false);
        cmd->add_flag("--read-only", *readOnly,
                      "Open the workbook read-only, also when another program holds it open "
                      "(its lock file beside it); a save is then refused");
        cmd->footer(ScriptHelp());
        cmd->callback(
            [&status, args, script, readOnly] { status = RunEdit(*args, *script, *readOnly); });
    }
}

} // namespace velmora::cli
