#include "workbook/hosts/workbook_save.h"

#include <functional>
#include <string_view>

namespace velmora::hosts {

namespace {

std::string Changed(const char* when, const std::string& readError)
{
    return std::string("the workbook changed on disk ") + when + " (" +
           (readError.empty() ? std::string("its contents differ") : readError) +
           "); nothing was saved";
}

} // namespace

bool ChangedOnDisk(const std::filesystem::path& path, const std::string& known,
                   std::size_t maxBytes, std::string& error)
{
    std::string readError;
    const std::optional<std::string> onDisk = ReadWholeFile(path, maxBytes, &readError);
    if (onDisk && *onDisk == known)
        return false;
    error = Changed("since it was opened", readError);
    return true;
}

ChangeGuard::Version ChangeGuard::Of(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return {};
    return {true, bytes->size(), std::hash<std::string_view>{}(*bytes)};
}

bool ChangeGuard::Begin(const std::filesystem::path& path, const std::string& known, bool overwrite,
                        std::size_t maxBytes, std::string& error, bool& changedOnDisk)
{
    replacing_ = false;
    replaced_.reset();
    std::string readError;
    std::optional<std::string> onDisk = ReadWholeFile(path, maxBytes, &readError);
    if (onDisk && *onDisk == known) {
        toldOf_.reset();
        return true;
    }
    const Version found = Of(onDisk);
    if (overwrite && (!toldOf_ || *toldOf_ == found)) {
        replacing_ = true;
        replaced_ = std::move(onDisk);
        return true;
    }
    toldOf_ = found;
    changedOnDisk = true;
    error = Changed("since it was opened", readError);
    return false;
}

ReplaceCheck ChangeGuard::Last(const std::filesystem::path& path, const std::string& known,
                               std::size_t maxBytes, bool& changedOnDisk)
{
    return [this, path, &known, maxBytes, &changedOnDisk](std::string& why) {
        std::string readError;
        const std::optional<std::string> onDisk = ReadWholeFile(path, maxBytes, &readError);
        const std::string* expected = !replacing_ ? &known : replaced_ ? &*replaced_ : nullptr;
        // A version replaced that could not be read must still be so.
        if (expected ? onDisk && *onDisk == *expected : !onDisk)
            return true;
        toldOf_ = Of(onDisk);
        changedOnDisk = true;
        why = Changed("while it was being saved", readError);
        return false;
    };
}

} // namespace velmora::hosts
