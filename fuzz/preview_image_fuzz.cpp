// Seeds: fuzz/corpus/preview_image.
// An equipment strip as the preview loads it: a header of 9 bytes (the file's kind, PNG, BMP or
// TGA, the size asked for, the colour key), then the file's bytes, decoded by the readers the
// preview uses (Qt's, and stb_image for the TGA kinds Qt refuses), keyed and scaled. A texture
// has the size asked for (the image's own for 0), premultiplied; unscaled, every pixel of the
// key colour is transparent black and every other keeps its alpha (and, opaque, its colour).
#include "preview/texture.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    const bool tga = data[0] % 3 == 2; // 0 PNG, 1 BMP: only a .tga falls back to stb_image
    const int width = data[1] % 65;
    const int height = data[2] % 65;
    const std::uint32_t key = std::uint32_t(data[3]) << 16 | std::uint32_t(data[4]) << 8 | data[5];
    const std::string bytes(reinterpret_cast<const char*>(data) + 9, size - 9);

    std::string error;
    const QImage image = DecodeImage(bytes, tga, &error);
    if (image.isNull()) {
        if (error.empty())
            std::abort(); // a failure says why
        return 0;
    }
    auto texture = CreateTextureFromImage(image, width, height, key, &error);
    if (!texture) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const QImage& out = texture->Image();
    if (out.format() != QImage::Format_ARGB32_Premultiplied ||
        out.width() != (width ? width : image.width()) ||
        out.height() != (height ? height : image.height()))
        std::abort();
    if (out.size() != image.size())
        return 0;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const auto* px = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const bool keyed = (in[x] & 0x00FFFFFFu) == key;
            // Premultiplying rounds; an opaque pixel and every alpha stay exact.
            if (keyed ? px[x] != 0
                      : qAlpha(px[x]) != qAlpha(in[x]) || (qAlpha(in[x]) == 255 && px[x] != in[x]))
                std::abort();
        }
    }
    return 0;
}
