// How every engine tells, before it saves, that the workbook's file changed on disk since it
// was opened or last saved.
#pragma once

#include "common/atomic_file.h"
#include "common/text.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::hosts {

// Whether the file no longer holds the bytes it held when opened or last saved (also when it
// cannot be read now); error then says so.
inline bool ChangedOnDisk(const std::filesystem::path& path, const std::string& known,
                          std::size_t maxBytes, std::string& error)
{
    std::string readError;
    const std::optional<std::string> onDisk = ReadWholeFile(path, maxBytes, &readError);
    if (onDisk && *onDisk == known)
        return false;
    error = "the workbook changed on disk since it was opened (" +
            (readError.empty() ? std::string("its contents differ") : readError) +
            "); nothing was saved";
    return true;
}

} // namespace velmora::hosts
