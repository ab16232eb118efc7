// The images the preview can play (AnimationList.vkal), each a horizontal strip of frames with
// its own animation state, and their textures, loaded on first display.
#pragma once

#include "common/messages.h"
#include "preview/image_entry.h"
#include "preview/image_path.h"
#include "preview/renderer.h"
#include "preview/texture.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class AnimationSet;

inline constexpr std::string_view kAnimationListFile = "AnimationList.vkal";
inline constexpr std::uint32_t kColourKey = 0x00FF00FF;
inline constexpr std::uint16_t kTicksPerFrame = 10;
// Larger list files are refused as unreadable rather than read into memory.
inline constexpr std::size_t kMaxAnimationListBytes = std::size_t(64) << 20;

struct AnimationEntry : ImageEntry
{
    std::uint16_t frameCount = 0;
    std::uint16_t frame = 0;
    std::uint16_t ticksPerFrame = kTicksPerFrame;
    std::uint32_t tick = 0;
    float srcRight = 0;
    float srcBottom = 0;
    float srcLeft = 0;
    // Its image could not be loaded: it shows nothing, and says so once, until the next reload.
    bool loadFailed = false;
    // Why, in words, while loadFailed.
    std::string loadError;

    // Loads the image into the entry's texture slot of set; on failure tells the user, marks
    // the entry failed and returns false.
    bool LoadTexture(AnimationSet& set, CD3DRenderer& renderer);
};

class AnimationSet
{
public:
    // The progress lines of image loading go to console.
    explicit AnimationSet(MessageSink& messages, std::ostream& console = std::cout)
        : messages_(messages), console_(console)
    {}
    ~AnimationSet() = default;
    AnimationSet(const AnimationSet&) = delete;
    AnimationSet& operator=(const AnimationSet&) = delete;

    // Reads workDir/AnimationList.vkal; images are then looked up beside workDir. False, after
    // telling the user, when the file cannot be read.
    bool Load(const std::filesystem::path& workDir = ".");
    std::uint32_t TextureSlotCount() const { return static_cast<std::uint32_t>(slots_.size()); }
    // The first entry whose index is `index`.
    AnimationEntry* FindEntry(std::uint32_t index);
    void ReleaseAll();

    // Draws the current frame of image `index` at (x, y), turned by angle degrees about its
    // centre, and advances it one tick; the first call for an image only loads it. Inside a
    // scene; nothing without a device.
    // advance false: the frame drawn stays (a paused preview).
    void DrawEntry(CD3DRenderer& renderer, std::uint32_t index, float x, float y, float angle,
                   bool advance = true);
    void AdvanceFrame(std::size_t position);
    // Image `index` on to its next frame at once, from that frame's first tick.
    void StepFrame(std::uint32_t index);
    // Whether image index has its texture, so that a draw shows its frame.
    bool Loaded(std::uint32_t index);

    const std::vector<AnimationEntry>& Entries() const { return entries_; }
    const Texture* TextureAt(std::size_t position) const
    {
        return position < slots_.size() ? slots_[position].get() : nullptr;
    }
    const std::filesystem::path& WorkDir() const { return workDir_; }

private:
    friend struct AnimationEntry;
    std::size_t PositionOf(const AnimationEntry& entry) const;

    MessageSink& messages_;
    std::ostream& console_;
    std::filesystem::path workDir_ = ".";
    std::vector<AnimationEntry> entries_;
    std::vector<std::unique_ptr<Texture>> slots_; // one per entry, same order
};

} // namespace velmora
