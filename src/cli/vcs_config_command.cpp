// velmora-cli vcs-config [git|svn|p4]: the lines that make a version-control system diff and
// merge workbooks and data files through velmora-cli, naming this very program.
#include "cli/commands.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

namespace velmora::cli {

namespace {

// Only what a shell reads as itself stays unquoted.
std::string ShellQuote(const std::string& text)
{
    // The empty string fails this test on purpose: left bare it would vanish from the command
    // line, so it becomes ''. Inside single quotes only the quote itself needs care: it's turns
    // into 'it'\''s'.
    if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_./+-:@%=,") == std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// On Linux this link leads to the running executable, so the printed lines work without PATH. If
// it cannot be read, the bare name is used and PATH has to find it.
std::string ThisProgram()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("velmora-cli") : path.string();
}

constexpr const char* kPatterns[] = {"*.xlsx", "*.xlsm", "*.vkls", "*.vkal", "*.vkit"};

// The program arrives already quoted for a shell.
void PrintGit(const std::string& program)
{
    std::cout << "# .gitattributes of the repository (commit it):\n";
    for (const char* pattern : kPatterns)
        std::cout << pattern << " diff=velmora merge=velmora\n";
    std::cout << "# Workbooks of the LibreOffice engine may be added alike: *.ods, *.xls\n"
                 "# Then once in each clone (or with git config --global):\n";
    // Quotes the value a second time, for the shell that runs git config. That shell strips the
    // outer layer, and the inner one stays in the setting for the shell git later starts, so a
    // path with a space survives both.
    auto config = [](const std::string& key, const std::string& value) {
        std::cout << "git config " << key << ' ' << ShellQuote(value) << '\n';
    };
    config("diff.velmora.textconv", program + " diff --textconv");
    config("diff.velmora.cachetextconv", "true");
    config("diff.velmora.xfuncname", "^((item|image|character) .*)$");
    config("merge.velmora.name", "Velmora: items, fields, characters and image rows");
    // Git fills in %O, %A and %B as base, ours and theirs, the order merge expects. It reads the
    // result back from %A, which is where merge writes without --output.
    config("merge.velmora.driver", program + " merge %O %A %B --name %P");
}

// Subversion names theirs before mine, so the script passes $1 $3 $2 to get BASE OURS THEIRS. The
// && lets svn resolve run only after a merge with status 0; conflicts leave the file unresolved.
void PrintSubversion(const std::string& program)
{
    std::cout
        << "# Subversion calls an external diff with -u -L OLD -L NEW OLD NEW; -x names the "
           "subcommand:\n"
        << "svn diff --diff-cmd " << program << " -x diff FILE\n"
        << "# A conflicted update leaves FILE.mine, FILE.rOLD and FILE.rNEW beside FILE:\n"
        << program << " merge FILE.rOLD FILE.mine FILE.rNEW --output FILE --name FILE && "
        << "svn resolve --accept working FILE\n"
        << "# As merge-tool-cmd ([helpers] of ~/.subversion/config), a script that svn calls\n"
        << "# with BASE THEIRS MINE MERGED WCPATH:\n"
        << "#!/bin/sh\n"
        << "exec " << program << " merge \"$1\" \"$3\" \"$2\" --output \"$4\" --name \"$5\"\n";
}

// P4DIFF holds a whole command, so program and subcommand are quoted together as one value. The
// merge script swaps $2 and $3 because Perforce, too, gives theirs before yours.
void PrintPerforce(const std::string& program)
{
    std::cout << "# Perforce runs P4DIFF with OLD NEW:\n"
              << "export P4DIFF=" << ShellQuote(program + " diff") << '\n'
              << "# and P4MERGE with BASE THEIRS YOURS MERGED: a script for it\n"
              << "#!/bin/sh\n"
              << "exec " << program << " merge \"$1\" \"$3\" \"$2\" --output \"$4\"\n";
}

} // namespace

void RegisterVcsConfigCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "vcs-config", "Print the lines that make git (.gitattributes and git config), "
                      "Subversion or Perforce diff and merge through velmora-cli");
    auto tool = std::make_shared<std::string>("git");
    cmd->add_option("TOOL", *tool, "git (default), svn or p4")
        ->check(CLI::IsMember({"git", "svn", "p4"}));
    cmd->callback([&status, tool] {
        // Quoted once here for all three printers, which put it into their commands as it is.
        const std::string program = ShellQuote(ThisProgram());
        if (*tool == "svn")
            PrintSubversion(program);
        else if (*tool == "p4")
            PrintPerforce(program);
        else
            PrintGit(program);
        status = 0;
    });
}

} // namespace velmora::cli
