/*
 * Starts the office as a child process in its own process group, and ends it when a call hangs.
 * Start makes a private folder and a pipe name, and Spawn forks and executes the program with
 * them. Restart goes through Spawn again with the same two. Running reaps an ended child and keeps
 * its exit status, while Kill ends the group and removes the folder. The Watchdog has a thread of
 * its own that sleeps until Arm gives it a deadline, and kills the armed group if Disarm does not
 * come first.
 */
#include "workbook/hosts/libreoffice/office_process.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::lo {

namespace {

constexpr const char* kFolderPrefix = "velmora-office-";

std::filesystem::path TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

// A file URL for a path of plain characters; anything else is escaped.
std::string FileUrl(const std::filesystem::path& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            url += static_cast<char>(c);
        } else {
            // Each byte becomes two hex digits: a space, 0x20, gives 2 and 0, hence "%20". A UTF-8
            // letter of two bytes gives two such groups.
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

// The bridge may still write to an office that has just ended, or been killed; that must fail
// the call, not end this process without a word. A handler a host program set stays.
void IgnoreBrokenPipes()
{
    struct sigaction current = {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void CloseInheritedFiles()
{
#ifdef SYS_close_range
    // Closes descriptor 3 and up in one call. A kernel without it returns an error, and the loop
    // below does the work instead.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    for (int fd = 3; fd < 4096; ++fd)
        close(fd);
}

} // namespace

bool OfficeProcess::Start(const std::filesystem::path& program, std::string& error)
{
    // The process id comes right after the prefix because RemoveStaleOfficeFolders reads the owner
    // from there. mkdtemp replaces the six X in place, so the string then holds the real name.
    std::string folderTemplate =
        (TempRoot() / kFolderPrefix).string() + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(folderTemplate.data())) {
        error = "no private folder for the office in " + TempRoot().string() + ": " +
                std::strerror(errno);
        return false;
    }
    folder_ = folderTemplate;
    static std::atomic<unsigned> counter{0};
    // The counter tells offices of one process apart, and the folder's six random characters are
    // added to the end.
    pipeName_ = "velmora-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" +
                folder_.filename().string().substr(folder_.filename().string().size() - 6);
    return Spawn(program, error);
}

bool OfficeProcess::Spawn(const std::filesystem::path& program, std::string& error)
{
    std::vector<std::string> args = {
        program.string(),
        "--headless",
        "--invisible",
        "--nologo",
        "--norestore",
        "--nodefault",
        "--accept=pipe,name=" + pipeName_ + ";urp;StarOffice.ComponentContext",
        "-env:UserInstallation=" + FileUrl(folder_ / "profile"),
    };
    // The client's bootstrap setting makes the office abort when it inherits it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "URE_BOOTSTRAP=", 14) != 0)
            env.emplace_back(*e);
    }
    // Both pointer arrays are built before the fork, since allocating memory in the child could
    // block on a lock another thread held. They point into args and env, which must not change
    // after this.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("the office could not be started: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls until exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Had the parent ended before prctl took effect, no death signal would come, so the child
        // checks that its parent is still the same.
        if (getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        CloseInheritedFiles();
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Also from here, so that a kill of the group right away finds it.
    setpgid(child, child);
    // After the fork: the office keeps the default.
    IgnoreBrokenPipes();
    pid_ = child;
    status_ = 0;
    return true;
}

bool OfficeProcess::Running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0)
        return true;
    // waitpid can also fail, with -1; the earlier status is kept then.
    if (done == pid_)
        status_ = status;
    // Helpers it started go with it.
    kill(-pid_, SIGKILL);
    pid_ = 0;
    return false;
}

void OfficeProcess::Stop(std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Kill();
}

void OfficeProcess::Kill()
{
    if (pid_ > 0) {
        // The group first, then the process itself, in case it has no group of its own yet.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_)
            status_ = status;
        pid_ = 0;
    }
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        folder_.clear();
    }
}

Watchdog::Watchdog() : thread_([this] { Run(); }) {}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::Arm(pid_t group, std::chrono::milliseconds timeout)
{
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        fired_ = false;
        group_ = group;
        deadline_ = std::chrono::steady_clock::now() + timeout;
    }
    wake_.notify_all();
}

void Watchdog::Disarm()
{
    std::lock_guard lock(mutex_);
    armed_ = false;
}

void Watchdog::Run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        // A wake-up may be spurious, or come from a new Arm that moved the deadline, so the flag
        // and the clock are both checked again under the lock.
        if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
            std::chrono::steady_clock::now() >= deadline_) {
            // The call blocked on the office's pipe returns once the office is gone.
            if (group_ > 0)
                kill(-group_, SIGKILL);
            fired_ = true;
            armed_ = false;
        }
    }
}

void RemoveStaleOfficeFolders()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(TempRoot(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0)
            continue;
        const std::string rest = name.substr(std::strlen(kFolderPrefix));
        // atol stops at the first character that is no digit, so "1234-ab12cd" gives 1234. A name
        // without a number gives 0 and is skipped.
        const pid_t owner = static_cast<pid_t>(std::atol(rest.c_str()));
        if (owner <= 0 || owner == getpid())
            continue;
        // Signal 0 only asks whether the process exists. ESRCH means it is gone, while EPERM means
        // it runs under another user, and its folder stays.
        if (kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code removeError;
            std::filesystem::remove_all(entry.path(), removeError);
        }
    }
}

} // namespace velmora::lo
