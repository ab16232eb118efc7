// Qt is loaded by the commands that draw or decode images, and the office's runtime by those
// that open a workbook of the office's, and by no other: the rest start without them, and still
// run where the modules that bring them are missing.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace velmora {
namespace {

using test::DataPath;

// Carries what one run of the program left behind, so that the tests can judge the exit status,
// the message and the loaded libraries together.
struct TracedRun
{
    // Stays -1 when the run gave no exit code, a value no exiting program can return.
    int status = -1;
    std::string err;
    std::string loaderLog; // what the dynamic loader says it loaded
};

// The command line run by program in workDir, under the loader's library trace.
TracedRun RunTraced(const std::string& program, const std::string& args,
                    const std::filesystem::path& workDir)
{
    // The trace and the error text go to a folder of their own, so workDir gains no files but
    // those the program writes.
    test::TempDir io;
    // LD_DEBUG_OUTPUT is a prefix: the loader appends the process id, giving a file such as
    // ld.1234. The variables stand before the program's name, so they hold for it and not for the
    // shell. The paths are quoted against spaces, while args goes in as it is, since it may hold
    // several arguments; callers quote the paths inside it. The offscreen platform lets Qt run
    // without a display.
    const std::string command = "cd '" + workDir.string() + "' && LD_DEBUG=libs LD_DEBUG_OUTPUT='" +
                                (io / "ld").string() + "' QT_QPA_PLATFORM=offscreen '" + program +
                                "' " + args + " >/dev/null 2>'" + (io / "err").string() + "'";
    TracedRun run;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only
    // where WIFEXITED holds.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = test::ReadFile(io / "err");
    // The process id in the name is not known here, so the files are found by their prefix, and
    // the traces are joined where several processes wrote one. The err file in the same folder is
    // passed over.
    for (const auto& entry : std::filesystem::directory_iterator(io.path()))
        if (entry.path().filename().string().rfind("ld.", 0) == 0)
            run.loaderLog += test::ReadFile(entry.path());
    return run;
}

bool LoadedQt(const TracedRun& run)
{
    // The trace names a library when the loader starts to search for it, so a search that finds
    // nothing counts as loading too.
    return run.loaderLog.find("libQt6") != std::string::npos;
}

bool LoadedUno(const TracedRun& run)
{
    return run.loaderLog.find("libuno_") != std::string::npos;
}

TEST(ModuleLoading, OnlyTheCommandsThatNeedQtOrTheOfficeLoadThem)
{
    // The commands write into their working folder, so they get a copy and the fixture stays as it
    // was.
    test::TempDir game;
    std::filesystem::copy(DataPath("preview"), game.path(),
                          std::filesystem::copy_options::recursive);
    const auto items = DataPath("items/items-openpyxl.xlsx").string();
    // A copy: the office locks what it opens, beside it.
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.ods"), game / "book.ods");
    const auto ods = (game / "book.ods").string();
    // The rows that read the .xlsx expect neither library and those that draw expect Qt; only the
    // .ods brings in the office, though its command is the same sheets as in the row for the
    // .xlsx.
    const struct
    {
        std::string args;
        std::filesystem::path workDir;
        bool loadsQt;
        bool loadsUno;
    } cases[] = {
        {"export-items '" + items + "' --sheet 1 --output out.vkit", game / "Tool", false, false},
        {"table '" + items + "' --sheet 1", game / "Tool", false, false},
        {"sheets '" + items + "'", game / "Tool", false, false},
        {"--version", game / "Tool", false, false},
        {"sheets '" + ods + "'", game / "Tool", false, true},
        {"render-preview --image 1 --output out.png", game / "Tool", true, false},
        {"check Items.xlsx --sheet 1", DataPath("check/Tool"), true, false},
    };
    for (const auto& c : cases) {
        const TracedRun run = RunTraced(VELMORA_CLI_PATH, c.args, c.workDir);
        // An empty trace would satisfy the rows that expect no library without having shown
        // anything, so the test stops here.
        ASSERT_FALSE(run.loaderLog.empty()) << "no loader trace for " << c.args;
        EXPECT_EQ(LoadedQt(run), c.loadsQt) << c.args;
        EXPECT_EQ(LoadedUno(run), c.loadsUno) << c.args;
        // check finds errors in its fixture on purpose.
        EXPECT_EQ(run.status, c.args.rfind("check", 0) == 0 ? 1 : 0) << c.args << run.err;
    }
}

TEST(ModuleLoading, WithoutTheModulesOnlyWhatNeedsThemFails)
{
    // The program without its module folder, where it looks for it as installed.
    test::TempDir alone;
    std::filesystem::create_directory(alone / "bin");
    const auto cli = alone / "bin/velmora-cli";
    std::filesystem::copy_file(VELMORA_CLI_PATH, cli);
    const auto modules = (alone / "bin" / VELMORA_MODULE_PATH).lexically_normal();
    test::TempDir game;
    std::filesystem::copy(DataPath("preview"), game.path(),
                          std::filesystem::copy_options::recursive);
    const auto items = DataPath("items/items-openpyxl.xlsx").string();

    const TracedRun exported =
        RunTraced(cli.string(), "export-items '" + items + "' --sheet 1", game / "Tool");
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(std::filesystem::exists(game / "Tool/ItemList.vkit"));

    const TracedRun drawn =
        RunTraced(cli.string(), "render-preview --image 1 --output out.png", game / "Tool");
    EXPECT_EQ(drawn.status, 1);
    EXPECT_NE(
        drawn.err.find("render-preview: cannot load " + (modules / "velmora-cli-draw.so").string()),
        std::string::npos)
        << drawn.err;
    EXPECT_FALSE(std::filesystem::exists(game / "Tool/out.png"));

    const TracedRun checked =
        RunTraced(cli.string(), "check Items.xlsx --sheet 1", DataPath("check/Tool"));
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.err.find("check: cannot load "), std::string::npos) << checked.err;

    test::TempDir books;
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.ods"), books / "book.ods");
    const std::string before = test::ReadFile(books / "book.ods");
    const TracedRun opened = RunTraced(cli.string(), "table book.ods --sheet 1", books.path());
    EXPECT_EQ(opened.status, 1);
    EXPECT_NE(opened.err.find("cannot load " + (modules / "velmora-office.so").string()),
              std::string::npos)
        << opened.err;
    EXPECT_NE(opened.err.find("libreoffice-calc-nogui"), std::string::npos) << opened.err;
    EXPECT_EQ(test::ReadFile(books / "book.ods"), before);
}

} // namespace
} // namespace velmora
