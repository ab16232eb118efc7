#include "cli/commands.h"
#include "common/heap.h"
#include "workbook/hosts/engines/workbook_engines.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>

int main(int argc, char** argv)
{
    velmora::GrowHeapsInLargeSteps();
    velmora::RegisterWorkbookHosts();

    CLI::App app{"velmora-cli: Velmora's item, character and image tables without a window"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "velmora-cli " VELMORA_VERSION);
    // Before any subcommand runs, which it does during the parse.
    app.add_option_function<std::string>(
           "--engine",
           [](const std::string& name) {
               velmora::SetWorkbookEngine(*velmora::WorkbookEngineFromName(name));
           },
           "The workbook host: builtin (.xlsx, .xlsm) or libreoffice (every format the office "
           "reads, formulas recalculated); by default chosen by the file's content")
        ->check(CLI::IsMember({"builtin", "libreoffice"}))
        ->trigger_on_parse();
    app.fallthrough();
    int status = 0;
    velmora::cli::RegisterDumpCommand(app, status);
    velmora::cli::RegisterSheetsCommand(app, status);
    velmora::cli::RegisterItemCommands(app, status);
    velmora::cli::RegisterRenderPreviewCommand(app, status);
    velmora::cli::RegisterDiffCommand(app, status);
    velmora::cli::RegisterMergeCommand(app, status);
    velmora::cli::RegisterVcsConfigCommand(app, status);
    try {
        app.parse(argc, argv);
    } catch (const std::bad_alloc&) {
        // A huge input under a memory limit: said, and the files stay as they were (every
        // write goes through a temporary file).
        std::cerr << "velmora-cli: out of memory; nothing more was done\n";
        return 1;
    } catch (const CLI::ParseError& error) {
        // The parser would only say that a subcommand is required.
        const std::string first = argc > 1 ? argv[1] : "";
        if (!first.empty() && first[0] != '-' &&
            app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == first; }).empty()) {
            std::cerr << "velmora-cli: unknown subcommand " << first
                      << "\nRun with --help for the list.\n";
            return 2;
        }
        // Help is a success; a wrong command line is status 2, as a rejected edit script,
        // so that 1 keeps meaning "the files could not be read or written".
        return app.exit(error) == 0 ? 0 : 2;
    } catch (const std::exception& error) {
        std::cerr << "velmora-cli: " << error.what() << '\n';
        return 1;
    }
    return status;
}
