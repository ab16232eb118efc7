// How every data-file export ends: the bytes go to disk atomically, then the user hears of
// it. A failure keeps the old file and is never followed by the completion message.
#pragma once

#include "common/messages.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What a data file held when it was read, so that replacing it later can tell whether that
// would lose something nobody has seen: another program's change since, or a file that
// existed but could not be read.
class FileSnapshot
{
public:
    // After a read of file: the bytes read, or none when the read failed.
    static FileSnapshot AfterRead(const std::filesystem::path& file,
                                  const std::optional<std::string>& bytes, std::size_t maxBytes);
    // Why replacing file now needs the user's word, empty when it does not.
    MessageText Conflict(const std::filesystem::path& file) const;
    // The file now holds bytes, as we wrote them.
    void Wrote(std::string_view bytes);

private:
    enum class State { NotRead, Missing, Unreadable, Read };
    State state_ = State::NotRead;
    std::size_t maxBytes_ = 0;
    std::size_t size_ = 0;
    std::uint64_t hash_ = 0;
};

enum class SaveStatus { Saved, Failed, NeedsConfirmation };

struct SaveResult
{
    SaveStatus status = SaveStatus::Failed;
    // Why it failed or why it needs confirmation, in UTF-8; empty once saved.
    std::string reason;
    // The same as a text of the interface, for the window to translate.
    MessageText why;
    explicit operator bool() const { return status == SaveStatus::Saved; }
};

struct SaveOptions
{
    std::u16string_view completeText = messages::kSaveComplete;
    // The target as it was read: checked before the write, brought up to date after it.
    FileSnapshot* readAs = nullptr;
    // The user agreed to replace the target whatever the check says.
    bool confirmed = false;
    // Files the target must never be (the open workbook); such a target is refused.
    std::vector<std::filesystem::path> sources;
};

// Saved: the completion message. Failed: the data files' shared message and the reason.
// NeedsConfirmation: nothing written and nothing shown; the caller asks (or refuses).
SaveResult SaveDataFile(const std::filesystem::path& target, std::string_view bytes,
                        MessageSink& messages, const SaveOptions& options = {});

} // namespace velmora
