/*
 * Opens a workbook read-only through the process-wide link, collects its worksheet names and
 * prints them only when all could be read. The parse runs the callback, which calls RunSheets and
 * stores its status for main. Errors go to standard error with status 1, and the host is shut down
 * on success and failure alike.
 */
#include "cli/commands.h"

#include "common/text.h"
#include "workbook/workbook_link.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

namespace velmora::cli {

namespace {

int RunSheets(const std::string& fileName)
{
    // The host is given the full path, as the window's open dialog gives it.
    std::error_code error;
    // The error_code overload does not throw; if the path cannot be made absolute, the name is
    // used as given.
    std::filesystem::path path = std::filesystem::absolute(fileName, error);
    if (error)
        path = fileName;

    WorkbookLink& link = WorkbookLink::Instance();
    link.SetReadOnly(true);
    link.SetRequestedPath(FromUtf8(path.string()));
    std::string out;
    int status = 0;
    if (!link.Open(link.RequestedPath())) {
        const std::u16string reason = link.TakeLastError();
        std::cerr << "sheets: " << fileName << ": the workbook could not be opened"
                  << (reason.empty() ? "" : ": ") << ToUtf8(reason) << '\n';
        status = 1;
    } else {
        // Worksheets count from 1, hence the <=: three sheets are asked for as 1, 2 and 3.
        for (std::uint32_t i = 1; i <= link.GetSheetCount(); ++i) {
            std::u16string name;
            if (!link.GetSheetName(static_cast<std::int32_t>(i), name)) {
                const std::u16string reason = link.TakeLastError();
                std::cerr << "sheets: " << fileName << ": the name of worksheet " << i
                          << " could not be read" << (reason.empty() ? "" : ": ") << ToUtf8(reason)
                          << '\n';
                // One unreadable name fails the whole list, as a gap would shift the numbers of
                // the names after it.
                status = 1;
                break;
            }
            // Escaped so that every name stays on its own line.
            out += EscapeForTsv(name);
            out += '\n';
        }
    }
    // The host quits before its instance is destroyed; link must not be used after that.
    link.Quit();
    WorkbookLink::DestroyInstance();
    // Nothing is printed unless the whole list was read.
    if (status == 0)
        std::cout << out << std::flush;
    return status;
}

} // namespace

void RegisterSheetsCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "sheets", "Print the names of a workbook's worksheets, one per line, in order");
    auto file = std::make_shared<std::string>();
    cmd->add_option("WORKBOOK", *file, "the workbook (.xlsx, .xlsm, .xls, .ods)")->required();
    cmd->callback([&status, file] { status = RunSheets(*file); });
}

} // namespace velmora::cli
