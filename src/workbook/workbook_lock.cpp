#include "workbook/workbook_lock.h"

#include "common/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr std::size_t kMaxLockFileBytes = 64 * 1024;
constexpr std::string_view kVelmoraProfile = "velmora:";
constexpr std::string_view kOfficeFolder = "/velmora-office-";

std::string FirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string HostName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return {};
    return host;
}

// The start of a process in clock ticks since boot; nothing when it does not run (a zombie
// has ended too).
std::optional<unsigned long long> ProcessStart(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z')
        return std::nullopt;
    // Field 22 of the line; field 3 (the state) is the first after the name.
    std::size_t at = close + 2;
    for (int field = 3; field < 22 && at != std::string::npos; ++field) {
        at = line.find(' ', at);
        if (at != std::string::npos)
            ++at;
    }
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtoull(line.c_str() + at, nullptr, 10);
}

bool ProcFileSystem()
{
    struct stat st
    {
    };
    return ::stat("/proc/self/stat", &st) == 0;
}

// Whether the process pid, started at start ticks, still runs here.
bool Running(pid_t pid, unsigned long long start)
{
    if (pid <= 0)
        return false;
    if (!ProcFileSystem())
        return ::kill(pid, 0) == 0 || errno == EPERM;
    const auto now = ProcessStart(pid);
    return now && *now == start;
}

struct Identity
{
    pid_t pid = 0;
    unsigned long long start = 0;
    std::string boot;
    std::string host;
    std::string user;
    std::string fullName;
};

const Identity& Self()
{
    static std::mutex mutex;
    static Identity identity;
    std::lock_guard lock(mutex);
    // A forked child is another process.
    if (identity.pid == ::getpid())
        return identity;
    identity.pid = ::getpid();
    identity.start = ProcessStart(identity.pid).value_or(0);
    identity.boot = FirstLine("/proc/sys/kernel/random/boot_id");
    identity.host = HostName();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        identity.user = found->pw_name ? found->pw_name : "";
        const std::string gecos = found->pw_gecos ? found->pw_gecos : "";
        identity.fullName = gecos.substr(0, gecos.find(','));
    }
    if (identity.user.empty())
        identity.user = std::to_string(::geteuid());
    return identity;
}

std::string LocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (::localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return text;
}

// The office writes its host name, which may be the full name of this host.
bool ThisHost(const std::string& host)
{
    const std::string& self = Self().host;
    return !self.empty() && (host == self || (host.size() > self.size() && host.starts_with(self) &&
                                              host[self.size()] == '.'));
}

enum class Holder { Alive, Gone, ThisProcess };

// Who wrote the entry, as far as this host can tell.
Holder HolderOf(const LockOwner& owner)
{
    const Identity& self = Self();
    std::string_view profile = owner.profile;
    if (profile.starts_with(kVelmoraProfile)) {
        // velmora:BOOT/PID/START/N
        profile.remove_prefix(kVelmoraProfile.size());
        const std::size_t a = profile.find('/');
        const std::size_t b = a == std::string_view::npos ? a : profile.find('/', a + 1);
        if (b == std::string_view::npos || owner.host != self.host)
            return Holder::Alive;
        const std::string boot(profile.substr(0, a));
        const pid_t pid = static_cast<pid_t>(std::atol(std::string(profile.substr(a + 1)).c_str()));
        const unsigned long long start =
            std::strtoull(std::string(profile.substr(b + 1)).c_str(), nullptr, 10);
        // Written before this host last started: its process is gone.
        if (!boot.empty() && !self.boot.empty() && boot != self.boot)
            return Holder::Gone;
        if (pid == self.pid && start == self.start)
            return Holder::ThisProcess;
        return Running(pid, start) ? Holder::Alive : Holder::Gone;
    }
    // A private office of a Velmora: gone with its Velmora, or with its folder.
    const std::size_t folder = owner.profile.find(kOfficeFolder);
    if (owner.profile.starts_with("file://") && folder != std::string::npos &&
        ThisHost(owner.host)) {
        const pid_t pid =
            static_cast<pid_t>(std::atol(owner.profile.c_str() + folder + kOfficeFolder.size()));
        const std::size_t end = owner.profile.find('/', folder + 1);
        const std::filesystem::path path = owner.profile.substr(7, end - 7);
        std::error_code ec;
        const bool folderGone = !std::filesystem::exists(path, ec) && !ec;
        const bool velmoraGone =
            pid > 0 && pid != self.pid && ::kill(pid, 0) != 0 && errno == ESRCH;
        return folderGone || velmoraGone ? Holder::Gone : Holder::Alive;
    }
    return Holder::Alive;
}

// The locks this process holds, by lock file; each removed when the last open lets it go.
// Never destroyed: a book may let its lock go during the process's end.
std::recursive_mutex& registryMutex = *new std::recursive_mutex;
auto& registry = *new std::map<std::filesystem::path, std::weak_ptr<WorkbookLock>>;

// The same files for a fatal signal, which may only unlink.
constexpr int kSignalSlots = 64;
std::atomic<const char*> signalSlots[kSignalSlots];

void RemoveLocksAndDie(int signal)
{
    for (auto& slot : signalSlots) {
        if (const char* file = slot.load())
            ::unlink(file);
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(signal);
}

void RemoveLocksOnFatalSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
            struct sigaction current = {};
            // A program's own handler, or a signal it ignores, stays as it is.
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction action = {};
            action.sa_handler = RemoveLocksAndDie;
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

std::optional<std::string> ReadLockFile(const std::filesystem::path& file, bool& missing)
{
    struct stat st
    {
    };
    missing = ::lstat(file.c_str(), &st) != 0 && errno == ENOENT;
    if (missing)
        return std::nullopt;
    return ReadWholeFile(file, kMaxLockFileBytes);
}

enum class Created { Yes, Exists, NotPossible };

// The lock file with its text, made in one step where the file system allows it, so that no
// reader sees it empty.
Created CreateLockFile(const std::filesystem::path& file, const std::string& text)
{
    auto writeAll = [&](int fd) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
#ifdef O_TMPFILE
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const bool written = writeAll(fd);
        const int linked =
            written ? ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW)
                    : -1;
        const int error = errno;
        ::close(fd);
        if (linked == 0)
            return Created::Yes;
        if (written && error == EEXIST)
            return Created::Exists;
        // No /proc to name it through: the plain way below.
    }
#endif
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? Created::Exists : Created::NotPossible;
    const bool written = writeAll(fd);
    ::close(fd);
    if (!written) {
        ::unlink(file.c_str());
        return Created::NotPossible;
    }
    return Created::Yes;
}

// Removes the lock file when it still holds the stale text seen; others that find it stale at
// the same time wait on the folder, so that none of them removes a lock just taken.
void RemoveStale(const std::filesystem::path& file, const std::string& seen)
{
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool serialised = dir >= 0 && ::flock(dir, LOCK_EX) == 0;
    bool missing = false;
    if (ReadLockFile(file, missing) == seen)
        ::unlink(file.c_str());
    if (serialised)
        ::flock(dir, LOCK_UN);
    if (dir >= 0)
        ::close(dir);
}

// What the lock file says now: nothing (no lock, or a stale one removed), or its holder. An
// entry that cannot be read may be one being written: it is read again before it counts.
std::optional<LockOwner> CurrentHolder(const std::filesystem::path& file, bool& thisProcess)
{
    thisProcess = false;
    for (int attempt = 0;; ++attempt) {
        bool missing = false;
        const std::optional<std::string> text = ReadLockFile(file, missing);
        if (missing)
            return std::nullopt;
        std::optional<LockOwner> owner = text ? ParseLockEntry(*text) : std::nullopt;
        if (!owner) {
            if (attempt < 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            LockOwner unknown;
            unknown.name = "a program whose lock file " + file.string() + " cannot be read";
            return unknown;
        }
        switch (HolderOf(*owner)) {
        case Holder::Alive:
            return owner;
        case Holder::ThisProcess:
            thisProcess = true;
            return owner;
        case Holder::Gone:
            RemoveStale(file, *text);
            return std::nullopt;
        }
    }
}

std::filesystem::path Resolved(const std::filesystem::path& workbook)
{
    // As the office does: the lock lies beside the file a link points at.
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(workbook, ec);
    return ec ? workbook : path;
}

} // namespace

std::filesystem::path LockFileOf(const std::filesystem::path& workbook)
{
    return workbook.parent_path() / (".~lock." + workbook.filename().string() + "#");
}

std::optional<LockOwner> ParseLockEntry(std::string_view text)
{
    std::string fields[5];
    std::size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        const char end = i < 4 ? ',' : ';';
        for (;;) {
            if (at >= text.size())
                return std::nullopt;
            const char c = text[at++];
            if (c == '\\') {
                if (at >= text.size() || std::strchr(",;\\", text[at]) == nullptr)
                    return std::nullopt;
                fields[i] += text[at++];
            } else if (c == ',' || c == ';') {
                if (c != end)
                    return std::nullopt;
                break;
            } else {
                fields[i] += c;
            }
        }
    }
    return LockOwner{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

std::string LockEntryText(const LockOwner& owner)
{
    std::string text;
    for (const std::string* field :
         {&owner.name, &owner.systemUser, &owner.host, &owner.since, &owner.profile}) {
        if (!text.empty())
            text += ',';
        for (char c : *field) {
            if (c == ',' || c == ';' || c == '\\')
                text += '\\';
            text += c;
        }
    }
    return text + ';';
}

std::string DescribeLockOwner(const LockOwner& owner)
{
    std::string text = owner.name;
    if (!owner.systemUser.empty()) {
        text += (text.empty() ? "" : ", ") + owner.systemUser;
        if (!owner.host.empty())
            text += " on " + owner.host;
    }
    if (!owner.since.empty())
        text += (text.empty() ? "" : " ") + std::string("since ") + owner.since;
    return text.empty() ? "an unknown program" : text;
}

LockOwner OwnLockEntry()
{
    // Each lock's text is its own, so that letting one go never removes another.
    static std::atomic<unsigned> taken{0};
    const Identity& self = Self();
    LockOwner owner;
    // The office shows this name in its question; it tells the user who holds the workbook.
    owner.name = (self.fullName.empty() ? self.user : self.fullName) + " (Velmora)";
    owner.systemUser = self.user;
    owner.host = self.host;
    owner.since = LocalTime();
    owner.profile = std::string(kVelmoraProfile) + self.boot + "/" + std::to_string(self.pid) +
                    "/" + std::to_string(self.start) + "/" + std::to_string(++taken);
    return owner;
}

LockAttempt LockWorkbook(const std::filesystem::path& workbook)
{
    const std::filesystem::path file = LockFileOf(Resolved(workbook));
    std::lock_guard guard(registryMutex);
    if (auto held = registry[file].lock())
        return {held, std::nullopt};
    std::shared_ptr<WorkbookLock> lock(new WorkbookLock());
    lock->file_ = file;
    lock->text_ = LockEntryText(OwnLockEntry());
    for (int attempt = 0; attempt < 5; ++attempt) {
        switch (CreateLockFile(file, lock->text_)) {
        case Created::Yes: {
            RemoveLocksOnFatalSignals();
            for (int slot = 0; slot < kSignalSlots; ++slot) {
                const char* none = nullptr;
                if (signalSlots[slot].compare_exchange_strong(none, lock->file_.c_str())) {
                    lock->signalSlot_ = slot;
                    break;
                }
            }
            registry[file] = lock;
            return {lock, std::nullopt};
        }
        case Created::NotPossible:
            return {};
        case Created::Exists:
            break;
        }
        bool thisProcess = false;
        std::optional<LockOwner> holder = CurrentHolder(file, thisProcess);
        // Ours but no longer held: left by an open that did not let it go.
        if (thisProcess) {
            bool missing = false;
            if (auto text = ReadLockFile(file, missing))
                RemoveStale(file, *text);
            continue;
        }
        if (holder)
            return {nullptr, std::move(holder)};
    }
    LockOwner racing;
    racing.name = "another program, which took and let go of the lock while it was being taken";
    return {nullptr, racing};
}

std::optional<LockOwner> OtherLockHolder(const std::filesystem::path& workbook)
{
    const std::filesystem::path file = LockFileOf(Resolved(workbook));
    bool thisProcess = false;
    std::optional<LockOwner> holder = CurrentHolder(file, thisProcess);
    return thisProcess ? std::nullopt : holder;
}

void WorkbookLock::Release()
{
    if (signalSlot_ >= 0) {
        signalSlots[signalSlot_].store(nullptr);
        signalSlot_ = -1;
    }
    bool missing = false;
    if (!text_.empty() && ReadLockFile(file_, missing) == text_)
        ::unlink(file_.c_str());
    text_.clear();
}

WorkbookLock::~WorkbookLock()
{
    std::lock_guard guard(registryMutex);
    auto found = registry.find(file_);
    if (found != registry.end() && found->second.expired())
        registry.erase(found);
    Release();
}

void ReleaseAllWorkbookLocks()
{
    std::lock_guard guard(registryMutex);
    for (auto& [file, weak] : registry) {
        if (auto lock = weak.lock())
            lock->Release();
    }
}

} // namespace velmora
