// Fault trials, on real processes. velmora-cli killed at random moments (SIGKILL or SIGTERM)
// while it saves the workbook with either engine, exports the item list or the image list, or
// saves the character list: every time the file on disk is the old one or the new one, whole,
// and the folder holds nothing it did not hold before, but for what a kill cannot avoid (a lock
// of the killed process, which the next open takes over, and a whole new copy left just before
// the rename). Then two programs saving one workbook at once, Velmoras, LibreOffice Calc, and
// one that ignores locks: no edit is lost without a refusal. Each trial prints its counts.
#include "support/test_support.h"
#include "workbook/workbook_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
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
using Clock = std::chrono::steady_clock;

constexpr int kTrials = 40;
// The office starts with every run: fewer of those.
constexpr int kOfficeTrials = 12;

// The trials watch files, not memory: under AddressSanitizer the programs they run skip the
// leak check at exit (the other tests make it). Its tracer, which stops every thread then,
// now and then crashes under load in a process that ran the office's UNO runtime.
void NoLeakCheck()
{
    if (!test::kAddressSanitizer)
        return;
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(given ? given : "") + ":detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
}

struct Spawned
{
    pid_t pid = 0;
    std::filesystem::path err;
    std::string Error() const { return ReadFile(err); }
};

// velmora-cli with args in dir, its standard error kept in errFile (when given), the temporary
// folder tmp (when given).
Spawned Spawn(const std::vector<std::string>& args, const std::filesystem::path& dir,
              const std::filesystem::path& errFile = {}, const std::filesystem::path& tmp = {})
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
        const int err =
            errFile.empty() ? null : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || err < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(127);
        if (!tmp.empty())
            ::setenv("TMPDIR", tmp.c_str(), 1);
        NoLeakCheck();
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return {pid, errFile};
}

int Wait(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::set<std::string> Entries(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

bool IsLockFile(const std::string& name)
{
    return name.rfind(".~lock.", 0) == 0 && name.back() == '#';
}

// A lock a killed Velmora left: its entry names that process.
bool LockOf(const std::filesystem::path& file, pid_t pid)
{
    const auto entry = ParseLockEntry(ReadFile(file));
    return entry && entry->profile.rfind("velmora:", 0) == 0 &&
           entry->profile.find("/" + std::to_string(pid) + "/") != std::string::npos;
}

// Two designers' edits of different items, each a whole edit session.
struct Edit
{
    std::string script;
    std::string mark; // the cell text the edit leaves, as `print` shows it
};
const Edit kEdits[2] = {
    {"pick\t1\nset\tNameE\tFirst Designer's\napply\nsave\n", "\tFirst Designer's\t"},
    {"pick\t2\nset\tNameE\tSecond Designer's\napply\nsave\n", "\tSecond Designer's\t"},
};

// One line of a trial's counts: on standard output, and appended to the file that
// VELMORA_FAULT_TRIAL_COUNTS names, which the CI run prints.
void Report(const std::string& line)
{
    std::cout << "fault trial " << line << std::endl;
    if (const char* file = std::getenv("VELMORA_FAULT_TRIAL_COUNTS"); file && *file) {
        std::ofstream out(file, std::ios::app);
        out << line << '\n';
    }
}

// What a trial counts, printed in the CI log.
struct Counts
{
    std::string name;
    int trials = 0, old = 0, fresh = 0, damaged = 0, leftovers = 0;
    int renamePending = 0, staleLocks = 0, temporary = 0;

    void Print() const
    {
        std::ostringstream line;
        line << name << ": " << trials << " trials, " << old << " old, " << fresh << " new, "
             << damaged << " damaged, " << leftovers << " leftovers (" << renamePending
             << " whole new copies killed just before the rename, " << staleLocks
             << " locks of a killed process taken over by the next open, " << temporary
             << " temporary files the killed office left)";
        Report(line.str());
    }
};

// One operation on one file: how to run it, the file's bytes before, and how to tell the new
// file (exact bytes, or for a workbook its content as velmora-cli reads it).
struct Operation
{
    std::string name;
    std::vector<std::string> args;
    std::string target;
    std::string oldBytes;
    std::function<bool(const std::filesystem::path&)> isNew;
    int trials = kTrials;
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
        Add("items/items-openpyxl.xlsx", "Items.xlsx");
        Add("workbook/items-libreoffice.ods", "Items.ods");
        std::filesystem::copy_file(test::DataPath("fixtures/CharList.vkls"), dir / "CharList.vkls");
        WriteFile(dir / "ItemList.vkit", "an older export");
        WriteFile(dir / "AnimationList.vkal", "an older export");
        WriteFile(dir / "save.txt", "pick\t0\nset\tAtk\t77\napply\ndelete\nsave\n");
        WriteFile(dir / "chars.txt", "char-pick\t0\nchar-set\tNameE\tKnight\nchar-apply\n"
                                     "char-save\n");
        WriteFile(dir / "first.txt", kEdits[0].script);
        WriteFile(dir / "second.txt", kEdits[1].script);
        for (const auto& name : Entries(dir.path()))
            original[name] = ReadFile(dir / name);
        std::filesystem::create_directory(scratch / "tmp");
    }

    void Add(const std::string& data, const std::string& as)
    {
        std::filesystem::copy_file(test::DataPath(data), dir / as);
        std::filesystem::permissions(dir / as, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }

    void Restore()
    {
        for (const auto& name : Entries(dir.path()))
            if (!original.count(name))
                std::filesystem::remove(dir / name);
        for (const auto& [name, bytes] : original)
            WriteFile(dir / name, bytes);
    }

    // What the workbook holds as the editor sees it: the All table and the image table. It is
    // opened for editing, so a stale lock is taken over (and let go) here.
    std::string WorkbookContent(const std::filesystem::path& workbook)
    {
        // With the trials' temporary folder, where an office it starts clears what a killed
        // one left.
        std::map<std::string, std::optional<std::string>> saved;
        for (const char* name : {"TMPDIR", "ASAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("TMPDIR", Tmp().c_str(), 1);
        NoLeakCheck();
        const auto result = RunCli({"edit", workbook.string(), "--sheet", "1"}, dir.path(),
                                   "print\nprint-images\n");
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        return result.status == 0 ? result.out : "<" + result.err + ">";
    }

    std::filesystem::path Tmp() const { return scratch / "tmp"; }

    // How long a whole run takes; zero when it failed.
    Clock::duration WholeRun(const std::vector<std::string>& args)
    {
        const auto start = Clock::now();
        const Spawned run = Spawn(args, dir.path(), scratch / "err", Tmp());
        const int status = Wait(run.pid);
        EXPECT_EQ(status, 0) << args[0] << ": " << run.Error();
        return status == 0 ? Clock::now() - start : Clock::duration::zero();
    }
    int TemporaryFiles() const { return int(Entries(Tmp()).size()); }

    // Runs the operation whole once (the new file), then op.trials times killed after a random
    // part of the time a whole run takes, SIGKILL and SIGTERM in turn.
    Counts Trial(Operation op, const std::filesystem::path& workbook)
    {
        Counts counts{op.name};
        const auto runTime = WholeRun(op.args);
        if (runTime == Clock::duration::zero())
            return counts;
        EXPECT_TRUE(op.isNew(dir / op.target)) << op.name << ": the whole run is the new file";
        EXPECT_NE(ReadFile(dir / op.target), op.oldBytes) << op.name;

        std::mt19937 random(12345);
        std::uniform_real_distribution<double> part(0.2, 1.1);
        for (int trial = 0; trial < op.trials; ++trial) {
            Restore();
            const int signal = trial % 2 == 0 ? SIGKILL : SIGTERM;
            const Spawned run = Spawn(op.args, dir.path(), {}, Tmp());
            std::this_thread::sleep_for(
                std::chrono::duration_cast<Clock::duration>(runTime * part(random)));
            ::kill(run.pid, signal);
            Wait(run.pid);
            ++counts.trials;

            const auto path = dir / op.target;
            const bool isOld = ReadFile(path) == op.oldBytes;
            const bool isNew = !isOld && op.isNew(path);
            counts.old += isOld;
            counts.fresh += isNew;
            counts.damaged += !isOld && !isNew;
            EXPECT_TRUE(isOld || isNew)
                << op.name << ", trial " << trial << ": neither the old nor the new file";
            bool staleLock = false;
            for (const auto& name : Entries(dir.path())) {
                if (original.count(name))
                    continue;
                // Only SIGKILL leaves no time to let the lock go; the next open takes it over.
                if (IsLockFile(name) && signal == SIGKILL && LockOf(dir / name, run.pid)) {
                    staleLock = true;
                    continue;
                }
                // Killed between naming the finished file and renaming it over the target: the
                // one moment a rename leaves a whole new copy beside the old file.
                if (isOld && op.isNew(dir / name)) {
                    ++counts.renamePending;
                    continue;
                }
                ++counts.leftovers;
                ADD_FAILURE() << op.name << ", trial " << trial << ": " << name
                              << " left behind (signal " << signal << ")";
            }
            if (staleLock || TemporaryFiles() > 0) {
                // The next open goes ahead, takes the lock over and lets it go; an office started
                // then clears what a killed one left in the temporary folder.
                counts.staleLocks += staleLock;
                const std::string content = WorkbookContent(workbook);
                EXPECT_NE(content.front(), '<')
                    << op.name << ", trial " << trial << ": " << content;
                for (const auto& name : Entries(dir.path()))
                    EXPECT_FALSE(IsLockFile(name))
                        << op.name << ", trial " << trial << ": " << name;
            }
            // Counted, not failed: a killed office leaves its own temporary files, and a store
            // killed midway its copy, in the temporary folder (not beside the user's files).
            counts.temporary += TemporaryFiles();
            for (const auto& name : Entries(Tmp()))
                std::filesystem::remove_all(Tmp() / name);
            for (const auto& [name, bytes] : original) {
                if (name != op.target && !IsLockFile(name)) {
                    EXPECT_EQ(ReadFile(dir / name), bytes) << op.name << " changed " << name;
                }
            }
        }
        counts.Print();
        return counts;
    }

    // The workbook's content as the editor reads it, remembered from the first whole run.
    std::function<bool(const std::filesystem::path&)> WorkbookOfTheFirstRun(const std::string& book)
    {
        auto before = std::make_shared<std::string>(WorkbookContent(dir / book));
        auto after = std::make_shared<std::string>();
        return [this, before, after](const std::filesystem::path& path) {
            const std::string content = WorkbookContent(path);
            if (after->empty())
                *after = content;
            return content == *after && content != *before;
        };
    }

    TempDir dir;
    TempDir scratch;
    std::map<std::string, std::string> original;
};

TEST_F(FaultTrial, AKilledWorkbookSaveLeavesTheOldOrTheNewWorkbook)
{
    Trial({"edit save",
           {"edit", "Items.xlsx", "--sheet", "1", "--script", "save.txt"},
           "Items.xlsx",
           original["Items.xlsx"],
           WorkbookOfTheFirstRun("Items.xlsx")},
          dir / "Items.xlsx");
}

TEST_F(FaultTrial, AKilledOfficeSaveLeavesTheOldOrTheNewWorkbook)
{
    Trial({"office edit save",
           {"edit", "Items.ods", "--sheet", "1", "--script", "save.txt"},
           "Items.ods",
           original["Items.ods"],
           WorkbookOfTheFirstRun("Items.ods"),
           kOfficeTrials},
          dir / "Items.ods");
}

TEST_F(FaultTrial, AKilledExportLeavesTheOldOrTheNewItemList)
{
    Trial({"export-items",
           {"export-items", "Items.xlsx", "--sheet", "1", "--output", "ItemList.vkit"},
           "ItemList.vkit",
           original["ItemList.vkit"],
           BytesOfTheFirstRun()},
          dir / "Items.xlsx");
}

TEST_F(FaultTrial, AKilledImageExportLeavesTheOldOrTheNewAnimationList)
{
    Trial({"export-images",
           {"export-images", "Items.xlsx", "--output", "AnimationList.vkal"},
           "AnimationList.vkal",
           original["AnimationList.vkal"],
           BytesOfTheFirstRun()},
          dir / "Items.xlsx");
}

TEST_F(FaultTrial, AKilledCharacterSaveLeavesTheOldOrTheNewCharacterList)
{
    Trial({"char-save",
           {"edit", "Items.xlsx", "--sheet", "1", "--script", "chars.txt"},
           "CharList.vkls",
           original["CharList.vkls"],
           BytesOfTheFirstRun()},
          dir / "Items.xlsx");
}

enum class Outcome { Saved, RefusedLocked, RefusedChanged, Failed };

Outcome OutcomeOf(int status, const std::string& err)
{
    if (status == 0 && err.find(": save: saved ") != std::string::npos)
        return Outcome::Saved;
    if (err.find("locked by another program") != std::string::npos)
        return Outcome::RefusedLocked;
    if (err.find("changed on disk") != std::string::npos)
        return Outcome::RefusedChanged;
    return Outcome::Failed;
}

TEST_F(FaultTrial, TwoVelmorasSavingOneWorkbookAtOnceLoseNoEditUnrefused)
{
    for (const auto& [book, trials] :
         {std::pair<std::string, int>{"Items.xlsx", kTrials}, {"Items.ods", kOfficeTrials / 2}}) {
        SCOPED_TRACE(book);
        const auto runTime = WholeRun({"edit", book, "--sheet", "1", "--script", "first.txt"});
        ASSERT_NE(runTime, Clock::duration::zero());
        std::mt19937 random(54321);
        std::uniform_real_distribution<double> offset(0, 1.2);
        int bothSaved = 0, locked = 0, changed = 0, lost = 0, failed = 0;
        for (int trial = 0; trial < trials; ++trial) {
            Restore();
            Spawned runs[2];
            runs[0] = Spawn({"edit", book, "--sheet", "1", "--script", "first.txt"}, dir.path(),
                            scratch / "err0", Tmp());
            std::this_thread::sleep_for(
                std::chrono::duration_cast<Clock::duration>(runTime * offset(random)));
            runs[1] = Spawn({"edit", book, "--sheet", "1", "--script", "second.txt"}, dir.path(),
                            scratch / "err1", Tmp());
            Outcome outcomes[2];
            for (int i = 0; i < 2; ++i) {
                const int status = Wait(runs[i].pid);
                outcomes[i] = OutcomeOf(status, runs[i].Error());
            }
            const std::string content = WorkbookContent(dir / book);
            ASSERT_NE(content.front(), '<') << "trial " << trial << ": " << content;
            for (int i = 0; i < 2; ++i) {
                failed += outcomes[i] == Outcome::Failed;
                EXPECT_NE(outcomes[i], Outcome::Failed)
                    << "trial " << trial << ": " << runs[i].Error();
                locked += outcomes[i] == Outcome::RefusedLocked;
                changed += outcomes[i] == Outcome::RefusedChanged;
                // Told "saved", the edit is in the workbook.
                if (outcomes[i] == Outcome::Saved &&
                    content.find(kEdits[i].mark) == std::string::npos) {
                    ++lost;
                    ADD_FAILURE() << "trial " << trial << ": edit " << i << " was told saved and "
                                  << "is not in the workbook";
                }
            }
            bothSaved += outcomes[0] == Outcome::Saved && outcomes[1] == Outcome::Saved;
            for (const auto& name : Entries(dir.path()))
                EXPECT_TRUE(original.count(name)) << "trial " << trial << ": " << name;
        }
        std::ostringstream line;
        line << "two Velmoras saving " << book << " at once: " << trials << " trials, " << bothSaved
             << " both saved one after the other, " << locked << " refused as locked by the other, "
             << changed << " refused as changed on disk, " << lost << " edits told saved and lost, "
             << failed << " failed otherwise";
        Report(line.str());
    }
}

// A designer's LibreOffice Calc (calc_holder.py), talked to a line at a time.
class Calc
{
public:
    Calc(const std::filesystem::path& workbook, const std::filesystem::path& profile)
    {
        int to[2], from[2];
        if (::pipe(to) != 0 || ::pipe(from) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            ::close(to[1]);
            ::close(from[0]);
            ::execl("/usr/bin/python3", "python3", VELMORA_CALC_HOLDER, workbook.c_str(),
                    profile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        to_ = to[1];
        from_ = ::fdopen(from[0], "r");
    }
    ~Calc()
    {
        if (to_ >= 0)
            ::close(to_);
        if (from_)
            std::fclose(from_);
        if (pid_ > 0)
            Wait(pid_);
    }
    Calc(const Calc&) = delete;
    Calc& operator=(const Calc&) = delete;

    std::string Says()
    {
        char line[512] = {};
        return from_ && std::fgets(line, sizeof line, from_) ? std::string(line) : std::string();
    }
    void Tell(const std::string& line) { (void)!::write(to_, line.data(), line.size()); }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

// Calc beside Velmora, each holding the workbook open for editing while the other tries to
// save it.
TEST_F(FaultTrial, VelmoraBesideLibreOfficeCalcLosesNoEdit)
{
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import uno' 2>/dev/null"), 0)
        << "python3-uno is needed to drive LibreOffice Calc";
    const std::string before = ReadFile(dir / "Items.xlsx");
    const auto lock = dir / ".~lock.Items.xlsx#";
    const auto profile = scratch / "calc-profile";

    // Calc holds it: every Velmora edit is refused, naming Calc's user, and changes nothing.
    int refused = 0;
    constexpr int kTries = 10;
    {
        Calc calc(dir / "Items.xlsx", profile);
        ASSERT_EQ(calc.Says(), "editing\n");
        const auto entry = ParseLockEntry(ReadFile(lock));
        ASSERT_TRUE(entry) << "Calc wrote no lock";
        for (int i = 0; i < kTries; ++i) {
            const Spawned edit =
                Spawn({"edit", "Items.xlsx", "--sheet", "1", "--script", "save.txt"}, dir.path(),
                      scratch / "err", Tmp());
            const int status = Wait(edit.pid);
            const bool wasRefused =
                status == 1 && OutcomeOf(status, edit.Error()) == Outcome::RefusedLocked;
            refused += wasRefused;
            EXPECT_TRUE(wasRefused) << edit.Error();
            EXPECT_NE(edit.Error().find(DescribeLockOwner(*entry)), std::string::npos)
                << edit.Error();
        }
        EXPECT_EQ(ReadFile(dir / "Items.xlsx"), before);
        // Calc's own save goes through, and its lock goes with it.
        calc.Tell("save\n");
        EXPECT_EQ(calc.Says(), "stored\n");
    }
    EXPECT_NE(ReadFile(dir / "Items.xlsx"), before);
    EXPECT_FALSE(std::filesystem::exists(lock));
    Report("Velmora beside LibreOffice Calc: " + std::to_string(kTries) +
           " Velmora edits while Calc held the workbook, " + std::to_string(refused) +
           " refused naming Calc's user; Calc's own save kept");

    // Velmora holds it: Calc opens it read-only and its save is refused.
    const std::string calcs = ReadFile(dir / "Items.xlsx");
    const std::string pidFile = (scratch / "holder.pid").string();
    const std::string workbook = (dir / "Items.xlsx").string();
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::execl(VELMORA_OFFICE_HOLDER_PATH, "holder", workbook.c_str(), pidFile.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 100 && ReadFile(pidFile).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(LockOf(lock, holder)) << ReadFile(lock);
    std::string calcOpened, calcSaved;
    {
        Calc calc(dir / "Items.xlsx", profile);
        calcOpened = calc.Says();
        EXPECT_EQ(calcOpened, "read-only\n");
        calc.Tell("save\n");
        calcSaved = calc.Says();
        EXPECT_EQ(calcSaved.rfind("refused", 0), 0u) << calcSaved;
    }
    EXPECT_EQ(ReadFile(dir / "Items.xlsx"), calcs);
    // Ended as a session ends, Velmora lets the lock go.
    ::kill(holder, SIGTERM);
    Wait(holder);
    EXPECT_FALSE(std::filesystem::exists(lock));
    Report(std::string("LibreOffice Calc beside Velmora: Calc opened the workbook ") +
           (calcOpened == "read-only\n" ? "read-only" : "for editing") + ", its save " +
           (calcSaved.rfind("refused", 0) == 0 ? "refused" : "went through") +
           "; Velmora's lock gone when it ended");
}

// A program that ignores lock files replaces the workbook (as a save does, through a rename) at
// a random moment of Velmora's save: Velmora's check at the save's start or its last look
// right before the rename refuses the save, or the other write lands after it.
TEST_F(FaultTrial, AWriterThatIgnoresLocksIsFoundBeforeTheRename)
{
    // The other program's version: the original with an edit of its own.
    const std::string theirs = [&] {
        std::filesystem::create_directory(scratch / "other");
        std::filesystem::copy_file(dir / "Items.xlsx", scratch / "other/Items.xlsx");
        EXPECT_EQ(RunCli({"edit", "Items.xlsx", "--sheet", "1"}, scratch / "other",
                         "pick\t3\nset\tNameE\tOther Program's\napply\nsave\n")
                      .status,
                  0);
        return ReadFile(scratch / "other/Items.xlsx");
    }();
    const std::string theirsMark = "\tOther Program's\t";
    const auto runTime = WholeRun({"edit", "Items.xlsx", "--sheet", "1", "--script", "first.txt"});
    ASSERT_NE(runTime, Clock::duration::zero());
    std::mt19937 random(777);
    std::uniform_real_distribution<double> part(0, 1.1);
    int refusedAtStart = 0, refusedAtLastLook = 0, landedAfter = 0, before = 0, lost = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        Restore();
        const Spawned run = Spawn({"edit", "Items.xlsx", "--sheet", "1", "--script", "first.txt"},
                                  dir.path(), scratch / "err", Tmp());
        std::this_thread::sleep_for(
            std::chrono::duration_cast<Clock::duration>(runTime * part(random)));
        WriteFile(scratch / "theirs.xlsx", theirs);
        std::filesystem::rename(scratch / "theirs.xlsx", dir / "Items.xlsx");
        const int status = Wait(run.pid);
        const std::string err = run.Error();
        const std::string content = WorkbookContent(dir / "Items.xlsx");
        const bool ours = content.find(kEdits[0].mark) != std::string::npos;
        const bool other = content.find(theirsMark) != std::string::npos;
        EXPECT_NE(content.front(), '<') << content;
        if (status != 0) {
            EXPECT_NE(err.find("changed on disk"), std::string::npos) << err;
            EXPECT_TRUE(other && !ours);
            (err.find("while it was being saved") != std::string::npos ? refusedAtLastLook
                                                                       : refusedAtStart)++;
        } else if (ours && other) {
            ++before; // Velmora opened the other program's version
        } else if (other) {
            ++landedAfter; // written over Velmora's save, by the program that ignores locks
        } else {
            ++lost; // replaced in the moment between the last look and the rename
        }
    }
    std::ostringstream line;
    line << "a writer that ignores locks: " << kTrials << " trials, " << refusedAtStart
         << " Velmora saves refused at their start, " << refusedAtLastLook
         << " refused at the last look before the rename, " << before
         << " other writes made before Velmora opened the workbook, " << landedAfter
         << " written over Velmora's save after it, " << lost
         << " lost between the last look and the rename";
    Report(line.str());
}

} // namespace
} // namespace velmora
