/*
 * Draws textured, turned and tinted quads into a QImage in software. CD3DRenderer owns a Device,
 * which holds the back buffer and the scene state, and a Sprite that draws on it. Sprite::Draw
 * clips the source to the texture, sends its corners through the transform to find the pixels to
 * visit, and leaves the filling to DrawPixels. It draws only between Sprite::Begin and End and
 * inside a device scene. The back buffer is either opaque or premultiplied with alpha, and that
 * choice decides how texels are blended.
 */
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
    // The fill must match the buffer's format: 0x80FFFFFF is stored as 0x80808080 when alpha is
    // kept, and as 0xFFFFFFFF when it is not.
    if (keepsAlpha_)
        backBuffer_.fill(qPremultiply(colour));
    else
        backBuffer_.fill(colour | 0xFF000000u);
}

void Device::SetKeepsAlpha(bool keep)
{
    if (keep == keepsAlpha_)
        return;
    keepsAlpha_ = keep;
    // The picture drawn so far is converted, not cleared. Format and flag change together, because
    // Clear and Sprite::Draw choose their arithmetic by the flag.
    backBuffer_ = backBuffer_.convertToFormat(keep ? QImage::Format_ARGB32_Premultiplied
                                                   : QImage::Format_RGB32);
}

bool Device::BeginScene()
{
    // Scenes do not nest: a second begin is refused and leaves the open scene as it is.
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
    // A refused Begin also leaves the flags of the first one in force.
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

inline Texel Fetch(const QRgb* bits, qsizetype stride, int x, int y)
{
    // stride counts pixels, not bytes.
    QRgb p = bits[y * stride + x];
    return {float(qAlpha(p)), float(qRed(p)), float(qGreen(p)), float(qBlue(p))};
}

inline Texel Mix(const Texel& p, const Texel& q, float t)
{
    // A t of 0 gives p and 1 gives q. Since the channels are premultiplied, a fully transparent
    // neighbour adds no colour of its own at a sprite's edge.
    return {p.a + (q.a - p.a) * t, p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t,
            p.b + (q.b - p.b) * t};
}

inline int ToByte(float v)
{
    // Adding 0.5 before the cast rounds to the nearest value: 127.6 becomes 128.
    return std::clamp(static_cast<int>(v + 0.5f), 0, 255);
}

inline std::uint32_t Scale(std::uint32_t channel, std::uint32_t factor)
{
    // Multiplies two channels as fractions of 255, rounded: 128 by 128 gives 64, and a factor of
    // 255 leaves the channel unchanged.
    return (channel * factor + 127) / 255;
}

// A premultiplied texel over an opaque back-buffer pixel, or in its place.
inline QRgb Put(QRgb dst, QRgb src, bool blend)
{
    const std::uint32_t a = qAlpha(src);
    if (!blend) {
        // Without blending the alpha is dropped, so the colour must first be brought back to full
        // strength: 0x80800000 is stored as 0xFFFF0000.
        QRgb plain = qUnpremultiply(src);
        return qRgb(qRed(plain), qGreen(plain), qBlue(plain));
    }
    if (a == 255)
        return src | 0xFF000000u;
    if (a == 0)
        return dst;
    // src already carries its alpha, so only dst is scaled. Red 128 with alpha 128 over red 200
    // gives 128 + 100 = 228.
    const std::uint32_t keep = 255 - a;
    return qRgb(int(std::min<std::uint32_t>(255, qRed(src) + Scale(qRed(dst), keep))),
                int(std::min<std::uint32_t>(255, qGreen(src) + Scale(qGreen(dst), keep))),
                int(std::min<std::uint32_t>(255, qBlue(src) + Scale(qBlue(dst), keep))));
}

// A premultiplied texel over a premultiplied pixel that has an alpha of its own.
inline QRgb PutOver(QRgb dst, QRgb src, bool blend)
{
    const std::uint32_t a = qAlpha(src);
    if (!blend || a == 255)
        return src;
    if (a == 0)
        return dst;
    // The alpha is combined by the same formula as the colours, which keeps the result
    // premultiplied: 128 over 128 gives 128 + 64 = 192.
    const std::uint32_t keep = 255 - a;
    return qRgba(int(std::min<std::uint32_t>(255, qRed(src) + Scale(qRed(dst), keep))),
                 int(std::min<std::uint32_t>(255, qGreen(src) + Scale(qGreen(dst), keep))),
                 int(std::min<std::uint32_t>(255, qBlue(src) + Scale(qBlue(dst), keep))),
                 int(std::min<std::uint32_t>(255, a + Scale(qAlpha(dst), keep))));
}

inline QRgb Tint(QRgb texel, std::uint32_t colour)
{
    // The colour channels are scaled by the tint's alpha as well, or they could exceed the texel's
    // alpha. Opaque white tinted with 0x80FF0000 becomes 0x80800000.
    const std::uint32_t ca = qAlpha(colour);
    return qRgba(int(Scale(Scale(qRed(texel), qRed(colour)), ca)),
                 int(Scale(Scale(qGreen(texel), qGreen(colour)), ca)),
                 int(Scale(Scale(qBlue(texel), qBlue(colour)), ca)), int(Scale(qAlpha(texel), ca)));
}

// The quad's transform (a b / c d, then tx ty), the part of the rectangle on the texture
// (offset ox oy, size w h), that part's texels and the pixels it may cover.
struct Affine
{
    double a, b, c, d, tx, ty;
};
struct Quad
{
    double ox, oy, w, h;
};
struct Span
{
    // right and bottom are exclusive.
    int left, top, right, bottom;
};

// Fills the given pixels from the texture, by plain copying where the transform allows it and by
// inverse mapping otherwise. Nothing is checked here: the caller must have clipped source to the
// texture and pixels to the target, and the transform must not be singular. put is a template
// parameter so that the blend can be inlined into the loops.
template <class PutPixel>
bool DrawPixels(const Texture& texture, std::uint32_t colour, bool blend, QImage& target,
                const Affine& m, const Quad& q, const Span& source, const Span& pixels,
                PutPixel put)
{
    const QImage& image = texture.Image();
    const double a = m.a, b = m.b, c = m.c, d = m.d, tx = m.tx, ty = m.ty;
    const double ox = q.ox, oy = q.oy, w = q.w, h = q.h;
    const int left = source.left, top = source.top, right = source.right, bottom = source.bottom;
    const int x0 = pixels.left, y0 = pixels.top, x1 = pixels.right, y1 = pixels.bottom;
    const double det = a * d - b * c;
    const bool tinted = colour != 0xFFFFFFFFu;
    const auto* bits = reinterpret_cast<const QRgb*>(image.constBits());
    // Bytes to pixels, at four bytes each; the texels are read as premultiplied 32-bit values.
    const qsizetype stride = image.bytesPerLine() / 4;

    // Unturned and on whole pixels, every pixel centre falls on a texel centre.
    if (a == 1 && b == 0 && c == 0 && d == 1 && tx == std::floor(tx) && ty == std::floor(ty)) {
        // What is added to a target column to get its texture column. With left 0, ox 4 and tx 10
        // it is -14, so pixel 14 shows texel 0.
        const int sx = left - static_cast<int>(ox + tx);
        const int sy = top - static_cast<int>(oy + ty);
        for (int py = y0; py < y1; ++py) {
            auto line = reinterpret_cast<QRgb*>(target.scanLine(py));
            const QRgb* texels = bits + (py + sy) * stride + sx;
            for (int px = x0; px < x1; ++px) {
                QRgb texel = texels[px];
                line[px] = put(line[px], tinted ? Tint(texel, colour) : texel, blend);
            }
        }
        return true;
    }

    // The inverse transform, stepped per pixel: pixel centre to quad position.
    const double ux = d / det, uy = -c / det, vx = -b / det, vy = a / det;
    const float ta = qAlpha(colour) / 255.0f, tr = qRed(colour) / 255.0f;
    const float tg = qGreen(colour) / 255.0f, tb = qBlue(colour) / 255.0f;
    for (int py = y0; py < y1; ++py) {
        auto line = reinterpret_cast<QRgb*>(target.scanLine(py));
        const double dy = py + 0.5 - ty;
        for (int px = x0; px < x1; ++px) {
            const double dx = px + 0.5 - tx;
            // Counted from the left edge of the clipped part, hence the minus ox; v is counted
            // from its top in the same way.
            const double u = dx * ux + dy * uy - ox;
            const double v = dx * vx + dy * vy - oy;
            // The pixels visited form an upright box around the quad, so a turned quad leaves
            // corners to skip. The far edges are excluded, so quads that share an edge do not both
            // paint a pixel centred on it.
            if (u < 0 || u >= w || v < 0 || v >= h)
                continue;
            // Bilinear between texel centres, never reaching outside the rectangle.
            const double sx = left + u - 0.5;
            const double sy = top + v - 0.5;
            // floor, not a plain cast, because sx can be negative: with left 0 and u 0.2 it is
            // -0.3, giving ix -1 and fx 0.7. Both neighbours are then clamped to texel 0, so the
            // edge keeps its own colour.
            const int ix = static_cast<int>(std::floor(sx));
            const int iy = static_cast<int>(std::floor(sy));
            const float fx = static_cast<float>(sx - ix);
            const float fy = static_cast<float>(sy - iy);
            const int xa = std::clamp(ix, left, right - 1),
                      xb = std::clamp(ix + 1, left, right - 1);
            const int ya = std::clamp(iy, top, bottom - 1),
                      yb = std::clamp(iy + 1, top, bottom - 1);
            Texel t = Mix(Mix(Fetch(bits, stride, xa, ya), Fetch(bits, stride, xb, ya), fx),
                          Mix(Fetch(bits, stride, xa, yb), Fetch(bits, stride, xb, yb), fx), fy);
            // The same rule as Tint, applied before rounding to bytes.
            if (tinted)
                t = {t.a * ta, t.r * tr * ta, t.g * tg * ta, t.b * tb * ta};
            QRgb texel = qRgba(ToByte(t.r), ToByte(t.g), ToByte(t.b), ToByte(t.a));
            line[px] = put(line[px], texel, blend);
        }
    }
    return true;
}

} // namespace

bool Sprite::Draw(const Texture& texture, const SourceRect& source, std::uint32_t colour)
{
    // False means only that the sprite or the scene was not begun; a quad with nothing to show
    // returns true.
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
    // Points are row vectors, so the translation is in the fourth row. The z parts are not used.
    const double a = m.m[0][0], b = m.m[0][1], c = m.m[1][0], d = m.m[1][1];
    const double tx = m.m[3][0], ty = m.m[3][1];
    const double det = a * d - b * c;
    // A quad flattened to a line covers no area, and DrawPixels divides by this determinant.
    if (std::abs(det) < 1e-12)
        return true;

    QImage& target = device_.BackBuffer();
    // The box around the four transformed corners, starting from extremes that the first corner
    // replaces.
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
    // Clamped while still double, since casting a value beyond the range of int is undefined.
    // floor here and ceil below take in pixels the quad covers only in part.
    const int x0 = static_cast<int>(std::clamp(std::floor(minX), 0.0, double(target.width())));
    const int y0 = static_cast<int>(std::clamp(std::floor(minY), 0.0, double(target.height())));
    const int x1 = static_cast<int>(std::clamp(std::ceil(maxX), 0.0, double(target.width())));
    const int y1 = static_cast<int>(std::clamp(std::ceil(maxY), 0.0, double(target.height())));
    if (x0 >= x1 || y0 >= y1)
        return true;

    const bool blend = flags_ & kAlphaBlend;
    // The blend inlined in the loops, one copy for each kind of back buffer.
    if (device_.KeepsAlpha())
        return DrawPixels(texture, colour, blend, target, {a, b, c, d, tx, ty}, {ox, oy, w, h},
                          {left, top, right, bottom}, {x0, y0, x1, y1},
                          [](QRgb dst, QRgb src, bool on) { return PutOver(dst, src, on); });
    return DrawPixels(texture, colour, blend, target, {a, b, c, d, tx, ty}, {ox, oy, w, h},
                      {left, top, right, bottom}, {x0, y0, x1, y1},
                      [](QRgb dst, QRgb src, bool on) { return Put(dst, src, on); });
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
