// Helpers shared by the test programs: test data, scratch folders, running velmora-cli.
#pragma once

#include "common/sanitizers.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// A file under tests/data.
std::filesystem::path DataPath(const std::string& relative);

// A fresh folder, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
// Bytes written out as numbers, for golden record bytes.
std::string Bytes(std::initializer_list<unsigned> values);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Caps the size of files this process writes (as a full disk would), root included; the old
// limit comes back when the object goes. Writes past the cap fail instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(unsigned long long maxBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long savedCurrent_;
    void (*savedHandler_)(int);
};

// A copy of a zip package with each entry's bytes passed through edit, which leaves an entry
// out by answering nothing; the entries named in stored are written uncompressed.
void RewriteZip(const std::filesystem::path& source, const std::filesystem::path& target,
                const std::function<std::optional<std::string>(const std::string& name,
                                                               const std::string& bytes)>& edit,
                const std::vector<std::string>& stored = {});

// Every entry of a zip package by name, its bytes inflated.
std::map<std::string, std::string> ZipEntries(const std::filesystem::path& package);

// Under AddressSanitizer no address-space limit leaves room for its shadow memory.
using velmora::kAddressSanitizer;

struct CliResult
{
    int status = -1;
    std::string out;
    std::string err;
};
// Runs velmora-cli with the arguments in workDir, feeding input on standard input; with
// memoryLimit (bytes of address space, 0 for none) as under `ulimit -v`.
CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                 const std::string& input = {}, unsigned long long memoryLimit = 0);

} // namespace velmora::test
