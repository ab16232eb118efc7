/*
 * Runs the animation preview without a window: Start reads the lists and makes the renderer,
 * SelectImage picks an image, and Draw clears the back buffer, has the animation set draw the
 * picked frame and presents the result. The selection is kept as a plain number, -1 for none, so
 * it can outlive the set it was made on when ReloadAnimation replaces that set. Drawing and
 * reloading are kept apart by drawing_, since the set must not be replaced while it is drawing.
 */
#include "preview/char_preview.h"

#include <algorithm>

namespace velmora {

CharPreview::~CharPreview()
{
    // Done by hand because the members' own order would destroy renderer_ first, it being declared
    // after both sets.
    if (spriteMgr_)
        spriteMgr_->ReleaseAll();
    if (animationSet_)
        animationSet_->ReleaseAll();
    spriteMgr_.reset();
    animationSet_.reset();
    renderer_.reset();
}

void CharPreview::Start(const std::filesystem::path& workDir, PresentTarget* window)
{
    workDir_ = workDir;
    // A later Start keeps lists already read, while the renderer is initialised anew each time.
    if (!spriteMgr_) {
        spriteMgr_ = std::make_unique<CSpriteMgr>(messages_);
        spriteMgr_->LoadTextureList(workDir_);
    }
    if (!animationSet_) {
        animationSet_ = std::make_unique<AnimationSet>(messages_, console_);
        animationLoaded_ = animationSet_->Load(workDir_);
    }
    if (!renderer_)
        renderer_ = std::make_unique<CD3DRenderer>();
    renderer_->Init(window);
    // Init has just made a new Device with an opaque back buffer, so the setting chosen earlier is
    // handed over again.
    renderer_->device()->SetKeepsAlpha(transparent_);
}

void CharPreview::SetTransparentBack(bool transparent)
{
    transparent_ = transparent;
    if (renderer_ && renderer_->device())
        renderer_->device()->SetKeepsAlpha(transparent);
}

void CharPreview::StepFrame()
{
    if (currentImage_ != -1 && animationLoaded_ && animationSet_)
        animationSet_->StepFrame(static_cast<std::uint32_t>(currentImage_));
}

QRect CharPreview::FrameRect()
{
    if (currentImage_ == -1 || !animationLoaded_ || !animationSet_ ||
        !animationSet_->Loaded(static_cast<std::uint32_t>(currentImage_)))
        return {};
    const AnimationEntry* entry =
        animationSet_->FindEntry(static_cast<std::uint32_t>(currentImage_));
    if (!entry)
        return {};
    // A negative size from the list counts as 0, which gives an empty rectangle.
    return QRect(0, 0, int(std::max<std::int64_t>(0, entry->width)),
                 int(std::max<std::int64_t>(0, entry->height)))
        .intersected(QRect(0, 0, Device::kBackBufferWidth, Device::kBackBufferHeight));
}

void CharPreview::Draw()
{
    if (drawing_ || !renderer_ || !renderer_->device())
        return;
    drawing_ = true;
    Device& device = *renderer_->device();
    device.Clear(transparent_ ? 0x00000000u : 0xFF000000u);
    device.BeginScene();
    if (currentImage_ != -1 && animationLoaded_ && animationSet_)
        animationSet_->DrawEntry(*renderer_, static_cast<std::uint32_t>(currentImage_), 0, 0, 0,
                                 !paused_);
    device.EndScene();
    device.Present();
    drawing_ = false;
    // A reload asked for during the draw runs only here, once however often it was asked for, when
    // DrawEntry no longer uses the set.
    if (reloadPending_) {
        reloadPending_ = false;
        ReloadAnimation();
    }
}

void CharPreview::SelectImage(std::uint32_t index)
{
    std::uint32_t slotCount = animationSet_ ? animationSet_->TextureSlotCount() : 0;
    // Without a set the count is 0 and any index gives -1; with 5 slots, 4 is kept and 5 gives -1.
    currentImage_ = index < slotCount ? static_cast<std::int32_t>(index) : -1;
}

void CharPreview::ReloadAnimation()
{
    if (drawing_) {
        reloadPending_ = true;
        return;
    }
    if (animationSet_)
        animationSet_->ReleaseAll();
    animationSet_.reset();
    animationLoaded_ = false;
    animationSet_ = std::make_unique<AnimationSet>(messages_, console_);
    animationLoaded_ = animationSet_->Load(workDir_);
    // A selection the new set no longer has would draw nothing anyway; say so plainly.
    if (currentImage_ != -1 &&
        static_cast<std::uint32_t>(currentImage_) >= animationSet_->TextureSlotCount())
        currentImage_ = -1;
}

const QImage* CharPreview::BackBuffer() const
{
    return renderer_ && renderer_->device() ? &renderer_->device()->BackBuffer() : nullptr;
}

} // namespace velmora
