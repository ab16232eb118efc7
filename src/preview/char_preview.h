// The character preview without a window: texture list, animation set and renderer, one frame
// per Draw. The preview widget and the command line's render-preview both run it.
#pragma once

#include "common/image_selector.h"
#include "common/messages.h"
#include "preview/animation_set.h"
#include "preview/renderer.h"
#include "preview/sprite_mgr.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>

namespace velmora {

class CharPreview : public ImageSelector
{
public:
    explicit CharPreview(MessageSink& messages, std::ostream& console = std::cout)
        : messages_(messages), console_(console)
    {}
    // Texture list and animation set go first, then the renderer they drew with.
    ~CharPreview() override;
    CharPreview(const CharPreview&) = delete;
    CharPreview& operator=(const CharPreview&) = delete;

    // Reads the lists beside workDir and makes the renderer, presenting to window (or none).
    void Start(const std::filesystem::path& workDir = ".", PresentTarget* window = nullptr);
    // Clears to black, draws the selected image's frame, presents. Nothing before Start.
    void Draw();
    // An index at or beyond the set's slots selects nothing.
    void SelectImage(std::uint32_t index) override;
    // Reads AnimationList.vkal anew: every texture and animation state starts over.
    void ReloadAnimation();

    // For a window that lays the frame over a background of its own: the back buffer keeps
    // its alpha and is cleared to transparent instead of black. Off, the draw is the game
    // tool's (what render-preview writes).
    void SetTransparentBack(bool transparent);
    // Paused, each draw shows the same frame again; a step shows the next one.
    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }
    void StepFrame();
    // Where the selected image's frame lies in the back buffer (drawn at the origin, cut at
    // its edges); empty while nothing is shown.
    QRect FrameRect();

    std::int32_t CurrentImage() const { return currentImage_; }
    bool AnimationLoaded() const { return animationLoaded_; }
    CSpriteMgr* SpriteMgr() { return spriteMgr_.get(); }
    AnimationSet* Animations() { return animationSet_.get(); }
    CD3DRenderer* Renderer() { return renderer_.get(); }
    // The back buffer, or none without a device.
    const QImage* BackBuffer() const;

private:
    MessageSink& messages_;
    std::ostream& console_;
    std::filesystem::path workDir_ = ".";
    std::unique_ptr<CSpriteMgr> spriteMgr_;
    std::unique_ptr<AnimationSet> animationSet_;
    std::int32_t currentImage_ = -1;
    bool animationLoaded_ = false;
    std::unique_ptr<CD3DRenderer> renderer_;
    // A message box shown during a draw runs the event loop; what it lets through waits.
    bool drawing_ = false;
    bool reloadPending_ = false;
    bool transparent_ = false;
    bool paused_ = false;
};

} // namespace velmora
