#include "cli/commands.h"
#include "workbook/hosts/builtin_hosts.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Qt's image readers (TGA among them) are plugins found through the application object.
    QCoreApplication qtApp(argc, argv);
    velmora::RegisterBuiltInHosts();

    CLI::App app{"velmora-cli: Velmora's item, character and image tables without a window"};
    app.require_subcommand(1);
    int status = 0;
    velmora::cli::RegisterDumpCommand(app, status);
    velmora::cli::RegisterSheetsCommand(app, status);
    velmora::cli::RegisterItemCommands(app, status);
    velmora::cli::RegisterRenderPreviewCommand(app, status);
    CLI11_PARSE(app, argc, argv);
    return status;
}
