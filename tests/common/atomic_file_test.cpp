/*
 * Tries the file helpers on a real file system: replacing a file in one step, reading whole files
 * or fixed-size records, opening regular files, and telling whether two paths name one file. Many
 * write tests put "old" at the target, set up an obstacle such as a permission, a link or a size
 * limit, call WriteFileAtomically, then check the bytes and count the folder's entries. Limits and
 * signal handlers belong to the whole process, so they are put back afterwards or changed in a
 * forked child.
 */
#include "common/atomic_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora {
namespace {

using test::ReadFile;
using test::TempDir;

// Left behind in the folder: a temporary file would show here.
int EntriesIn(const std::filesystem::path& folder)
{
    int entries = 0;
    // The iterator leaves out . and .. but lists hidden names and does not descend, so a count of
    // 1 means the target stands alone.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

TEST(AtomicFile, ReplacesTheTargetAndKeepsItsPermissions)
{
    TempDir dir;
    auto target = dir / "CharList.vkls";
    // 0640 is not what a new file gets under the common umask of 022 (0644), so a replacement that
    // did not take over the old mode would show.
    test::WriteFile(target, "old");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(target, "new bytes"));
    EXPECT_EQ(ReadFile(target), "new bytes");
    struct stat st
    {
    };
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(AtomicFile, AFolderThatRefusesTheWriteLeavesTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    auto target = dir / "ItemList.vkit";
    test::WriteFile(target, "old");
    ::chmod(dir.path().c_str(), 0500);
    // With 0500 the owner can list and enter the folder but not create or rename entries in it.
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(target, "new", &error));
    // EXPECT, not ASSERT, up to here: returning early would leave the folder unwritable and its
    // contents could not be removed.
    EXPECT_FALSE(error.empty());
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(ReadFile(target), "old");
}

// A read-only file is left alone even where the folder would let the rename replace it.
TEST(AtomicFile, AReadOnlyFileIsNotReplaced)
{
    TempDir dir;
    auto target = dir / "Items.xlsx";
    test::WriteFile(target, "old");
    ::chmod(target.c_str(), 0444);
    std::string error;
    // Root is not skipped here, so the refusal cannot rest on an attempt to open the file for
    // writing, which root would be granted.
    EXPECT_FALSE(WriteFileAtomically(target, "new", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(AtomicFile, ALinkStaysALinkAndItsFileIsReplaced)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "shared");
    test::WriteFile(dir / "shared/CharList.vkls", "old");
    // The link text is relative and counts from the link's own folder, not from the working folder
    // of the process.
    std::filesystem::create_symlink("shared/CharList.vkls", dir / "CharList.vkls");
    ASSERT_TRUE(WriteFileAtomically(dir / "CharList.vkls", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "CharList.vkls"));
    EXPECT_EQ(ReadFile(dir / "shared/CharList.vkls"), "new");
    EXPECT_EQ(EntriesIn(dir / "shared"), 1);
}

// As --output /dev/stdout into a pipe: the pipe and the link to it stay what they are.
TEST(AtomicFile, APipeOrALinkToOneIsNotReplaced)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("pipe", dir / "out.png");
    // Opening a pipe for writing normally waits for a reader, and none comes here, so the refusal
    // must come before such an open.
    for (const char* name : {"pipe", "out.png"}) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(dir / name, "x", &error)) << name;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.png"));
    EXPECT_EQ(EntriesIn(dir.path()), 2);
}

TEST(AtomicFile, KeepsTheGroupOfTheReplacedFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may hand the file to any group";
    TempDir dir;
    auto target = dir / "Items.xlsx";
    test::WriteFile(target, "old");
    const gid_t group = 4321;
    // An owner of -1 leaves the owner as it is, and the number needs no entry in the group
    // database.
    ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), group), 0);
    ::chmod(target.c_str(), 0660);
    ASSERT_TRUE(WriteFileAtomically(target, "new"));
    struct stat st
    {
    };
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// A short write, as on a full disk: the file-size limit holds for root too.
TEST(AtomicFile, AShortWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    auto target = dir / "AnimationList.vkal";
    test::WriteFile(target, "old");
    struct rlimit saved
    {
    };
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // With the signal ignored, a write past the limit fails with an error instead of ending the
    // test process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone allows it to be raised again without privileges, up to the
    // unchanged hard limit.
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    bool ok = WriteFileAtomically(target, std::string(5000, 'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

// Killed in the middle of the write (the file-size limit's signal ends it there), the writer
// leaves the old file and no temporary one.
TEST(AtomicFile, AWriterKilledWhileWritingLeavesNoTemporary)
{
    TempDir dir;
    // An unnamed file vanishes with its last descriptor, even when the process is killed. Where
    // the file system cannot make one, the test has no ground for expecting a clean folder, so it
    // is skipped.
    const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the file system has no unnamed temporary files";
    ::close(probe);
    auto target = dir / "CharList.vkls";
    test::WriteFile(target, "old");
    const pid_t child = ::fork();
    if (child == 0) {
        // The child inherits the parent's signal handling; the default action is what makes the
        // limit fatal.
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit small
        {
        };
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The write should not return. If it does, the child exits normally and the parent's
        // WIFSIGNALED check fails; _exit also keeps the child from running destructors on the
        // folder it shares with the parent.
        WriteFileAtomically(target, std::string(5000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not interrupted";
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(AtomicFile, AMissingFolderFails)
{
    TempDir dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "no/such/folder/file", "x", &error));
    EXPECT_FALSE(error.empty());
}

TEST(AtomicFile, ReadWholeFileRefusesFoldersAndOversizedFiles)
{
    TempDir dir;
    EXPECT_FALSE(ReadWholeFile(dir.path()).has_value());
    EXPECT_FALSE(ReadWholeFile(dir / "missing").has_value());
    test::WriteFile(dir / "f", "12345");
    // The limit is inclusive: five bytes are refused at 4 and read at 5.
    EXPECT_FALSE(ReadWholeFile(dir / "f", 4).has_value());
    EXPECT_EQ(ReadWholeFile(dir / "f", 5).value(), "12345");
}

// A pipe would make a reader wait for a writer forever; a link to a device is no folder.
TEST(AtomicFile, ReadersRefuseWhatIsNoRegularFileAndSayWhatItIs)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.vkls").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.vkal");
    std::filesystem::create_directory(dir / "folder.vkit");
    struct Case
    {
        const char* name;
        const char* reason;
    } const cases[] = {
        {"pipe.vkls", "named pipe"},
        {"zero.vkal", "device"},
        {"folder.vkit", "Is a directory"},
        {"missing.vkls", "No such file"},
    };
    // The three readers must agree on the reason. The error is cleared between them, so that a
    // message left by one cannot pass for the next one's.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadWholeFile(dir / c.name, 1 << 20, &error).has_value()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        std::size_t trailing = 0;
        error.clear();
        EXPECT_FALSE(ReadRecords(
            dir / c.name, 4, [](std::string_view) {}, trailing, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        error.clear();
        const int fd = OpenRegularFile(dir / c.name, &error);
        EXPECT_LT(fd, 0) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(AtomicFile, TheLastCheckSeesTheOldFileInPlaceAndItsNoKeepsIt)
{
    TempDir dir;
    auto target = dir / "Items.xlsx";
    for (bool agree : {false, true}) {
        test::WriteFile(target, "old");
        std::string seen;
        std::string error;
        // The callback has the last word: false abandons the write and hands its reason to the
        // caller, true lets the replacement go on. The reason is set in both rounds, so the empty
        // error after true shows that it is then dropped.
        const bool written = WriteFileAtomically(target, "new", &error, [&](std::string& why) {
            // The new file is complete, the old one still in place.
            seen = ReadFile(target);
            why = "it changed meanwhile";
            return agree;
        });
        EXPECT_EQ(written, agree);
        EXPECT_EQ(seen, "old");
        EXPECT_EQ(ReadFile(target), agree ? "new" : "old");
        EXPECT_EQ(error, agree ? "" : "it changed meanwhile");
        EXPECT_EQ(EntriesIn(dir.path()), 1);
    }
}

TEST(AtomicFile, ReadRecordsHandsWholeRecordsAcrossReadsAndCountsTheRest)
{
    TempDir dir;
    // Records of 7 bytes do not divide the reader's blocks, so some straddle two reads.
    std::string bytes;
    // The letter changes from record to record, so one lost, repeated or out of order would show
    // in the joined text. The file holds 40000 x 7 + 3 = 280003 bytes, which leaves 3 trailing.
    for (int i = 0; i < 40000; ++i)
        bytes += std::string(7, char('a' + i % 26));
    test::WriteFile(dir / "list", bytes + "xyz");
    std::string seen;
    int records = 0;
    std::size_t trailing = 0;
    ASSERT_TRUE(ReadRecords(
        dir / "list", 7,
        [&](std::string_view record) {
            ++records;
            seen += record;
        },
        trailing));
    EXPECT_EQ(records, 40000);
    EXPECT_EQ(seen, bytes);
    EXPECT_EQ(trailing, 3u);
}

TEST(AtomicFile, IsSameFileSeesThroughLinks)
{
    TempDir dir;
    // Equal contents on purpose: comparing bytes would wrongly take these two for one file.
    test::WriteFile(dir / "Items.xlsx", "book");
    test::WriteFile(dir / "Other.xlsx", "book");
    std::filesystem::create_symlink("Items.xlsx", dir / "link.xlsx");
    std::filesystem::create_hard_link(dir / "Items.xlsx", dir / "hard.xlsx");
    EXPECT_TRUE(IsSameFile(dir / "Items.xlsx", dir / "link.xlsx"));
    EXPECT_TRUE(IsSameFile(dir / "hard.xlsx", dir / "link.xlsx"));
    EXPECT_TRUE(IsSameFile(dir / "./Items.xlsx", dir / "Items.xlsx"));
    EXPECT_FALSE(IsSameFile(dir / "Items.xlsx", dir / "Other.xlsx"));
    // A path that names nothing is not even the same file as itself.
    EXPECT_FALSE(IsSameFile(dir / "missing.xlsx", dir / "missing.xlsx"));
}

} // namespace
} // namespace velmora
