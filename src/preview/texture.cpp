/*
 * Turns image bytes into textures of a bounded size. CreateTextureFromFile checks the request,
 * reads the file, and passes the bytes to DecodeImage and the result to CreateTextureFromImage,
 * which applies the colour key and scales. Qt decodes first, and stb_image is tried only when the
 * caller allows the TGA fallback. Both decoders look at the size in the header before decoding
 * pixels, where the header gives one. Failures return a null image or pointer and put a reason in
 * the optional error string.
 */
#include "preview/texture.h"

#include "common/atomic_file.h"

#include <QBuffer>
#include <QImageReader>

#include <stb_image.h>

#include <cctype>
#include <cstring>

namespace velmora {

namespace {

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// The sides are tested before the area, so the product cannot overflow. Both limits count: 8192 x
// 2048 is exactly the allowed 16777216 pixels, while 8192 x 4096 fails although each side fits.
bool SizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxTextureSide && height <= kMaxTextureSide &&
           width * height <= kMaxTexturePixels;
}

// stb_image leaves its reason empty for some damage: a failure still says that it failed.
std::string StbReason()
{
    const char* reason = stbi_failure_reason();
    return reason && *reason ? reason : "the image data cannot be decoded";
}

QImage DecodeWithStb(const std::string& bytes, std::string* error, bool* tooLarge)
{
    auto data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) {
        SetError(error, StbReason());
        return {};
    }
    if (!SizeAllowed(w, h)) {
        SetError(error, "image too large");
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    // The final 4 asks for four channels whatever the file holds, which matches the RGBA8888 rows
    // copied below.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!pixels) {
        SetError(error, StbReason());
        return {};
    }
    QImage image(w, h, QImage::Format_RGBA8888);
    if (!image.isNull())
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), pixels + std::size_t(y) * w * 4, std::size_t(w) * 4);
    else
        SetError(error, "out of memory");
    // Reached with or without a QImage, so the decoder's buffer is released on both paths.
    stbi_image_free(pixels);
    return image;
}

} // namespace

// Judge the result by the image, not by error: when the fallback succeeds, error still holds Qt's
// reason. tooLarge is only ever set to true, so the caller has to start it at false.
QImage DecodeImage(const std::string& bytes, bool tgaFallback, std::string* error, bool* tooLarge)
{
    // Wraps the bytes without copying them; they have to outlive the reader.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    // An invalid size means the reader could not tell it from the header; read() then decides.
    if (size.isValid() && !SizeAllowed(size.width(), size.height())) {
        SetError(error, "image too large");
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    QImage image = reader.read();
    if (!image.isNull())
        return image;
    SetError(error, reader.errorString().toStdString());
    // Qt reads only uncompressed true-colour TGA; the game's tools also write the other kinds.
    if (tgaFallback)
        return DecodeWithStb(bytes, error, tooLarge);
    return {};
}

// Decodes the whole image, so a good header with damaged pixels does not pass. On failure both
// sides are 0.
bool ReadImageSize(const std::string& bytes, int& width, int& height, std::string& error)
{
    const QImage image = DecodeImage(bytes, true, &error);
    width = image.width();
    height = image.height();
    return !image.isNull();
}

std::unique_ptr<Texture> CreateTextureFromImage(const QImage& source, std::int64_t width,
                                                std::int64_t height, std::uint32_t colorKey,
                                                std::string* error)
{
    if (source.isNull()) {
        SetError(error, "no image");
        return nullptr;
    }
    // Each side is filled in on its own and the proportions are not kept: a 64 x 32 image asked
    // for as 128 x 0 becomes 128 x 32.
    if (width == 0)
        width = source.width();
    if (height == 0)
        height = source.height();
    if (!SizeAllowed(width, height)) {
        SetError(error, "texture size out of range");
        return nullptr;
    }
    // Keying needs exact colours, so it works on unpremultiplied pixels and before the scaling,
    // which would blend the key colour into its surroundings.
    QImage keyed = source.convertToFormat(QImage::Format_ARGB32);
    if (keyed.isNull()) {
        SetError(error, "out of memory");
        return nullptr;
    }
    // The key's own alpha is dropped, so 0xFFFF00FF and 0x00FF00FF select the same pixels. A key
    // of 0 selects black; it does not turn keying off.
    const QRgb keyColour = colorKey & 0x00FFFFFFu;
    for (int y = 0; y < keyed.height(); ++y) {
        auto line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == keyColour)
                line[x] = 0;
    }
    // Scaling premultiplied keeps the keyed pixels from tinting their neighbours.
    QImage texture = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (texture.width() != width || texture.height() != height)
        texture = texture.scaled(static_cast<int>(width), static_cast<int>(height),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (texture.isNull()) {
        SetError(error, "out of memory");
        return nullptr;
    }
    return std::make_unique<Texture>(std::move(texture));
}

std::unique_ptr<Texture> CreateTextureFromFile(const std::filesystem::path& file,
                                               std::int64_t width, std::int64_t height,
                                               std::uint32_t colorKey, std::string* error,
                                               TextureError* kind)
{
    TextureError ignored;
    TextureError& why = kind ? *kind : ignored;
    why = TextureError::None;
    // Check the request before reading a byte.
    if (width < 0 || height < 0 || (width && height && !SizeAllowed(width, height))) {
        SetError(error, "texture size out of range");
        // Two positive sides get here only by exceeding a limit; a negative side makes it BadSize.
        why = width > 0 && height > 0 ? TextureError::TooLarge : TextureError::BadSize;
        return nullptr;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (!std::filesystem::exists(status)) {
        SetError(error, "cannot open " + file.string() + ": no such file");
        why = TextureError::Missing;
        return nullptr;
    }
    auto bytes = ReadWholeFile(file, kMaxImageFileBytes, error);
    if (!bytes) {
        const bool big = std::filesystem::is_regular_file(status) &&
                         std::filesystem::file_size(file, ec) > kMaxImageFileBytes;
        why = big ? TextureError::TooLarge : TextureError::Unreadable;
        return nullptr;
    }
    // Lower-cased so that ".TGA" also turns on the fallback. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    std::string extension = file.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool tooLarge = false;
    QImage image = DecodeImage(*bytes, extension == ".tga", error, &tooLarge);
    if (image.isNull()) {
        why = tooLarge ? TextureError::TooLarge : TextureError::NotAnImage;
        return nullptr;
    }
    // A request with one side 0 passes the first check and is only fully tested here: 8192 x 0 on
    // an image 4096 high fails and is reported as TooLarge.
    auto texture = CreateTextureFromImage(image, width, height, colorKey, error);
    if (!texture)
        why = TextureError::TooLarge; // the size checks passed, so memory ran out
    return texture;
}

// The names stand in the order of the enumerators, so a new one needs its name at the same
// position. None and values past the table give an empty text.
std::string_view TextureErrorName(TextureError error)
{
    static constexpr std::string_view kNames[] = {
        "", "missing", "unreadable", "not an image", "too large", "no usable size"};
    const auto i = static_cast<std::size_t>(error);
    return i < std::size(kNames) ? kNames[i] : "";
}

} // namespace velmora
