// Fault trials: velmora-cli killed (SIGKILL) at random moments while it saves the workbook,
// exports the item list or saves the character list. Every time the file on disk is the old
// one or the new one, whole, and the folder holds nothing it did not hold before.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

using test::ReadFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

constexpr int kTrials = 40;

pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& dir)
{
    std::vector<std::string> all{VELMORA_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(127);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

std::set<std::string> Entries(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// One operation on one file: how to run it, the file's bytes before, and how to tell the new
// file (exact bytes, or for the workbook its content as velmora-cli reads it).
struct Operation
{
    std::string name;
    std::vector<std::string> args;
    std::string target;
    std::string oldBytes;
    std::function<bool(const std::filesystem::path&)> isNew;
};

// The new file is the one the first whole run wrote, byte for byte.
std::function<bool(const std::filesystem::path&)> BytesOfTheFirstRun()
{
    auto first = std::make_shared<std::string>();
    return [first](const std::filesystem::path& path) {
        const std::string bytes = ReadFile(path);
        if (first->empty())
            *first = bytes;
        return bytes == *first;
    };
}

class FaultTrial : public ::testing::Test
{
protected:
    FaultTrial()
    {
        std::filesystem::copy_file(test::DataPath("items/items-openpyxl.xlsx"), dir / "Items.xlsx");
        std::filesystem::permissions(dir / "Items.xlsx", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::copy_file(test::DataPath("fixtures/CharList.vkls"), dir / "CharList.vkls");
        WriteFile(dir / "ItemList.vkit", "an older export");
        WriteFile(dir / "save.txt", "pick\t0\nset\tAtk\t77\napply\ndelete\nsave\n");
        WriteFile(dir / "chars.txt", "char-pick\t0\nchar-set\tNameE\tKnight\nchar-apply\n"
                                     "char-save\n");
        for (const auto& name : Entries(dir.path()))
            original[name] = ReadFile(dir / name);
    }

    void Restore()
    {
        for (const auto& name : Entries(dir.path()))
            if (!original.count(name))
                std::filesystem::remove(dir / name);
        for (const auto& [name, bytes] : original)
            WriteFile(dir / name, bytes);
    }

    // What the workbook holds as the editor sees it: the All table and the image table.
    std::string WorkbookContent(const std::filesystem::path& workbook)
    {
        const auto result = RunCli({"edit", workbook.string(), "--sheet", "1"}, dir.path(),
                                   "print\nprint-images\n");
        return result.status == 0 ? result.out : "<" + result.err + ">";
    }

    // Runs the operation whole once (the new file), then kTrials times killed after a random
    // part of the time a whole run takes.
    void Trial(Operation op)
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const pid_t whole = Spawn(op.args, dir.path());
        int status = 0;
        ASSERT_EQ(::waitpid(whole, &status, 0), whole);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << op.name;
        const auto runTime = Clock::now() - start;
        ASSERT_TRUE(op.isNew(dir / op.target)) << op.name << ": the whole run is the new file";
        ASSERT_NE(ReadFile(dir / op.target), op.oldBytes) << op.name;

        std::mt19937 random(12345);
        std::uniform_real_distribution<double> part(0.2, 1.1);
        int oldCount = 0, newCount = 0, pending = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
            Restore();
            const pid_t pid = Spawn(op.args, dir.path());
            std::this_thread::sleep_for(
                std::chrono::duration_cast<Clock::duration>(runTime * part(random)));
            ::kill(pid, SIGKILL);
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);

            const auto path = dir / op.target;
            const bool isOld = ReadFile(path) == op.oldBytes;
            ASSERT_TRUE(isOld || op.isNew(path))
                << op.name << ", trial " << trial << ": neither the old nor the new file";
            (isOld ? oldCount : newCount)++;
            for (const auto& name : Entries(dir.path())) {
                if (original.count(name))
                    continue;
                // Killed between naming the finished file and renaming it over the target: the
                // one moment a rename leaves a whole new copy beside the old file.
                const bool renamePending = isOld && op.isNew(dir / name);
                EXPECT_TRUE(renamePending)
                    << op.name << ", trial " << trial << ": " << name << " left behind";
                pending += renamePending;
            }
            for (const auto& [name, bytes] : original) {
                if (name != op.target) {
                    EXPECT_EQ(ReadFile(dir / name), bytes) << op.name << " changed " << name;
                }
            }
        }
        std::cout << op.name << ": " << oldCount << " old, " << newCount << " new of " << kTrials
                  << " killed runs, " << pending << " killed just before the rename\n";
    }

    TempDir dir;
    std::map<std::string, std::string> original;
};

TEST_F(FaultTrial, AKilledWorkbookSaveLeavesTheOldOrTheNewWorkbook)
{
    const std::string before = WorkbookContent(dir / "Items.xlsx");
    std::string after;
    Trial({"edit save",
           {"edit", "Items.xlsx", "--sheet", "1", "--script", "save.txt"},
           "Items.xlsx",
           original["Items.xlsx"],
           [&](const std::filesystem::path& path) {
               // The first whole run tells what the new workbook holds.
               const std::string content = WorkbookContent(path);
               if (after.empty())
                   after = content;
               return content == after && content != before;
           }});
}

TEST_F(FaultTrial, AKilledExportLeavesTheOldOrTheNewItemList)
{
    Trial({"export",
           {"export-items", "Items.xlsx", "--sheet", "1", "--output", "ItemList.vkit"},
           "ItemList.vkit",
           original["ItemList.vkit"],
           BytesOfTheFirstRun()});
}

TEST_F(FaultTrial, AKilledCharacterSaveLeavesTheOldOrTheNewCharacterList)
{
    Trial({"char-save",
           {"edit", "Items.xlsx", "--sheet", "1", "--script", "chars.txt"},
           "CharList.vkls",
           original["CharList.vkls"],
           BytesOfTheFirstRun()});
}

} // namespace
} // namespace velmora
