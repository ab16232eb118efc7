/*
 * Checks how images become textures: colour keying, scaling, the file formats read and the
 * failures reported. Small images built in memory pin down single pixels, while the fixture strips
 * go through the file loader. Keyed pixels are expected as 0, transparent black, and the results
 * are premultiplied. Tests assert that a texture exists before they look into it, since a failed
 * load gives null.
 */
#include "preview/texture.h"

#include "preview_fixture.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace velmora {
namespace {

std::filesystem::path Strip(const std::string& name)
{
    return test::DataPath("preview/Data/Picture/Equipment/" + name);
}

TEST(TextureTest, ColourKeyMakesMagentaTransparentBlackBeforeScaling)
{
    QImage source(4, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, 0xFFFF00FF); // opaque magenta
    source.setPixel(1, 0, 0x00FF00FF); // magenta with no alpha
    source.setPixel(2, 0, 0xFFFE00FF); // near magenta stays
    source.setPixel(3, 0, 0xFF00FF00);
    // Size 0 x 0 keeps the source's own size, here 4 x 1. The key matches on colour alone: both
    // the opaque magenta and the one without alpha are cleared.
    auto texture = CreateTextureFromImage(source, 0, 0, 0x00FF00FF);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->Width(), 4);
    const QImage& image = texture->Image();
    EXPECT_EQ(image.pixel(0, 0), 0u);
    EXPECT_EQ(image.pixel(1, 0), 0u);
    EXPECT_EQ(image.pixel(2, 0), 0xFFFE00FFu);
    EXPECT_EQ(image.pixel(3, 0), 0xFF00FF00u);

    // Scaled up, white next to the key fades to transparent without turning pink.
    QImage pair(2, 1, QImage::Format_RGB32);
    pair.setPixel(0, 0, 0xFFFF00FF);
    pair.setPixel(1, 0, 0xFFFFFFFF);
    auto scaled = CreateTextureFromImage(pair, 8, 1, 0x00FF00FF);
    ASSERT_TRUE(scaled);
    ASSERT_EQ(scaled->Width(), 8);
    // Premultiplied white has red, green and blue equal to alpha at every step of the fade. Were
    // the key applied after scaling, the blends of magenta and white would no longer equal the key
    // and would stay as pink, with green below red.
    for (int x = 0; x < 8; ++x) {
        QRgb p = scaled->Image().pixel(x, 0); // premultiplied
        EXPECT_EQ(qRed(p), qGreen(p)) << x;
        EXPECT_EQ(qGreen(p), qBlue(p)) << x;
        EXPECT_EQ(qBlue(p), qAlpha(p)) << x;
    }
    EXPECT_EQ(qAlpha(scaled->Image().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(scaled->Image().pixel(7, 0)), 255);
}

TEST(TextureTest, PngBmpAndTgaOfTheSameStripGiveTheSameTexture)
{
    auto png = CreateTextureFromFile(Strip("sword_4f.png"), 128, 40, 0x00FF00FF);
    auto bmp = CreateTextureFromFile(Strip("sword_4f.bmp"), 128, 40, 0x00FF00FF);
    auto tga = CreateTextureFromFile(Strip("sword_4f.tga"), 128, 40, 0x00FF00FF);
    ASSERT_TRUE(png && bmp && tga);
    // The whole images are compared, so a flipped row order or swapped colour channels in one
    // decoder would show up.
    EXPECT_EQ(png->Image(), bmp->Image());
    EXPECT_EQ(png->Image(), tga->Image());
    EXPECT_EQ(png->Image().pixel(0, 0), test::kOutline);
    EXPECT_EQ(png->Image().pixel(1, 1), 0u);
    EXPECT_EQ(png->Image().pixel(25, 4), test::kWhiteInk);
}

TEST(TextureTest, RunLengthEncodedTgaAndJpegAreRead)
{
    auto rle = CreateTextureFromFile(Strip("armor_3f.tga"), 96, 40, 0x00FF00FF);
    ASSERT_TRUE(rle);
    EXPECT_EQ(rle->Image().pixel(0, 0), test::kOutline);
    EXPECT_EQ(rle->Image().pixel(1, 1), 0u);
    // Frames are 32 wide, so frame 2 starts at x 64, and its square starts at y 2 + 6 x 2 = 14.
    // The point two pixels inside it must have the same ink as the matching point of frame 0's
    // square.
    EXPECT_EQ(rle->Image().pixel(64 + 25, 2 + 12 + 2), rle->Image().pixel(25, 4)) << "frame 2";

    test::TempDir dir;
    QImage source(Strip("sword_4f.png").c_str());
    ASSERT_TRUE(source.save((dir / "sword.jpg").c_str(), "JPEG", 95));
    auto jpeg = CreateTextureFromFile(dir / "sword.jpg", 0, 0, 0x00FF00FF);
    ASSERT_TRUE(jpeg);
    // Only the size is compared: JPEG is lossy, so exact pixel colours cannot be expected.
    EXPECT_EQ(jpeg->Width(), 128);
    EXPECT_EQ(jpeg->Height(), 40);
}

TEST(TextureTest, RequestedSizeScalesTheWholeImage)
{
    auto texture = CreateTextureFromFile(Strip("sword_4f.png"), 64, 20, 0x00FF00FF);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 64);
    EXPECT_EQ(texture->Height(), 20);
    // Frame 1's square (x 55-60, y 8-13) halves to about x 28-30, y 4-6.
    EXPECT_EQ(texture->Image().pixel(29, 5), test::kWhiteInk);
}

TEST(TextureTest, FailuresGiveNoTextureAndAReason)
{
    test::TempDir dir;
    test::WriteFile(dir / "garbage.png", "not an image at all");
    test::WriteFile(dir / "garbage.tga", std::string(18, '\xff'));
    std::filesystem::copy_file(test::DataPath("preview/bad-filter.png"), dir / "bad-filter.tga");
    const struct
    {
        std::filesystem::path file;
        // 64 bits wide to hold the oversized request below, whose LL suffix makes the
        // multiplication run in 64 bits; in int it would overflow.
        std::int64_t width, height;
    } cases[] = {
        {dir / "missing.png", 128, 40},
        {dir / "garbage.png", 128, 40},
        {dir / "garbage.tga", 128, 40},
        {dir.path(), 128, 40},
        {Strip("sword_4f.png"), -32, 40},
        {Strip("sword_4f.png"), 128, -1},
        {Strip("sword_4f.png"), 65536LL * 2147483647, 40},
        {Strip("sword_4f.png"), 8192, 8192},
        // A PNG whose rows use a filter that does not exist, named .tga so that the second
        // decoder is tried too: neither gives a reason of its own.
        {dir / "bad-filter.tga", 128, 40},
    };
    for (const auto& c : cases) {
        // Fresh for every case, so a reason left by an earlier failure cannot satisfy the check
        // below.
        std::string error;
        EXPECT_EQ(CreateTextureFromFile(c.file, c.width, c.height, 0x00FF00FF, &error), nullptr)
            << c.file << " " << c.width << "x" << c.height;
        EXPECT_FALSE(error.empty()) << c.file;
    }
}

} // namespace
} // namespace velmora
