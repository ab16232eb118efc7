// The lock file beside a workbook open for editing: LibreOffice's format both ways, who holds
// it, and which locks are stale.
#include "support/test_support.h"
#include "workbook/workbook_lock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string StartOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::string rest = line.substr(line.rfind(')') + 2);
    std::string field;
    std::istringstream fields(rest);
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return field;
}

std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

std::string Host()
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

// A lock as another Velmora on this host writes it.
std::string VelmoraEntry(const std::string& boot, pid_t pid, const std::string& start)
{
    return "Other (Velmora),other," + Host() + ",05.01.2027 10:00,velmora:" + boot + "/" +
           std::to_string(pid) + "/" + start + "/1;";
}

// A child that waits until killed.
pid_t Sleeper()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;)
            ::pause();
    }
    return pid;
}

void End(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(LockEntry, LibreOfficesLineBothWays)
{
    // As LibreOffice 7.4 writes it: no office user name, no newline.
    const auto office = ParseLockEntry(",jane,build-01,05.01.2027 03:36,file:///home/jane/.config/"
                                       "libreoffice/4;");
    ASSERT_TRUE(office);
    EXPECT_EQ(office->name, "");
    EXPECT_EQ(office->systemUser, "jane");
    EXPECT_EQ(office->host, "build-01");
    EXPECT_EQ(office->since, "05.01.2027 03:36");
    EXPECT_EQ(office->profile, "file:///home/jane/.config/libreoffice/4");
    EXPECT_EQ(DescribeLockOwner(*office), "jane on build-01 since 05.01.2027 03:36");

    // Commas, semicolons and backslashes are escaped as the office escapes them.
    const LockOwner tricky{"Doe, Jane; \\ team", "jane", "h", "t", "velmora:b/1/2/3"};
    const std::string text = LockEntryText(tricky);
    EXPECT_EQ(text, "Doe\\, Jane\\; \\\\ team,jane,h,t,velmora:b/1/2/3;");
    const auto back = ParseLockEntry(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, tricky.name);
    EXPECT_EQ(back->profile, tricky.profile);

    for (const char* broken :
         {"", "a,b,c,d", "a,b,c,d,e", "a,b,c,d;e;", "a\\x,b,c,d,e;", "a;b,c,d,e;"})
        EXPECT_FALSE(ParseLockEntry(broken)) << broken;

    // Velmora's own entry is one the office reads, and names Velmora to its user.
    const auto own = ParseLockEntry(LockEntryText(OwnLockEntry()));
    ASSERT_TRUE(own);
    EXPECT_NE(own->name.find("(Velmora)"), std::string::npos);
    EXPECT_EQ(own->host, Host());
    EXPECT_EQ(own->profile.rfind("velmora:" + BootId() + "/" + std::to_string(::getpid()) + "/", 0),
              0u)
        << own->profile;
}

TEST(WorkbookLock, HeldWhileOpenSharedInTheProcessAndGoneWhenLetGo)
{
    TempDir dir;
    WriteFile(dir / "Items.xlsx", "workbook");
    const auto lockFile = dir / ".~lock.Items.xlsx#";
    EXPECT_EQ(LockFileOf(dir / "Items.xlsx"), lockFile);
    LockAttempt first = LockWorkbook(dir / "Items.xlsx");
    ASSERT_TRUE(first.lock);
    EXPECT_FALSE(first.holder);
    const auto entry = ParseLockEntry(ReadFile(lockFile));
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->name.find("(Velmora)"), std::string::npos);
    // A second open in this process shares it; other programs see it held.
    LockAttempt second = LockWorkbook(dir / "Items.xlsx");
    EXPECT_EQ(second.lock, first.lock);
    EXPECT_FALSE(OtherLockHolder(dir / "Items.xlsx"));
    first = {};
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    second = {};
    EXPECT_FALSE(std::filesystem::exists(lockFile));

    // Through a link, the lock lies beside the file it points at, as the office puts it.
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_symlink(dir / "Items.xlsx", dir / "elsewhere/link.xlsx");
    LockAttempt linked = LockWorkbook(dir / "elsewhere/link.xlsx");
    ASSERT_TRUE(linked.lock);
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/.~lock.link.xlsx#"));
}

TEST(WorkbookLock, AnotherProgramsLockIsHeldAStaleOneIsTakenOver)
{
    TempDir dir;
    WriteFile(dir / "Items.xlsx", "workbook");
    const auto lockFile = dir / ".~lock.Items.xlsx#";
    const pid_t alive = Sleeper();
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    TempDir officeRoot;
    const std::string liveOffice =
        (officeRoot / ("velmora-office-" + std::to_string(alive) + "-AbCdEf")).string();
    std::filesystem::create_directory(liveOffice);
    const struct
    {
        std::string entry;
        bool held;
    } cases[] = {
        // The user's office; the office of another user or host: nothing tells they are gone.
        {",jane," + Host() + ",05.01.2027 10:00,file:///home/jane/.config/libreoffice/4;", true},
        {"Other Designer,other,otherhost,22.12.2026 07:00,file:///home/other/.config;", true},
        // Another Velmora that runs; one on another host.
        {VelmoraEntry(BootId(), alive, StartOf(alive)), true},
        {"Other (Velmora),other,otherhost,05.01.2027 10:00,velmora:x/1/2/3;", true},
        // A Velmora that ended; one whose process number was taken since; one from before the
        // host last started.
        {VelmoraEntry(BootId(), gone, "12345"), false},
        {VelmoraEntry(BootId(), alive, "1"), false},
        {VelmoraEntry("an-earlier-boot", alive, StartOf(alive)), false},
        // A private office of a Velmora: held while its folder is there and its Velmora runs.
        {",root," + Host() + ",05.01.2027 10:00,file://" + liveOffice + "/profile;", true},
        {",root," + Host() + ",05.01.2027 10:00,file://" + officeRoot.path().string() +
             "/velmora-office-" + std::to_string(gone) + "-Xy/profile;",
         false},
        // A lock file that cannot be read is held: it may be someone's.
        {"", true},
        {"not a lock", true},
    };
    for (const auto& c : cases) {
        WriteFile(lockFile, c.entry);
        const auto holder = OtherLockHolder(dir / "Items.xlsx");
        EXPECT_EQ(holder.has_value(), c.held) << c.entry;
        LockAttempt attempt = LockWorkbook(dir / "Items.xlsx");
        EXPECT_EQ(attempt.holder.has_value(), c.held) << c.entry;
        EXPECT_EQ(attempt.lock != nullptr, !c.held) << c.entry;
        if (c.held) {
            EXPECT_EQ(ReadFile(lockFile), c.entry) << "another's lock is left as it is";
        } else {
            // Taken over: the file is this process's now.
            const auto now = ParseLockEntry(ReadFile(lockFile));
            ASSERT_TRUE(now) << c.entry;
            EXPECT_NE(now->name.find("(Velmora)"), std::string::npos);
        }
        attempt = {};
        std::filesystem::remove(lockFile);
    }
    WriteFile(lockFile, "");
    const auto unreadable = OtherLockHolder(dir / "Items.xlsx");
    ASSERT_TRUE(unreadable);
    EXPECT_NE(DescribeLockOwner(*unreadable).find(lockFile.string()), std::string::npos);
    End(alive);
}

TEST(WorkbookLock, LettingGoNeverRemovesAnotherProgramsLock)
{
    TempDir dir;
    WriteFile(dir / "Items.xlsx", "workbook");
    const auto lockFile = dir / ".~lock.Items.xlsx#";
    LockAttempt attempt = LockWorkbook(dir / "Items.xlsx");
    ASSERT_TRUE(attempt.lock);
    // Someone removed ours and took the workbook: theirs stays when ours is let go.
    const std::string theirs = ",jane,elsewhere,05.01.2027 10:00,file:///home/jane/.config;";
    WriteFile(lockFile, theirs);
    attempt = {};
    EXPECT_EQ(ReadFile(lockFile), theirs);
}

TEST(WorkbookLock, AllLocksGoBeforeAQuickExitOrWhenTheProcessIsTerminated)
{
    TempDir dir;
    WriteFile(dir / "Items.xlsx", "workbook");
    const auto lockFile = dir / ".~lock.Items.xlsx#";
    for (int signal : {0, SIGTERM, SIGINT, SIGHUP}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            LockAttempt attempt = LockWorkbook(dir / "Items.xlsx");
            if (!attempt.lock)
                ::_exit(3);
            if (signal == 0) {
                ReleaseAllWorkbookLocks();
                ::_exit(0);
            }
            (void)!::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        if (signal != 0) {
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            EXPECT_TRUE(std::filesystem::exists(lockFile));
            ::kill(child, signal);
        }
        ::close(ready[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (signal == 0)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(std::filesystem::exists(lockFile)) << "signal " << signal;
    }
}

TEST(WorkbookLock, AFolderThatTakesNoFileNeedsNoLock)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    TempDir dir;
    WriteFile(dir / "Items.xlsx", "workbook");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    LockAttempt attempt = LockWorkbook(dir / "Items.xlsx");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_FALSE(attempt.lock);
    EXPECT_FALSE(attempt.holder);
}

} // namespace
} // namespace velmora
