#include "common/atomic_file.h"

#include "common/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

void SetError(std::string* error, const std::string& what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
}

// What failed, then the system's reason.
void SetError(MessageText* why, MessageText what)
{
    if (why)
        *why = MessageText(u"%1: %2").Arg(std::move(what)).Arg(std::strerror(errno));
}

bool WriteAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A temporary file: name stays empty while it is unnamed.
struct Temporary
{
    int fd = -1;
    std::string name;
};

struct Replacement
{
    const std::filesystem::path& target;
    const std::filesystem::path& dir;
    const struct stat* old; // null when the target does not exist
    mode_t mode;
};

// Hidden, beside the target.
std::string TemporaryName(const std::filesystem::path& dir, const std::filesystem::path& target)
{
    return (dir / ("." + target.filename().string() + ".")).string();
}

// A file without a name in dir, which the system removes if the process dies before it is
// linked; false where the file system has none (the named temporary is then used).
bool OpenUnnamed(const std::filesystem::path& dir, Temporary& temp)
{
#ifdef O_TMPFILE
    temp.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    return temp.fd >= 0;
#else
    (void)dir;
    (void)temp;
    return false;
#endif
}

// Links the unnamed file under a fresh hidden name, for the rename.
bool NameUnnamed(Temporary& temp, const std::filesystem::path& dir,
                 const std::filesystem::path& target)
{
    static unsigned counter = 0;
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd);
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(dir, target) + std::to_string(::getpid()) + "-" +
                           std::to_string(stamp % 1000000) + "-" + std::to_string(++counter);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp.name = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

enum class Outcome { Done, Failed, CannotName };

// Fills the temporary file, gives it the old file's mode and group, and renames it over the
// target; the temporary file is gone afterwards whatever happened.
Outcome WriteAndReplace(const Replacement& r, Temporary& temp, std::string_view bytes,
                        MessageText* error, const ReplaceCheck& lastCheck)
{
    // Keeps a shared folder's group; without it the file would be the writer's group with
    // the old group bits. Best effort: only a member of that group may set it.
    [[maybe_unused]] const int kept =
        r.old ? ::fchown(temp.fd, static_cast<uid_t>(-1), r.old->st_gid) : 0;
    bool ok = WriteAll(temp.fd, bytes) && ::fchmod(temp.fd, r.mode) == 0 && ::fsync(temp.fd) == 0;
    if (!ok)
        SetError(error, Ui(u"cannot write %1").Arg(r.target.string()));
    // The last look at the old file, as late as the rename allows: what lands after it is
    // replaced unseen.
    if (ok && lastCheck) {
        std::string why;
        if (!lastCheck(why)) {
            if (error)
                *error = MessageText(u"%1").Arg(why);
            ok = false;
        }
    }
    const bool unnamed = temp.name.empty();
    if (ok && unnamed && !NameUnnamed(temp, r.dir, r.target)) {
        ::close(temp.fd);
        return Outcome::CannotName;
    }
    if (::close(temp.fd) != 0 && ok) {
        SetError(error, Ui(u"cannot write %1").Arg(r.target.string()));
        ok = false;
    }
    // Killed from here to the rename, a named temporary stays: a short moment for an unnamed
    // one, the whole write for the fallback.
    if (ok && ::rename(temp.name.c_str(), r.target.c_str()) != 0) {
        SetError(error, Ui(u"cannot replace %1").Arg(r.target.string()));
        ok = false;
    }
    if (!ok) {
        if (!temp.name.empty())
            ::unlink(temp.name.c_str());
        return Outcome::Failed;
    }
    // The rename itself is durable only once the folder is flushed.
    int dfd = ::open(r.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Outcome::Done;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// What a reader is given instead of a file, in words.
const char* KindOfNonRegular(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// A regular file open for reading, or -1 with the reason. Opened without waiting, so that a
// named pipe is refused instead of waiting for a writer.
int OpenForReading(const std::filesystem::path& path, struct stat& st, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open " + path.string());
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        SetError(error, "cannot read " + path.string());
        ::close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        SetError(error, "cannot read " + path.string());
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = "cannot read " + path.string() + ": " + KindOfNonRegular(st.st_mode);
        ::close(fd);
        return -1;
    }
    // Regular files never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& requested, std::string_view bytes,
                         std::string* error, const ReplaceCheck& lastCheck)
{
    MessageText why;
    const bool written = WriteFileAtomically(requested, bytes, why, lastCheck);
    if (!written && error)
        *error = ToUtf8(why.Text());
    return written;
}

bool WriteFileAtomically(const std::filesystem::path& requested, std::string_view bytes,
                         MessageText& why, const ReplaceCheck& lastCheck)
{
    MessageText* const error = &why;
    // A link stays a link: the rename replaces the file it points at, beside that file.
    std::error_code ec;
    std::filesystem::path target = requested;
    if (std::filesystem::is_symlink(requested, ec)) {
        auto resolved = std::filesystem::weakly_canonical(requested, ec);
        if (!ec)
            target = std::move(resolved);
    }
    std::filesystem::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    struct stat old
    {
    };
    const bool existed = ::stat(target.c_str(), &old) == 0;
    // A pipe, device or folder (/dev/stdout among them) would become a plain file.
    if (existed && !S_ISREG(old.st_mode)) {
        why = Ui(u"cannot replace %1: it is not a regular file").Arg(target.string());
        return false;
    }
    // The rename would replace a read-only file too; it is the user's way of saying "keep it".
    if (existed && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        errno = EACCES;
        SetError(error, Ui(u"cannot replace %1, it is read-only").Arg(target.string()));
        return false;
    }
    mode_t mode = 0666;
    if (existed) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const Replacement replacement{target, dir, existed ? &old : nullptr, mode};
    Temporary temp;
    if (OpenUnnamed(dir, temp)) {
        const Outcome outcome = WriteAndReplace(replacement, temp, bytes, error, lastCheck);
        if (outcome != Outcome::CannotName)
            return outcome == Outcome::Done;
        // No way to give it a name (no /proc): the file goes as it came.
        temp = Temporary{};
    }
    temp.name = TemporaryName(dir, target) + "XXXXXX";
    temp.fd = ::mkostemp(temp.name.data(), O_CLOEXEC);
    if (temp.fd < 0) {
        SetError(error, Ui(u"cannot create a temporary file beside %1").Arg(target.string()));
        return false;
    }
    return WriteAndReplace(replacement, temp, bytes, error, lastCheck) == Outcome::Done;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes,
                                         std::string* error)
{
    struct stat st
    {
    };
    const int fd = OpenForReading(path, st, error);
    if (fd < 0)
        return std::nullopt;
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        errno = EFBIG;
        SetError(error, "cannot read " + path.string());
        ::close(fd);
        return std::nullopt;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ReadSome(fd, buffer, sizeof buffer);
        if (n < 0) {
            SetError(error, "cannot read " + path.string());
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
            errno = EFBIG;
            SetError(error, "cannot read " + path.string());
            ::close(fd);
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

int OpenRegularFile(const std::filesystem::path& path, std::string* error)
{
    struct stat st
    {
    };
    return OpenForReading(path, st, error);
}

bool ReadRecords(const std::filesystem::path& path, std::size_t recordBytes,
                 const std::function<void(std::string_view record)>& onRecord,
                 std::size_t& trailingBytes, std::string* error)
{
    trailingBytes = 0;
    struct stat st
    {
    };
    const int fd = OpenForReading(path, st, error);
    if (fd < 0)
        return false;
    // Whole records of a block at a time; what is left of one waits for the next read.
    const std::size_t blockRecords =
        recordBytes == 0 ? 0 : std::max<std::size_t>(1, 65536 / recordBytes);
    std::string block(std::max<std::size_t>(blockRecords * recordBytes, 1), '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t n = ReadSome(fd, block.data() + filled, block.size() - filled);
        if (n < 0) {
            SetError(error, "cannot read " + path.string());
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
        if (recordBytes == 0) {
            trailingBytes += filled;
            filled = 0;
            continue;
        }
        std::size_t used = 0;
        for (; filled - used >= recordBytes; used += recordBytes)
            onRecord(std::string_view(block.data() + used, recordBytes));
        block.erase(0, used);
        block.resize(blockRecords * recordBytes);
        filled -= used;
    }
    ::close(fd);
    trailingBytes += filled;
    return true;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat sa
    {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace velmora
