/*
 * Gives tests real files, child processes and zip packages to work on, and undoes its own changes
 * when the guard objects go. TempDir owns a scratch folder and FileSizeLimit holds a process-wide
 * limit; both act in the constructor and undo it in the destructor. RunCli keeps the child's three
 * standard streams as files in a TempDir of its own and reads the output back once the child has
 * ended. The zip functions load each entry whole into memory through one helper.
 */
#include "support/test_support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace velmora::test {

std::filesystem::path DataPath(const std::string& relative)
{
    return std::filesystem::path(VELMORA_TEST_DATA_DIR) / relative;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so it needs a mutable buffer, and
    // pattern then holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overloads keep file errors from throwing out of a destructor. The loop body
    // widens a subfolder's permissions before increment steps into it, so a locked one can be
    // listed by then.
    std::error_code ec;
    // Tests may take write permission away to provoke failures; give it back to clean up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Bytes(std::initializer_list<unsigned> values)
{
    std::string s;
    for (unsigned v : values)
        s += static_cast<char>(v);
    return s;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FileSizeLimit::FileSizeLimit(unsigned long long maxBytes)
{
    struct rlimit limit
    {
    };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    savedCurrent_ = limit.rlim_cur;
    // The signal is ignored before the limit drops, and the destructor raises the limit before it
    // restores the handler, so no write meets the cap while the signal can still kill the process.
    // Only the soft limit moves, which an unprivileged process may raise again.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = maxBytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit
    {
    };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = savedCurrent_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

namespace {

std::string Drain(int fd)
{
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<std::size_t>(n));
    return data;
}

} // namespace

// The streams are files, not pipes, so the child can write any amount while the parent just waits;
// a full pipe would block both.
CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                 const std::string& input, unsigned long long memoryLimit)
{
    TempDir io;
    auto inPath = io / "stdin";
    auto outPath = io / "stdout";
    auto errPath = io / "stderr";
    WriteFile(inPath, input);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The child leaves by _exit, which skips destructors and exit handlers; otherwise it would
        // delete the folder that the parent is about to read. Status 126 means workDir could not
        // be entered, 127 that the program could not be started.
        if (::chdir(workDir.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        std::string program = VELMORA_CLI_PATH;
        argv.push_back(program.data());
        // argv points into these strings, so the vector must not change between here and execv.
        std::vector<std::string> copies = args;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (memoryLimit != 0) {
            struct rlimit limit
            {
            };
            ::getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = memoryLimit;
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    CliResult result;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // An end by signal is reported as a shell does: signal 9 gives 128 + 9 = 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    int fd = ::open(outPath.c_str(), O_RDONLY);
    result.out = Drain(fd);
    ::close(fd);
    fd = ::open(errPath.c_str(), O_RDONLY);
    result.err = Drain(fd);
    ::close(fd);
    return result;
}

namespace {

// Entry i of a package: its name and its bytes, inflated.
std::pair<std::string, std::string> ZipEntry(zip_t* in, zip_int64_t i)
{
    zip_stat_t st;
    zip_stat_index(in, i, 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* file = zip_fopen_index(in, i, 0);
    zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    return {st.name, std::move(bytes)};
}

} // namespace

void RewriteZip(const std::filesystem::path& source, const std::filesystem::path& target,
                const std::function<std::optional<std::string>(const std::string& name,
                                                               const std::string& bytes)>& edit,
                const std::vector<std::string>& stored)
{
    int error = 0;
    zip_t* in = zip_open(source.c_str(), ZIP_RDONLY, &error);
    zip_t* out = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!in || !out)
        throw std::runtime_error("the zip package cannot be rewritten");
    std::vector<std::string> kept; // alive until the package is closed
    // libzip keeps only a pointer to each buffer and reads it in zip_close. Reserving up front
    // stops the vector from reallocating, which would move short strings, and their inline bytes,
    // away from those pointers.
    kept.reserve(static_cast<std::size_t>(zip_get_num_entries(in, 0)));
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
        const auto [name, bytes] = ZipEntry(in, i);
        auto edited = edit(name, bytes);
        // Only an absent answer drops the entry; an empty string keeps it with no bytes.
        if (!edited)
            continue;
        kept.push_back(std::move(*edited));
        zip_source_t* data = zip_source_buffer(out, kept.back().data(), kept.back().size(), 0);
        zip_int64_t index = zip_file_add(out, name.c_str(), data, 0);
        bool store = std::find(stored.begin(), stored.end(), name) != stored.end();
        zip_set_file_compression(out, index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    zip_discard(in);
    if (zip_close(out) != 0)
        throw std::runtime_error("the zip package cannot be written");
}

std::map<std::string, std::string> ZipEntries(const std::filesystem::path& package)
{
    int error = 0;
    zip_t* in = zip_open(package.c_str(), ZIP_RDONLY, &error);
    if (!in)
        throw std::runtime_error("the zip package cannot be opened");
    std::map<std::string, std::string> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
        // insert keeps the first entry if a name occurs twice.
        entries.insert(ZipEntry(in, i));
    }
    zip_discard(in);
    return entries;
}

} // namespace velmora::test
