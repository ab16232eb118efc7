// A workbook other programs use too: held open elsewhere (its lock file), a named pipe in its
// place, and formulas an earlier save left stale.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

using test::DataPath;
using test::ReadFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

const std::string kOthersLock =
    "Other Designer,other,otherhost,22.12.2026 07:00,file:///home/other/.config/libreoffice/4;";
const std::string kSave = "tab\t1\npick\t1\nset\tWeight\t40\napply\nsave\n";

class SharedWorkbook : public ::testing::Test
{
protected:
    SharedWorkbook()
    {
        std::filesystem::copy_file(DataPath("fixtures/CharList.vkls"), dir / "CharList.vkls");
        std::filesystem::copy_file(DataPath("workbook/items-mana-formula.xlsx"), dir / "book.xlsx");
        std::filesystem::permissions(dir / "book.xlsx", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        WriteFile(dir / "save.txt", kSave);
    }
    test::CliResult Run(const std::vector<std::string>& args) { return RunCli(args, dir.path()); }
    std::filesystem::path Lock() const { return dir / ".~lock.book.xlsx#"; }

    TempDir dir;
};

TEST_F(SharedWorkbook, HeldByAnotherProgramAnEditIsRefusedUnlessReadOnlyAndReadsGoOn)
{
    WriteFile(Lock(), kOthersLock);
    const std::string before = ReadFile(dir / "book.xlsx");
    auto edit = Run({"edit", "book.xlsx", "--sheet", "1", "--script", "save.txt"});
    EXPECT_EQ(edit.status, 1);
    EXPECT_NE(edit.err.find("locked by another program (Other Designer, other on otherhost since "
                            "22.12.2026 07:00)"),
              std::string::npos)
        << edit.err;
    EXPECT_NE(edit.err.find("--read-only"), std::string::npos) << edit.err;

    // Read-only, the script runs and its save is refused with the reason.
    auto readOnly =
        Run({"edit", "book.xlsx", "--sheet", "1", "--script", "save.txt", "--read-only"});
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_NE(readOnly.err.find("opened read-only; nothing was saved"), std::string::npos)
        << readOnly.err;

    // Reading commands read it as last saved, whoever holds it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"table", "book.xlsx", "--sheet", "1"},
          {"sheets", "book.xlsx"},
          {"export-items", "book.xlsx", "--sheet", "1", "--output", "ItemList.vkit"},
          {"diff", "book.xlsx", "book.xlsx"}}) {
        auto read = Run(args);
        EXPECT_EQ(read.status, 0) << args[0] << ": " << read.err;
    }
    EXPECT_EQ(ReadFile(dir / "book.xlsx"), before);
    EXPECT_EQ(ReadFile(Lock()), kOthersLock);

    // Once the other program lets it go, the edit saves, and leaves no lock behind.
    std::filesystem::remove(Lock());
    edit = Run({"edit", "book.xlsx", "--sheet", "1", "--script", "save.txt"});
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_NE(ReadFile(dir / "book.xlsx"), before);
    EXPECT_FALSE(std::filesystem::exists(Lock()));
}

TEST_F(SharedWorkbook, TheLockOfAVelmoraThatEndedStopsNothing)
{
    // A Velmora killed while it held the workbook: its process is gone.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string boot = ReadFile("/proc/sys/kernel/random/boot_id");
    boot.erase(boot.find_last_not_of('\n') + 1);
    WriteFile(Lock(), "Killed (Velmora),other," + std::string(host) + ",05.01.2027 10:00,velmora:" +
                          boot + "/" + std::to_string(gone) + "/1/1;");
    auto edit = Run({"edit", "book.xlsx", "--sheet", "1", "--script", "save.txt"});
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_FALSE(std::filesystem::exists(Lock()));
}

TEST_F(SharedWorkbook, ANamedPipeInPlaceOfAWorkbookIsRefusedAtOnce)
{
    for (const char* name : {"pipe.xlsx", "pipe.ods", "pipe.xls"})
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    // Should a command wait on a pipe, a writer comes after a while: the command would then
    // fail otherwise, and late.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const char* name : {"pipe.xlsx", "pipe.ods", "pipe.xls"}) {
            const int fd = ::open((dir / name).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    const std::vector<std::vector<std::string>> commands = {
        {"table", "pipe.xlsx", "--sheet", "1"},
        {"sheets", "pipe.xlsx"},
        {"edit", "pipe.xlsx", "--sheet", "1", "--script", "save.txt"},
        {"check", "pipe.xlsx", "--sheet", "1"},
        {"table", "pipe.ods", "--sheet", "1"},
        {"--engine", "libreoffice", "table", "pipe.xls", "--sheet", "1"},
        {"--engine", "builtin", "export-items", "pipe.xls", "--sheet", "1"},
        {"diff", "pipe.xlsx", "book.xlsx"},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& args : commands) {
        auto result = Run(args);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.err.find("it is a named pipe, not a regular file"), std::string::npos)
            << args[0] << " " << args[1] << ": " << result.err;
    }
    done = true;
    unblock.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(std::filesystem::exists(dir / ".~lock.pipe.xlsx#"));
}

TEST_F(SharedWorkbook, FormulasAnEarlierSaveLeftStaleAreToldByALaterExport)
{
    const auto stale = [](const test::CliResult& result) {
        return result.err.find("were not recalculated after the edits") != std::string::npos;
    };
    // Made by a program that calculates: nothing to tell.
    EXPECT_FALSE(stale(Run({"export-items", "book.xlsx", "--sheet", "1"})));
    ASSERT_EQ(Run({"edit", "book.xlsx", "--sheet", "1", "--script", "save.txt"}).status, 0);
    std::filesystem::copy_file(dir / "book.xlsx", dir / "saved.xlsx");

    // Mana is =ROUND(Weight/2,0) in the exported columns.
    auto table = Run({"table", "book.xlsx", "--sheet", "1"});
    EXPECT_TRUE(stale(table)) << table.err;
    EXPECT_NE(table.err.find("Formulas in the table"), std::string::npos) << table.err;
    auto exported = Run({"export-items", "book.xlsx", "--sheet", "1"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_TRUE(stale(exported)) << exported.err;
    EXPECT_NE(exported.err.find("Formulas in the exported columns"), std::string::npos);
    auto check = Run({"check", "book.xlsx", "--sheet", "1"});
    EXPECT_NE(check.out.find("warning\tItems\tformulas in the exported columns were not "
                             "recalculated"),
              std::string::npos)
        << check.out;

    // Another program that rewrote the sheet since (a recalculating one) takes the mark's word
    // away: the mark names the sheet as Velmora left it.
    test::RewriteZip(dir / "saved.xlsx", dir / "rewritten.xlsx",
                     [](const std::string& name, const std::string& bytes) {
                         std::string out = bytes;
                         if (name == "xl/worksheets/sheet1.xml")
                             out.insert(out.rfind("</worksheet>"), "<!-- recalculated -->");
                         return std::optional<std::string>(out);
                     });
    EXPECT_FALSE(stale(Run({"table", "rewritten.xlsx", "--sheet", "1"})));
    // The recalculation flag alone, as openpyxl and XlsxWriter set it on every file they write,
    // is no mark of Velmora's.
    test::RewriteZip(dir / "saved.xlsx", dir / "flag-only.xlsx",
                     [](const std::string& name, const std::string& bytes) {
                         std::string out = bytes;
                         if (name == "xl/workbook.xml") {
                             const auto from = out.find("<ext uri=\"{5E1B6F04");
                             const auto to = out.find("</ext>", from) + 6;
                             out.erase(from, to - from);
                         }
                         return std::optional<std::string>(out);
                     });
    ASSERT_NE(ReadFile(dir / "flag-only.xlsx"), ReadFile(dir / "saved.xlsx"));
    EXPECT_FALSE(stale(Run({"table", "flag-only.xlsx", "--sheet", "1"})));
}

} // namespace
} // namespace velmora
