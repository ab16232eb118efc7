#include "common/save_data_file.h"

#include "common/atomic_file.h"
#include "common/text.h"

#include <cerrno>
#include <sys/stat.h>

namespace velmora {

namespace {

std::uint64_t Fingerprint(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

bool Exists(const std::filesystem::path& file)
{
    struct stat st
    {
    };
    // Only ENOENT counts as absent. Another stat failure, such as a folder that may not be
    // searched, counts as existing, so doubt leads to a question instead of a silent overwrite.
    return ::stat(file.c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

FileSnapshot FileSnapshot::AfterRead(const std::filesystem::path& file,
                                     const std::optional<std::string>& bytes, std::size_t maxBytes)
{
    FileSnapshot snapshot;
    snapshot.maxBytes_ = maxBytes;
    // Without bytes the disk decides: Missing objects later only if a file has appeared,
    // Unreadable only while the file is still there.
    if (bytes)
        snapshot.Wrote(*bytes);
    else
        snapshot.state_ = Exists(file) ? State::Unreadable : State::Missing;
    return snapshot;
}

void FileSnapshot::Wrote(std::string_view bytes)
{
    state_ = State::Read;
    size_ = bytes.size();
    hash_ = Fingerprint(bytes);
}

MessageText FileSnapshot::Conflict(const std::filesystem::path& file) const
{
    const std::string name = file.filename().string();
    switch (state_) {
    case State::NotRead:
        return {};
    case State::Missing:
        return Exists(file) ? Ui(u"%1 was made by another program since it was loaded").Arg(name)
                            : MessageText();
    case State::Unreadable:
        return Exists(file) ? Ui(u"%1 exists but could not be read when it was loaded").Arg(name)
                            : MessageText();
    case State::Read:
        break;
    }
    // Gone since: nothing is lost by writing it anew.
    if (!Exists(file))
        return {};
    std::string error;
    const auto now = ReadWholeFile(file, maxBytes_, &error);
    if (!now)
        return Ui(u"%1 cannot be read to check it (%2)").Arg(name).Arg(error);
    if (now->size() != size_ || Fingerprint(*now) != hash_)
        return Ui(u"%1 changed on disk since it was loaded").Arg(name);
    return {};
}

SaveResult SaveDataFile(const std::filesystem::path& target, std::string_view bytes,
                        MessageSink& messages, const SaveOptions& options)
{
    SaveResult result;
    for (const auto& source : options.sources)
        if (!source.empty() && IsSameFile(target, source))
            result.why = Ui(u"it is %1, the workbook being edited, which an export never replaces")
                             .Arg(source.filename().string());
    if (result.why.empty() && options.readAs && !options.confirmed) {
        result.why = options.readAs->Conflict(target);
        if (!result.why.empty()) {
            result.status = SaveStatus::NeedsConfirmation;
            result.reason = ToUtf8(result.why.Text());
            return result;
        }
    }
    // Looked at again right before the rename: a save another program made meanwhile is not
    // replaced either.
    MessageText late;
    ReplaceCheck lastCheck;
    if (options.readAs && !options.confirmed)
        lastCheck = [&](std::string& why) {
            late = options.readAs->Conflict(target);
            why = ToUtf8(late.Text());
            return late.empty();
        };
    if (result.why.empty() && !WriteFileAtomically(target, bytes, result.why, lastCheck) &&
        !late.empty()) {
        result.status = SaveStatus::NeedsConfirmation;
        result.why = late;
        result.reason = ToUtf8(late.Text());
        return result;
    }
    if (!result.why.empty()) {
        result.reason = ToUtf8(result.why.Text());
        // Whichever file it is, the data files share this one message; the file and the
        // reason go with it.
        messages.ShowFailure(Ui(messages::kDataErrorCaption), Ui(messages::kNoCharacterList),
                             MessageText(u"%1: %2").Arg(target.string()).Arg(result.why));
        return result;
    }
    if (options.readAs)
        options.readAs->Wrote(bytes);
    messages.ShowMessage(messages::kCompleteCaption, options.completeText);
    return {SaveStatus::Saved, {}, {}};
}

} // namespace velmora
