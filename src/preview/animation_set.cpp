/*
 * Reads the animation list and draws its entries as strips of equal frames lying side by side in
 * one texture. Load fills entries_ and slots_ in step, so the texture of the entry at position p
 * is in slot p; an Index value becomes that position through FindEntry and PositionOf. DrawEntry
 * loads a missing texture through LoadTexture and draws from the following call on, moving the
 * source rectangle with AdvanceFrame when asked. StepFrame uses the same advance to go to the next
 * frame at once.
 */
#include "preview/animation_set.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "preview/animation_list_file.h"
#include "preview/image_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Converting NaN or a float beyond the int range to int is undefined in C++, so NaN becomes 0 and
// other values are clamped first. The clamp works in double, which holds both int limits exactly;
// 31.9 gives 31 and -2.5 gives -2.
int TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    double t = std::trunc(static_cast<double>(value));
    t = std::clamp<double>(t, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return static_cast<int>(t);
}

AnimationEntry MakeEntry(const AnimationRecord& record)
{
    AnimationEntry entry;
    entry.fileName = ToUtf8(record.fileName);
    entry.index = record.index;
    // A strip of no or fewer frames is shown as one frame of its whole width.
    if (record.frameNums > 0) {
        // Integer division drops the rest: a strip 130 wide with 4 frames gives frames 32 wide,
        // and the last 2 columns are not shown.
        entry.width = record.width / record.frameNums;
        entry.frameCount = static_cast<std::uint16_t>(record.frameNums);
    } else {
        entry.width = record.width;
        entry.frameCount = 1;
    }
    entry.height = record.height;
    // The source rectangle starts on the first frame, 0 to width; AdvanceFrame moves it from
    // there.
    entry.srcRight = static_cast<float>(entry.width);
    entry.srcBottom = static_cast<float>(record.height);
    entry.srcLeft = 0;
    return entry;
}

} // namespace

bool AnimationEntry::LoadTexture(AnimationSet& set, CD3DRenderer& renderer)
{
    // The entry must be an element of the set itself. A copy has another address, so PositionOf
    // gives the list's size and nothing is loaded.
    std::size_t position = set.PositionOf(*this);
    if (position >= set.slots_.size())
        return false;
    set.console_ << "Loading Image File : " << fileName << '\n' << std::flush;
    std::unique_ptr<Texture> texture;
    std::string why = "no device to draw with";
    if (renderer.device()) {
        // Stays the reason when no path is found; otherwise the outcome of CreateTextureFromFile
        // replaces it.
        why = TextureErrorName(TextureError::Missing);
        if (auto path = ResolveImagePath(set.workDir_, fileName)) {
            TextureError kind = TextureError::None;
            // The strip's width is multiplied in 64 bits, because the frame count times the frame
            // width can pass the int range.
            texture = CreateTextureFromFile(*path, std::int64_t(frameCount) * width, height,
                                            kColourKey, &loadError, &kind);
            why = TextureErrorName(kind);
        } else {
            loadError = "no such file in " + std::string(kEquipmentImageFolder);
        }
    } else {
        loadError = why;
    }
    if (!texture) {
        // Marked before the message: while a modal box is up, frame ticks keep drawing.
        loadFailed = true;
        set.messages_.Show(Ui(u"Error"),
                           Ui(u"No Existence Image File: %1 (%2)").Arg(fileName).Arg(why),
                           MessageIcon::Error);
        // The box says only that it failed; the console says which way.
        set.console_ << " -> Failed Loading Image File : " << fileName << " (" << why << ")\n\n"
                     << std::flush;
        return false;
    }
    loadError.clear();
    set.slots_[position] = std::move(texture);
    return true;
}

bool AnimationSet::Load(const std::filesystem::path& workDir)
{
    // Dropping the old list first means a failed read leaves the set empty rather than showing the
    // former list. Pointers from FindEntry are invalid from here on.
    ReleaseAll();
    workDir_ = workDir;
    auto bytes = ReadWholeFile(workDir / std::string(kAnimationListFile), kMaxAnimationListBytes);
    if (!bytes) {
        messages_.Show(
            Ui(u"파일 없음"),
            Ui(u"파일이 없다: %1").Arg((workDir / std::string(kAnimationListFile)).string()));
        return false;
    }
    AnimationListContents contents = DecodeAnimationList(*bytes);
    entries_.reserve(contents.records.size());
    for (const AnimationRecord& record : contents.records)
        entries_.push_back(MakeEntry(record));
    // Gives every entry an empty slot; its texture is loaded when the entry is first drawn.
    slots_.resize(entries_.size());
    return true;
}

// Searches by the stored Index, not by position, and the first of several equal values wins. The
// pointer leads into entries_, so it holds only until the next Load or ReleaseAll.
AnimationEntry* AnimationSet::FindEntry(std::uint32_t index)
{
    if (index > entries_.size())
        return nullptr;
    for (AnimationEntry& entry : entries_)
        if (static_cast<std::uint32_t>(entry.index) == index)
            return &entry;
    return nullptr;
}

void AnimationSet::ReleaseAll()
{
    // Both lists are emptied together, since a position in one is used in the other.
    entries_.clear();
    slots_.clear();
}

// Compares addresses, not contents, so entries with equal fields stay apart. The list's size means
// the entry was not found.
std::size_t AnimationSet::PositionOf(const AnimationEntry& entry) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (&entries_[i] == &entry)
            return i;
    return entries_.size();
}

void AnimationSet::DrawEntry(CD3DRenderer& renderer, std::uint32_t index, float x, float y,
                             float angle, bool advance)
{
    Sprite* sprite = renderer.sprite();
    if (!renderer.device() || !sprite || index >= slots_.size())
        return;
    AnimationEntry* found = FindEntry(index);
    if (!found)
        return;
    // The entry and its slot share one position, also when the list's Index values do not
    // follow the records' order.
    const std::size_t p = PositionOf(*found);
    AnimationEntry& e = entries_[p];
    // The call that loads a texture draws nothing and does not advance the animation, even when
    // loading succeeds. A failed entry is not tried again on later draws.
    if (!slots_[p]) {
        if (!e.loadFailed)
            e.LoadTexture(*this, renderer);
        return;
    }
    sprite->Begin(Sprite::kAlphaBlend);
    SourceRect source{TruncateToInt(e.srcLeft), 0, TruncateToInt(e.srcRight),
                      TruncateToInt(e.srcBottom)};
    // Half the frame's size moves its centre to the origin, so the rotation turns it about the
    // centre before it is moved into place. A 32 by 48 frame at (100, 50) keeps its centre at
    // (116, 74) for any angle; the angle is in degrees.
    const double hw = static_cast<float>(e.srcRight - e.srcLeft) * 0.5;
    const double hh = e.srcBottom * 0.5;
    Matrix transform = MatrixMultiply(
        MatrixMultiply(MatrixTranslation(static_cast<float>(-hw), static_cast<float>(-hh), 0),
                       MatrixRotationZ(angle * 0.017453292f)),
        MatrixTranslation(static_cast<float>(x + hw), static_cast<float>(y + hh), 0));
    sprite->SetTransform(transform);
    sprite->Draw(*slots_[p], source, 0xFFFFFFFFu);
    // The transform is set back so that this entry's rotation does not carry over to the next
    // sprite drawn.
    sprite->SetTransform(MatrixIdentity());
    sprite->End();
    if (advance)
        AdvanceFrame(p);
}

// With 6 ticks per frame the tick is set to 5, and AdvanceFrame raises it to 6 and changes the
// frame. Zero is handled apart because subtracting 1 from it would not give a usable tick.
void AnimationSet::StepFrame(std::uint32_t index)
{
    AnimationEntry* found = index < slots_.size() ? FindEntry(index) : nullptr;
    if (!found)
        return;
    // The last tick of the frame shown: the next advance starts the next frame.
    found->tick = found->ticksPerFrame > 0 ? found->ticksPerFrame - 1u : 0u;
    AdvanceFrame(PositionOf(*found));
}

bool AnimationSet::Loaded(std::uint32_t index)
{
    AnimationEntry* found = index < slots_.size() ? FindEntry(index) : nullptr;
    // Only looks at the slot and never starts a load, so an entry not yet drawn gives false.
    return found && slots_[PositionOf(*found)] != nullptr;
}

void AnimationSet::AdvanceFrame(std::size_t position)
{
    if (position >= entries_.size())
        return;
    AnimationEntry& e = entries_[position];
    ++e.tick;
    // With zero ticks per frame this holds on each call, so the frame changes every time.
    if (e.tick >= e.ticksPerFrame) {
        e.tick = 0;
        // The old right edge becomes the new left: at width 32, 0 to 32 becomes 32 to 64.
        e.srcLeft = e.srcRight;
        e.srcRight += static_cast<float>(e.width);
        ++e.frame;
    }
    // After the last frame the rectangle returns to the start: with 4 frames, frame 4 becomes 0. A
    // single frame wraps at once and so stays in view.
    if (e.frame >= e.frameCount) {
        e.srcRight = static_cast<float>(e.width);
        e.srcLeft = 0;
        e.frame = 0;
    }
}

} // namespace velmora
