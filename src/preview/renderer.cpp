#include "preview/renderer.h"

#include <algorithm>
#include <cmath>

namespace velmora {

Device::Device(PresentTarget* target)
    : backBuffer_(kBackBufferWidth, kBackBufferHeight, QImage::Format_RGB32), target_(target)
{
    backBuffer_.fill(0xFF000000u);
}

void Device::Clear(std::uint32_t colour)
{
    backBuffer_.fill(colour | 0xFF000000u);
}

bool Device::BeginScene()
{
    if (inScene_)
        return false;
    inScene_ = true;
    return true;
}

bool Device::EndScene()
{
    if (!inScene_)
        return false;
    inScene_ = false;
    return true;
}

void Device::Present()
{
    if (target_)
        target_->Present(backBuffer_);
}

bool Sprite::Begin(unsigned flags)
{
    if (begun_)
        return false;
    begun_ = true;
    flags_ = flags;
    return true;
}

bool Sprite::End()
{
    if (!begun_)
        return false;
    begun_ = false;
    return true;
}

namespace {

struct Texel
{
    float a, r, g, b; // premultiplied, 0..255
};

Texel Fetch(const QImage& image, int x, int y)
{
    QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    return {float(qAlpha(p)), float(qRed(p)), float(qGreen(p)), float(qBlue(p))};
}

Texel Mix(const Texel& p, const Texel& q, float t)
{
    return {p.a + (q.a - p.a) * t, p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t,
            p.b + (q.b - p.b) * t};
}

int ToByte(float v)
{
    return std::clamp(static_cast<int>(v + 0.5f), 0, 255);
}

} // namespace

bool Sprite::Draw(const Texture& texture, const SourceRect& source, std::uint32_t colour)
{
    if (!begun_ || !device_.InScene())
        return false;
    const QImage& image = texture.Image();
    int left = std::max(source.left, 0);
    int top = std::max(source.top, 0);
    int right = std::min(source.right, image.width());
    int bottom = std::min(source.bottom, image.height());
    if (right <= left || bottom <= top)
        return true;
    // The part of the rectangle that lies on the texture keeps its place in the quad.
    const double ox = double(left) - source.left;
    const double oy = double(top) - source.top;
    const double w = right - left;
    const double h = bottom - top;

    const Matrix& m = transform_;
    const double a = m.m[0][0], b = m.m[0][1], c = m.m[1][0], d = m.m[1][1];
    const double tx = m.m[3][0], ty = m.m[3][1];
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12)
        return true;

    QImage& target = device_.BackBuffer();
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (double cx : {ox, ox + w})
        for (double cy : {oy, oy + h}) {
            double px = cx * a + cy * c + tx;
            double py = cx * b + cy * d + ty;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    const int x0 = static_cast<int>(std::max(0.0, std::floor(minX)));
    const int y0 = static_cast<int>(std::max(0.0, std::floor(minY)));
    const int x1 = static_cast<int>(std::min<double>(target.width(), std::ceil(maxX)));
    const int y1 = static_cast<int>(std::min<double>(target.height(), std::ceil(maxY)));

    const bool tinted = colour != 0xFFFFFFFFu;
    const float ta = qAlpha(colour) / 255.0f, tr = qRed(colour) / 255.0f;
    const float tg = qGreen(colour) / 255.0f, tb = qBlue(colour) / 255.0f;
    const bool blend = flags_ & kAlphaBlend;

    for (int py = y0; py < y1; ++py) {
        auto line = reinterpret_cast<QRgb*>(target.scanLine(py));
        for (int px = x0; px < x1; ++px) {
            // The pixel's centre back into the quad, then onto texel centres.
            const double dx = px + 0.5 - tx;
            const double dy = py + 0.5 - ty;
            const double u = (d * dx - c * dy) / det - ox;
            const double v = (-b * dx + a * dy) / det - oy;
            if (u < 0 || u >= w || v < 0 || v >= h)
                continue;
            const double sx = left + u - 0.5;
            const double sy = top + v - 0.5;
            const int ix = static_cast<int>(std::floor(sx));
            const int iy = static_cast<int>(std::floor(sy));
            const float fx = static_cast<float>(sx - ix);
            const float fy = static_cast<float>(sy - iy);
            const int xa = std::clamp(ix, left, right - 1), xb = std::clamp(ix + 1, left, right - 1);
            const int ya = std::clamp(iy, top, bottom - 1), yb = std::clamp(iy + 1, top, bottom - 1);
            Texel t = Mix(Mix(Fetch(image, xa, ya), Fetch(image, xb, ya), fx),
                          Mix(Fetch(image, xa, yb), Fetch(image, xb, yb), fx), fy);
            if (tinted)
                t = {t.a * ta, t.r * tr * ta, t.g * tg * ta, t.b * tb * ta};
            QRgb dst = line[px];
            if (blend) {
                const float keep = 1.0f - t.a / 255.0f;
                line[px] = qRgb(ToByte(t.r + qRed(dst) * keep), ToByte(t.g + qGreen(dst) * keep),
                                ToByte(t.b + qBlue(dst) * keep));
            } else {
                const float scale = t.a > 0 ? 255.0f / t.a : 0.0f;
                line[px] = qRgb(ToByte(t.r * scale), ToByte(t.g * scale), ToByte(t.b * scale));
            }
        }
    }
    return true;
}

CD3DRenderer::~CD3DRenderer()
{
    // The sprite draws on the device: it goes first.
    sprite_.reset();
    device_.reset();
}

bool CD3DRenderer::Init(PresentTarget* window)
{
    // A second Init replaces both: the sprite must never outlive its device.
    sprite_.reset();
    device_ = std::make_unique<Device>(window);
    sprite_ = std::make_unique<Sprite>(*device_);
    return true;
}

} // namespace velmora
