// The preview's renderer: a 200 x 200 back buffer, a scene bracket, textures from image files
// and a sprite that draws a source rectangle of a texture under a 2-D transform.
#pragma once

#include "preview/matrix.h"
#include "preview/texture.h"

#include <QImage>

#include <cstdint>
#include <memory>

namespace velmora {

// Where a presented back buffer goes (the preview widget); the renderer works without one.
class PresentTarget
{
public:
    virtual ~PresentTarget() = default;
    virtual void Present(const QImage& backBuffer) = 0;
};

struct SourceRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class Device
{
public:
    static constexpr int kBackBufferWidth = 200;
    static constexpr int kBackBufferHeight = 200;

    explicit Device(PresentTarget* target);

    // Colour 0xAARRGGBB; the back buffer has no alpha of its own unless it keeps it.
    void Clear(std::uint32_t colour);
    // A back buffer with an alpha channel (premultiplied): Clear takes the colour's alpha and
    // sprites blend over what they find, so that whoever presents it can lay it over a
    // background of its own. Off, as the device is made: opaque, as the game's tool drew.
    void SetKeepsAlpha(bool keep);
    bool KeepsAlpha() const { return keepsAlpha_; }
    bool BeginScene();
    bool EndScene();
    bool InScene() const { return inScene_; }
    void Present();

    // Format_RGB32, or Format_ARGB32_Premultiplied while it keeps its alpha.
    const QImage& BackBuffer() const { return backBuffer_; }
    QImage& BackBuffer() { return backBuffer_; }

private:
    QImage backBuffer_;
    PresentTarget* target_;
    bool inScene_ = false;
    bool keepsAlpha_ = false;
};

class Sprite
{
public:
    static constexpr unsigned kAlphaBlend = 0x10;

    explicit Sprite(Device& device) : device_(device) {}

    bool Begin(unsigned flags);
    void SetTransform(const Matrix& transform) { transform_ = transform; }
    const Matrix& Transform() const { return transform_; }
    // The rectangle of the texture as a quad from (0, 0) to its size, through the transform,
    // each texel times colour (0xAARRGGBB; 0xFFFFFFFF leaves it as it is). Only inside a scene
    // and between Begin and End.
    bool Draw(const Texture& texture, const SourceRect& source, std::uint32_t colour);
    bool End();

private:
    Device& device_;
    Matrix transform_ = MatrixIdentity();
    unsigned flags_ = 0;
    bool begun_ = false;
};

class CD3DRenderer
{
public:
    CD3DRenderer() = default;
    virtual ~CD3DRenderer();
    CD3DRenderer(const CD3DRenderer&) = delete;
    CD3DRenderer& operator=(const CD3DRenderer&) = delete;

    // Makes the device (bound to window, which may be none) and the sprite. Always succeeds:
    // nothing of it depends on the machine.
    bool Init(PresentTarget* window);

    Device* device() { return device_.get(); }
    const Device* device() const { return device_.get(); }
    Sprite* sprite() { return sprite_.get(); }

private:
    std::unique_ptr<Device> device_;
    std::unique_ptr<Sprite> sprite_;
};

} // namespace velmora
