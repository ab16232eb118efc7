// How every engine tells that the workbook's file changed on disk since it was opened or last
// saved: when its save starts, and again right before the new file takes the old one's place.
#pragma once

#include "common/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::hosts {

// Whether the file no longer holds the bytes it held when opened or last saved (also when it
// cannot be read now); error then says so.
bool ChangedOnDisk(const std::filesystem::path& path, const std::string& known,
                   std::size_t maxBytes, std::string& error);

// One engine's saves of one workbook: the file is compared whole with what it held when opened
// or last saved (known), once as the save starts and once more right before the rename.
// Content decides: a program that saves in place keeps the file's identity, one that saves
// through a rename changes it with or without a change of content, so only the bytes tell
// whether something would be lost. Told to overwrite, a save replaces only the version the
// last refusal told of; one that changed again since is refused again.
class ChangeGuard
{
public:
    // At the save's start; false with the reason when the save must not go on.
    bool Begin(const std::filesystem::path& path, const std::string& known, bool overwrite,
               std::size_t maxBytes, std::string& error, bool& changedOnDisk);
    // Whether Begin found another version, which this save was told to replace.
    bool Replacing() const { return replacing_; }
    // For WriteFileAtomically: the file must still hold what Begin let the save replace.
    // known and the guard must outlive the write.
    ReplaceCheck Last(const std::filesystem::path& path, const std::string& known,
                      std::size_t maxBytes, bool& changedOnDisk);

private:
    struct Version
    {
        bool readable = false;
        std::size_t size = 0;
        std::size_t hash = 0;
        bool operator==(const Version&) const = default;
    };
    static Version Of(const std::optional<std::string>& bytes);

    std::optional<Version> toldOf_; // what the last refusal found
    bool replacing_ = false;
    std::optional<std::string> replaced_; // the version this save replaces, when readable
};

} // namespace velmora::hosts
