// Textures of the preview: an image file decoded, its colour-key pixels made transparent black,
// and scaled smoothly to the size asked for.
#pragma once

#include "preview/image_path.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class Texture
{
public:
    explicit Texture(QImage image) : image_(std::move(image)) {}
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    // Format_ARGB32_Premultiplied.
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

// The largest texture side and area we create; larger requests fail instead of exhausting memory.
inline constexpr std::int64_t kMaxTextureSide = 8192;
inline constexpr std::int64_t kMaxTexturePixels = std::int64_t(4096) * 4096;

// Why no texture came from a file, for the user.
enum class TextureError { None, Missing, Unreadable, NotAnImage, TooLarge, BadSize };
// "missing", "unreadable", "not an image", "too large", "no usable size".
std::string_view TextureErrorName(TextureError error);

// A requested width or height of 0 takes the image's own. Pixels whose colour (alpha aside)
// equals colorKey's become transparent black before scaling. Nothing on failure, with a reason.
std::unique_ptr<Texture> CreateTextureFromImage(const QImage& source, std::int64_t width,
                                                std::int64_t height, std::uint32_t colorKey,
                                                std::string* error = nullptr);
std::unique_ptr<Texture> CreateTextureFromFile(const std::filesystem::path& file,
                                               std::int64_t width, std::int64_t height,
                                               std::uint32_t colorKey, std::string* error = nullptr,
                                               TextureError* kind = nullptr);

// PNG, BMP, JPEG and TGA (all its kinds); a null image when the bytes are none of them, or
// when the image is larger than a texture may be (tooLarge then set).
QImage DecodeImage(const std::string& bytes, bool tgaFallback, std::string* error = nullptr,
                   bool* tooLarge = nullptr);

// DecodeImage as the data check asks it (the TGA fallback on): the size of what decoded.
bool ReadImageSize(const std::string& bytes, int& width, int& height, std::string& error);

} // namespace velmora
