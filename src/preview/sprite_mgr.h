// The game's texture list ../Data/TextureList.txt: "#Begin id file width height" entries up to
// "#ParseEnd"; entries repeating an earlier id or file are reported and skipped.
#pragma once

#include "common/messages.h"
#include "preview/image_entry.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

inline constexpr std::string_view kTextureListPath = "../Data/TextureList.txt";
// Longer tokens are cut to this many bytes (never inside a UTF-8 character).
inline constexpr std::size_t kMaxTokenBytes = 63;

// An entry the last load skipped because it repeated an earlier id or, failing that, file.
struct SkippedTexture
{
    std::string id;
    std::string fileName;
    bool repeatsId = false;
};

class CSpriteMgr
{
public:
    explicit CSpriteMgr(MessageSink& messages) : messages_(messages) {}
    virtual ~CSpriteMgr() = default;

    // Reads the list below workDir. False only when the file cannot be opened; a list without
    // "#ParseEnd" is read to its end.
    bool LoadTextureList(const std::filesystem::path& workDir = ".");
    const ImageEntry* FindById(std::string_view id) const;
    // True, after telling the user, when an accepted entry has this file name.
    bool IsFileNameTaken(std::string_view fileName, std::string_view id);
    void ReleaseAll();

    const std::vector<ImageEntry>& Entries() const { return entries_; }
    const std::vector<SkippedTexture>& Skipped() const { return skipped_; }

private:
    MessageSink& messages_;
    std::vector<ImageEntry> entries_;
    std::vector<SkippedTexture> skipped_;
    std::unordered_map<std::string, std::size_t> byId_;
    std::unordered_set<std::string> fileNames_;
};

} // namespace velmora
