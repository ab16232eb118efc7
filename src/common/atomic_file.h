// The only code that puts data files on disk: a temporary file beside the target, written
// whole, flushed and renamed over it; on any failure the old file stays as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// On failure returns false and, when error is given, a reason in UTF-8.
// An existing target keeps its permission bits and group; a target that is a symbolic link
// stays one, and the file it points at is replaced; a read-only target is refused.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         std::string* error = nullptr);

// Whole file, or nothing when it cannot be opened or is larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::size_t maxBytes = std::size_t(1) << 30,
                                         std::string* error = nullptr);

} // namespace velmora
