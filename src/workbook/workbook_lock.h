// The lock file that tells other programs a workbook is open for editing: the one LibreOffice
// writes and reads, ".~lock.NAME#" beside the workbook, one entry of five fields (the office
// user's name, the system user, the host, the time, the office profile's URL) as a line of
// comma-separated values ended by ";". Velmora writes it for either engine while a workbook is
// open for editing, and reads it to know who else holds one.
//
// A lock is stale when its holder is gone. LibreOffice takes over a lock of its own profile
// (same system user, host and profile URL), left by a crash; Velmora's profile field names its
// process (boot, process id and start time), so a lock whose Velmora process no longer runs
// on this host is stale, as is one of a private office whose Velmora is gone.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct LockOwner
{
    std::string name; // as the office shows it; may be empty
    std::string systemUser;
    std::string host;
    std::string since; // "DD.MM.YYYY HH:MM", local time
    std::string profile;
};

// ".~lock.NAME#" beside the workbook.
std::filesystem::path LockFileOf(const std::filesystem::path& workbook);
// The first entry of a lock file's text; nothing when it is not one.
std::optional<LockOwner> ParseLockEntry(std::string_view text);
std::string LockEntryText(const LockOwner& owner);
// Who holds a lock, in words: "Jane Doe, jane on build-01 since 05.01.2027 10:00".
std::string DescribeLockOwner(const LockOwner& owner);
// This process's entry, as it writes it.
LockOwner OwnLockEntry();

class WorkbookLock;

struct LockAttempt
{
    // Held while it lives, by every open of the workbook in this process. Null when another
    // program holds it (holder) or the folder takes no lock file (read-only): a folder where
    // nothing can be written needs none.
    std::shared_ptr<WorkbookLock> lock;
    std::optional<LockOwner> holder;
};

// Takes the lock of the workbook (a regular file), removing a stale one first.
LockAttempt LockWorkbook(const std::filesystem::path& workbook);
// Who other than this process holds the workbook's lock; nothing when no one does (a stale
// lock is removed). A lock file that cannot be read counts as held.
std::optional<LockOwner> OtherLockHolder(const std::filesystem::path& workbook);

// Removes every lock this process holds, at once: before a process ends without unwinding.
void ReleaseAllWorkbookLocks();

class WorkbookLock
{
public:
    ~WorkbookLock();
    WorkbookLock(const WorkbookLock&) = delete;
    WorkbookLock& operator=(const WorkbookLock&) = delete;
    const std::filesystem::path& file() const { return file_; }

private:
    friend LockAttempt LockWorkbook(const std::filesystem::path& workbook);
    friend void ReleaseAllWorkbookLocks();
    WorkbookLock() = default;
    void Release();

    std::filesystem::path file_;
    std::string text_;
    int signalSlot_ = -1;
};

} // namespace velmora
