/*
 * Steps a preview one Draw call at a time and judges it by the back buffer's pixels, the console
 * text and the messages sent; two tests also call an AnimationSet's DrawEntry directly. Draw calls
 * are the clock: an image's first draw loads it and leaves black, draws 2 to 11 show frame 0, and
 * draw 12 is the first on frame 1. Many tests lay out strips and lists in a temporary game folder,
 * build a Preview on it, select an image and draw. The folder has to be ready before that, since
 * building a Preview already reads the lists.
 */
#include "preview/char_preview.h"

#include "common/text.h"

#include "preview_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace velmora {
namespace {

using test::GameFolder;
using test::kBlack;
using test::kOutline;
using test::kWhiteInk;
using test::ShownFrame;

// Alpha counts too: kBlack is opaque, so a transparent pixel makes this false. An image without
// pixels passes.
bool AllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kBlack)
                return false;
    return true;
}

std::size_t ImageErrors(const RecordingMessageSink& sink)
{
    return std::count_if(sink.messages.begin(), sink.messages.end(), [](const Message& m) {
        return m.caption == u"Error" && m.icon == MessageIcon::Error &&
               m.text.starts_with(u"No Existence Image File: ");
    });
}

// A preview started in a game folder, with its messages and console lines kept.
struct Preview
{
    explicit Preview(const std::filesystem::path& tool) { preview.Start(tool); }
    // Dereferences the pointer unchecked, so the preview must have been started; before Start the
    // pointer is null. Tests that compare pictures across draws copy the result first.
    const QImage& Frame() { return *preview.BackBuffer(); }
    void Draw(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            preview.Draw();
    }

    // Declared before the preview because members are built in this order and destroyed in
    // reverse: the sink and the stream handed to its constructor exist before it and outlive it.
    RecordingMessageSink messages;
    std::ostringstream console;
    CharPreview preview{messages, console};
};

TEST(PlaybackTest, EachFrameShowsForTenDrawsAfterTheLoadingDrawAndWraps)
{
    Preview p(test::FixtureTool());
    p.preview.SelectImage(0); // sword_4f.png, four frames
    p.Draw();
    EXPECT_TRUE(AllBlack(p.Frame())) << "the first draw only loads";
    EXPECT_EQ(p.console.str(), "Loading Image File : sword_4f.png\n");
    std::vector<int> shown;
    for (int draw = 2; draw <= 52; ++draw) {
        p.Draw();
        shown.push_back(ShownFrame(p.Frame(), kWhiteInk));
    }
    std::vector<int> expected;
    // Subtracting 2 leaves out the loading draw and counts from 0: draws 2 to 11 give 0, draws 32
    // to 41 give 3, draw 42 gives (40 / 10) % 4 = 0 again, and draw 52 is the first on frame 1 of
    // the second round.
    for (int draw = 2; draw <= 52; ++draw)
        expected.push_back(((draw - 2) / 10) % 4);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(p.console.str(), "Loading Image File : sword_4f.png\n") << "loaded once";
    EXPECT_EQ(ImageErrors(p.messages), 0u);
}

TEST(PlaybackTest, ColourKeyShowsTheBlackClearAndOnlyTheCurrentFrameIsDrawn)
{
    Preview p(test::FixtureTool());
    p.preview.SelectImage(0);
    p.Draw(12); // frame 1
    const QImage& f = p.Frame();
    EXPECT_EQ(f.pixel(0, 0), kOutline);
    // The frame is 32 x 40, so this is its last pixel; x 32 and y 40 below are the first ones
    // outside it.
    EXPECT_EQ(f.pixel(31, 39), kOutline);
    EXPECT_EQ(f.pixel(5, 1), kBlack) << "magenta background";
    // Frame 1's square has its top at 2 + 6 x 1 = 8 and covers rows 8 to 13, so a white row 10
    // belongs to frame 1 and not to its neighbours.
    EXPECT_EQ(f.pixel(25, 10), kWhiteInk);
    EXPECT_EQ(f.pixel(32, 0), kBlack) << "the next frame is not drawn";
    EXPECT_EQ(f.pixel(0, 40), kBlack);
    EXPECT_EQ(f.pixel(199, 199), kBlack);
}

TEST(PlaybackTest, PngBmpTgaAndRunLengthTgaStripsPlayAlike)
{
    GameFolder game;
    for (const char* name : {"sword_4f.png", "sword_4f.bmp", "sword_4f.tga", "armor_3f.tga"})
        game.CopyStrip(name);
    game.WriteList({{0, u"sword_4f.png", 4, 128, 40},
                    {1, u"sword_4f.bmp", 4, 128, 40},
                    {2, u"sword_4f.tga", 4, 128, 40},
                    {3, u"armor_3f.tga", 3, 96, 40}});
    std::vector<QImage> frames;
    for (std::uint32_t image = 0; image < 3; ++image) {
        Preview p(game.Tool());
        p.preview.SelectImage(image);
        p.Draw(32);
        EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 3) << image;
        frames.push_back(p.Frame());
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);

    Preview armor(game.Tool());
    armor.preview.SelectImage(3);
    armor.Draw(22);
    // Draw 22 is the first on frame 2, whose square starts at row 2 + 6 x 2 = 14; two rows further
    // down is well inside it. The armour's own ink is read there, and must not be black, or the
    // search for it would find the cleared background.
    QRgb ink = armor.Frame().pixel(25, 2 + 12 + 2);
    EXPECT_NE(ink, kBlack);
    EXPECT_EQ(ShownFrame(armor.Frame(), ink), 2);
    // This makes 32 draws: (32 - 2) / 10 = 3, and 3 % 3 = 0.
    armor.Draw(10);
    EXPECT_EQ(ShownFrame(armor.Frame(), ink), 0) << "wraps after its third frame";
}

TEST(PlaybackTest, StripWiderThanItsFramesIsScaledToWholeFrames)
{
    // 130 pixels for four frames of 32: the texture is 128 wide, the image squeezed into it.
    GameFolder game;
    QImage strip(test::DataPath("preview/Data/Picture/Equipment/sword_4f.png").c_str());
    QImage wide(130, 40, QImage::Format_RGB32);
    wide.fill(0xFFFF00FF);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 128; ++x)
            wide.setPixel(x, y, strip.pixel(x, y));
    ASSERT_TRUE(wide.save((game.Equipment() / "wide.png").c_str()));
    game.WriteList({{0, u"wide.png", 4, 130, 40}});
    Preview p(game.Tool());
    p.preview.SelectImage(0);
    p.Draw(12);
    const Texture* texture = p.preview.Animations()->TextureAt(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 128);
    EXPECT_EQ(texture->Height(), 40);
    // Frame 1's square, squeezed by 128/130, lies about x 22-27 of the frame.
    const QImage& f = p.Frame();
    // Limits instead of exact colours, because scaling may blend neighbouring pixels.
    EXPECT_GT(qRed(f.pixel(24, 10)), 200);
    EXPECT_GT(qBlue(f.pixel(24, 10)), 200);
    EXPECT_LT(qRed(f.pixel(24, 4)), 60) << "frame 0's square is not shown";
    EXPECT_EQ(f.pixel(40, 10), kBlack);
}

TEST(PlaybackTest, AnImageResumesItsOwnFrameAfterAnotherWasShown)
{
    Preview p(test::FixtureTool());
    p.preview.SelectImage(0);
    p.Draw(1 + 7);
    p.preview.SelectImage(4);
    p.Draw(2);
    EXPECT_EQ(ShownFrame(p.Frame(), p.Frame().pixel(25, 4)), 0);
    p.preview.SelectImage(0);
    // Seven draws before the switch and three now make the ten that frame 0 lasts, so the next
    // draw moves on. Had image 4's two draws counted here, frame 1 would show already; had the
    // count started over, it would still be missing after the next draw.
    p.Draw(3);
    EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 0);
    p.Draw();
    EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 1);
}

TEST(PlaybackTest, SingleFrameAndZeroFrameStripsStayOnTheirWholeRectangle)
{
    GameFolder game;
    game.CopyStrip("sword_4f.png");
    game.CopyStrip("ring_1f.png");
    game.WriteList({{0, u"ring_1f.png", 1, 32, 32}, {1, u"sword_4f.png", 0, 128, 40}});
    Preview p(game.Tool());
    p.preview.SelectImage(0);
    p.Draw(2);
    const QImage first = p.Frame();
    p.Draw(45);
    EXPECT_EQ(p.Frame(), first);
    EXPECT_EQ(first.pixel(31, 31), kOutline);
    EXPECT_EQ(first.pixel(32, 31), kBlack);

    p.preview.SelectImage(1);
    p.Draw(2);
    const QImage whole = p.Frame();
    // A frame count of 0 draws the whole 128-pixel strip, so frame 3's square shows in its own
    // place, from x 96 + 23 and in rows 20 to 25.
    EXPECT_EQ(whole.pixel(96 + 25, 2 + 18 + 2), kWhiteInk) << "frame 3 of the strip";
    p.Draw(45);
    EXPECT_EQ(p.Frame(), whole);
}

TEST(PlaybackTest, DrawEntryTurnsAboutTheCentreAndPlacesTheTopLeftCorner)
{
    Preview p(test::FixtureTool());
    CD3DRenderer& renderer = *p.preview.Renderer();
    AnimationSet& set = *p.preview.Animations();
    Device& device = *renderer.device();
    // Clearing each time keeps an earlier ring from passing a later check. The scene is opened and
    // closed here because DrawEntry is called without the preview's Draw around it.
    auto drawRing = [&](float x, float y, float angle) {
        device.Clear(kBlack);
        device.BeginScene();
        set.DrawEntry(renderer, 3, x, y, angle); // ring_1f.png, 32 x 32
        device.EndScene();
    };
    drawRing(0, 0, 0); // loads
    const QRgb cyan = 0xFF00DCDC;

    drawRing(50, 60, 0);
    EXPECT_EQ(device.BackBuffer().pixel(50, 60), kOutline);
    EXPECT_EQ(device.BackBuffer().pixel(49, 59), kBlack);
    EXPECT_EQ(device.BackBuffer().pixel(50 + 25, 60 + 4), cyan);

    // A quarter turn clockwise on screen: the square at the top right goes to the bottom right.
    drawRing(0, 0, 90);
    const QImage& turned = device.BackBuffer();
    // Turned about its centre, a square image still covers pixels 0 to 31 both ways; turned about
    // its top-left corner it would leave this area.
    EXPECT_EQ(turned.pixel(0, 0), kOutline);
    EXPECT_EQ(turned.pixel(31, 31), kOutline);
    EXPECT_EQ(turned.pixel(32, 16), kBlack);
    // A clockwise quarter turn takes pixel (x, y) of a 32 x 32 image to (31 - y, x), so (26, 4)
    // inside the square lands on (27, 26). The next check makes sure that it left its old place.
    EXPECT_EQ(turned.pixel(27, 26), cyan);
    EXPECT_NE(turned.pixel(26, 4), cyan);
}

TEST(PlaybackTest, ImageLargerThanTheBackBufferIsCutAtItsEdges)
{
    GameFolder game;
    QImage big(300, 250, QImage::Format_RGB32);
    big.fill(0xFF102030);
    ASSERT_TRUE(big.save((game.Equipment() / "big.bmp").c_str()));
    game.WriteList({{0, u"big.bmp", 1, 300, 250}});
    Preview p(game.Tool());
    p.preview.SelectImage(0);
    p.Draw(2);
    EXPECT_EQ(p.Frame().pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(p.Frame().pixel(199, 199), 0xFF102030u);
}

TEST(PlaybackTest, ImageNamesFindTheirFilesThroughCaseSeparatorsAndKoreanText)
{
    GameFolder game;
    std::filesystem::create_directories(game.Equipment() / "Sub");
    game.CopyStrip("sword_4f.png", "검_4f.png");
    game.CopyStrip("sword_4f.bmp", "Sub/Sword.BMP");
    game.WriteList({{0, u"검_4f.png", 4, 128, 40}, {1, u"sub\\sword.bmp", 4, 128, 40}});
    for (std::uint32_t image : {0u, 1u}) {
        Preview p(game.Tool());
        p.preview.SelectImage(image);
        p.Draw(2);
        EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 0) << image;
        EXPECT_EQ(ImageErrors(p.messages), 0u) << image;
    }
}

TEST(PlaybackTest, ImageThatCannotBeLoadedIsReportedOnceAndTheToolGoesOn)
{
    GameFolder game;
    game.CopyStrip("sword_4f.png");
    test::WriteFile(game.Equipment() / "broken.png", "PNG? no");
    std::filesystem::create_directory(game.Equipment() / "folder.png");
    test::WriteFile(game.Equipment() / "huge.png", "");
    // One byte over the limit, made by stretching the empty file instead of writing that much
    // data.
    std::filesystem::resize_file(game.Equipment() / "huge.png", kMaxImageFileBytes + 1);
    // The message box only says it failed; the console line says which way.
    const struct
    {
        std::u16string name;
        std::string why;
    } cases[] = {
        {u"nope.png", "missing"},
        {u"broken.png", "not an image"},
        {u"../TextureList.txt", "missing"},
        {u"/etc/passwd", "missing"},
        {u"..\\..\\Tool\\AnimationList.vkal", "missing"},
        {u"folder.png", "unreadable"},
        {u"huge.png", "too large"},
    };
    constexpr std::uint32_t kCases = std::size(cases);
    std::vector<AnimationRecord> records;
    for (std::uint32_t i = 0; i < kCases; ++i)
        records.push_back({std::int32_t(i), cases[i].name, 1, 32, 40});
    records.push_back({std::int32_t(kCases), u"sword_4f.png", 4, 128, 40});
    game.WriteList(records);
    // Without a texture list the start itself would send a message, and the exact comparison of
    // messages below would fail.
    game.WriteTextureList("#Begin A a.png 1 1\n#ParseEnd\n");
    for (std::uint32_t image = 0; image < kCases; ++image) {
        Preview p(game.Tool());
        p.preview.SelectImage(image);
        // Five draws but one message: the first attempt marks the entry loadFailed, and the later
        // draws report nothing more.
        p.Draw(5);
        const std::string name = ToUtf8(cases[image].name);
        EXPECT_TRUE(AllBlack(p.Frame())) << name;
        // The box names the file and says why.
        EXPECT_EQ(p.messages.messages,
                  (std::vector<Message>{{u"Error",
                                         u"No Existence Image File: " + cases[image].name + u" (" +
                                             FromUtf8(cases[image].why) + u")",
                                         MessageIcon::Error}}))
            << name;
        EXPECT_EQ(p.console.str(), "Loading Image File : " + name +
                                       "\n -> Failed Loading Image File : " + name + " (" +
                                       cases[image].why + ")\n\n");
        EXPECT_TRUE(p.preview.Animations()->FindEntry(image)->loadFailed);

        // The rest of the preview works on; a reload tries the image once more.
        p.preview.SelectImage(kCases);
        p.Draw(2);
        EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 0) << name;
        p.preview.ReloadAnimation();
        p.preview.SelectImage(image);
        // The reload gives the entry a new start, so the first of these draws tries and reports
        // again and the other two add nothing: 1 + 1 = 2 messages.
        p.Draw(3);
        EXPECT_EQ(p.messages.messages.size(), 2u) << name;
    }
}

TEST(PlaybackTest, IndexValuesOutOfOrderNeverReadOutsideTheLists)
{
    GameFolder game;
    game.CopyStrip("sword_4f.png");
    game.CopyStrip("helm_2f.bmp");
    // The record at position 0 says Index 1 and the other way round; a third names Index 9.
    game.WriteList({{1, u"helm_2f.bmp", 2, 64, 40},
                    {0, u"sword_4f.png", 4, 128, 40},
                    {9, u"helm_2f.bmp", 2, 64, 40}});
    Preview p(game.Tool());
    p.preview.SelectImage(0);
    p.Draw(12);
    EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 1) << "image 0 is the sword, wherever it stands";
    // Selecting checks the number against the slot count and not against the entries, so 2 is
    // accepted here; the draws then have nothing to load and nothing to report.
    p.preview.SelectImage(2); // no entry has Index 2
    EXPECT_EQ(p.preview.CurrentImage(), 2);
    p.Draw(5);
    EXPECT_TRUE(AllBlack(p.Frame()));
    EXPECT_EQ(ImageErrors(p.messages), 0u);
    EXPECT_EQ(p.preview.Animations()->TextureAt(2), nullptr);
}

TEST(PlaybackTest, SelectionIsBoundedByTheSlotCount)
{
    Preview p(test::FixtureTool()); // six images
    const struct
    {
        std::uint32_t index;
        std::int32_t selected;
    } cases[] = {{0, 0}, {5, 5}, {6, -1}, {7, -1}, {0xFFFFFFFFu, -1}, {0x80000000u, -1}};
    // The order matters: 5 is selected when 6 arrives, so the -1 shows that a number out of range
    // drops the selection instead of keeping the old one. The last two values would be negative if
    // they were compared as signed numbers.
    for (const auto& c : cases) {
        p.preview.SelectImage(c.index);
        EXPECT_EQ(p.preview.CurrentImage(), c.selected) << c.index;
    }
    p.Draw(3);
    EXPECT_TRUE(AllBlack(p.Frame()));
    EXPECT_EQ(p.console.str(), "");
}

TEST(PlaybackTest, ReloadThrowsAwayTexturesAndStatesAndDropsAVanishedSelection)
{
    GameFolder game;
    game.CopyStrip("sword_4f.png");
    game.CopyStrip("helm_2f.bmp");
    game.WriteList({{0, u"helm_2f.bmp", 2, 64, 40}, {1, u"sword_4f.png", 4, 128, 40}});
    Preview p(game.Tool());
    p.preview.SelectImage(1);
    p.Draw(15);
    EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 1);
    // The list still has image 1, so the selection survives, but its texture and its frame do not:
    // the next draw loads again, and the one after it shows frame 0 where frame 1 was before.
    p.preview.ReloadAnimation();
    EXPECT_EQ(p.preview.CurrentImage(), 1);
    p.Draw();
    EXPECT_TRUE(AllBlack(p.Frame())) << "loads again";
    p.Draw();
    EXPECT_EQ(ShownFrame(p.Frame(), kWhiteInk), 0);
    EXPECT_EQ(p.console.str(), "Loading Image File : sword_4f.png\n"
                               "Loading Image File : sword_4f.png\n");

    game.WriteList({{0, u"helm_2f.bmp", 2, 64, 40}});
    p.preview.ReloadAnimation();
    EXPECT_EQ(p.preview.CurrentImage(), -1);

    std::filesystem::remove(game.Tool() / "AnimationList.vkal");
    // Image 0 can still be selected at this point, so the -1 below comes from the failed reload.
    p.preview.SelectImage(0);
    p.preview.ReloadAnimation();
    EXPECT_FALSE(p.preview.AnimationLoaded());
    EXPECT_EQ(p.preview.CurrentImage(), -1);
    p.Draw(2);
    EXPECT_TRUE(AllBlack(p.Frame()));
    // This folder has no texture list, which was reported at the start, so just the last message
    // is compared.
    EXPECT_EQ(p.messages.messages.back(),
              (Message{u"파일 없음",
                       u"파일이 없다: " + (game.Tool() / "AnimationList.vkal").u16string()}));

    game.WriteList({{0, u"helm_2f.bmp", 2, 64, 40}});
    p.preview.ReloadAnimation();
    EXPECT_TRUE(p.preview.AnimationLoaded());
}

TEST(PlaybackTest, NoDeviceDrawsAndLoadsNothing)
{
    RecordingMessageSink messages;
    std::ostringstream console;
    CharPreview preview(messages, console);
    preview.Draw();
    EXPECT_EQ(preview.BackBuffer(), nullptr);

    AnimationSet set(messages, console);
    ASSERT_TRUE(set.Load(test::FixtureTool()));
    CD3DRenderer renderer; // never initialised
    // Called twice because a first call would load and a second would draw; without a device
    // neither leaves a trace.
    set.DrawEntry(renderer, 0, 0, 0, 0);
    set.DrawEntry(renderer, 0, 0, 0, 0);
    EXPECT_EQ(set.TextureAt(0), nullptr);
    EXPECT_EQ(console.str(), "");
    EXPECT_TRUE(messages.messages.empty());
}

TEST(PlaybackTest, MissingListsLeaveABlackPreviewThatStillPresents)
{
    GameFolder game;
    Preview p(game.Tool());
    EXPECT_FALSE(p.preview.AnimationLoaded());
    // The folder holds neither list. The texture list's message comes first, and the missing
    // animation list is still reported after it.
    EXPECT_EQ(
        p.messages.messages,
        (std::vector<Message>{
            {u"../Data/TextureList.txt",
             u"파일이 없다: " + (game.Tool() / "../Data/TextureList.txt").u16string()},
            {u"파일 없음", u"파일이 없다: " + (game.Tool() / "AnimationList.vkal").u16string()}}));
    p.preview.SelectImage(0);
    EXPECT_EQ(p.preview.CurrentImage(), -1);
    ASSERT_NE(p.preview.BackBuffer(), nullptr);
    p.Draw(3);
    EXPECT_TRUE(AllBlack(p.Frame()));
}

} // namespace
} // namespace velmora
