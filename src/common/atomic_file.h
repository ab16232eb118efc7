// The only code that puts data files on disk: a temporary file beside the target, written
// whole, flushed and renamed over it; on any failure the old file stays as it was.
#pragma once

#include "common/messages.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Asked right before the complete new file is renamed over the target: false keeps the old
// file, and the write fails with why.
using ReplaceCheck = std::function<bool(std::string& why)>;

// On failure returns false and, when error is given, a reason in UTF-8.
// An existing target keeps its permission bits and group; a target that is a symbolic link
// stays one, and the file it points at is replaced; a read-only target is refused.
// The temporary file has no name until it is complete where the file system allows it, so a
// process that dies while writing leaves nothing behind.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr, const ReplaceCheck& lastCheck = {});
// The same, with the reason as a text of the interface (the system's own part a datum).
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         MessageText& why, const ReplaceCheck& lastCheck = {});

// Whole file, or nothing when it cannot be opened, is no regular file (a pipe, a device, a
// folder) or is larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::size_t maxBytes = std::size_t(1) << 30,
                                         std::string* error = nullptr);

// The file's records of recordBytes each, handed to onRecord as they are read, so that a file
// of any size needs one record's memory. trailingBytes gets the length of a partial last
// record. False when the file cannot be opened or read (records already handed stay handed).
bool ReadRecords(const std::filesystem::path& path, std::size_t recordBytes,
                 const std::function<void(std::string_view record)>& onRecord,
                 std::size_t& trailingBytes, std::string* error = nullptr);

// A regular file open for reading (close it), or -1 with the reason, as the readers open it:
// without waiting, so that a named pipe is refused instead of waited on.
int OpenRegularFile(const std::filesystem::path& path, std::string* error = nullptr);

// Whether both paths name one existing file, through links too.
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace velmora
