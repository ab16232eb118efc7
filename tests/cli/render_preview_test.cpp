/*
 * Runs render-preview against a throwaway copy of the fixture game and judges it by exit status,
 * messages and the PNG it leaves. A test builds a Game, may break files in it, then calls RunCli
 * with Tool() as the working folder, so that ../Data resolves inside the copy. ShownFrame turns a
 * written image back into a frame number, and Record packs the bytes of a list entry for the
 * garbled lists. A Game has its own temporary folder, so damage done in one does not reach the
 * next.
 */
#include "support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::RunCli;

// A copy of the fixture game: Tool/ (the working folder) beside Data/.
struct Game
{
    Game()
    {
        // dir is a member, so its folder exists before this body runs, although it is declared
        // last.
        std::filesystem::copy(test::DataPath("preview"), dir.path(),
                              std::filesystem::copy_options::recursive);
    }
    std::filesystem::path Tool() const { return dir / "Tool"; }
    test::TempDir dir;
};

// Which of the sword strip's frames shows: its 6 x 6 square at x 23-28, top at 2 + 6 x frame.
int ShownFrame(const QImage& image)
{
    // -1 stands for no white square and -2 for more than one, so a picture with two frames drawn
    // over each other matches no expected frame. The probes fall at y 4, 10, 16 and 22, inside
    // squares whose tops are at 2, 8, 14 and 20.
    int shown = -1;
    for (int frame = 0; frame < 4; ++frame)
        if (image.pixel(25, 4 + 6 * frame) == 0xFFFFFFFF)
            shown = shown == -1 ? frame : -2;
    return shown;
}

TEST(RenderPreviewTest, WritesTheBackBufferAfterTheGivenDraws)
{
    Game game;
    // 11 and 12 lie on either side of the step from frame 0 to 1, 41 and 42 on either side of the
    // wrap from 3 to 0. That fits ten draws a frame: 12 + 3 x 10 = 42. One draw shows no frame
    // yet, and leaving the option out shows frame 0.
    const struct
    {
        std::vector<std::string> draws;
        int frame;
    } cases[] = {{{}, 0},
                 {{"--draws", "1"}, -1},
                 {{"--draws", "11"}, 0},
                 {{"--draws", "12"}, 1},
                 {{"--draws", "41"}, 3},
                 {{"--draws", "42"}, 0}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"render-preview", "--image", "0", "--output", "out.png"};
        args.insert(args.end(), c.draws.begin(), c.draws.end());
        auto r = RunCli(args, game.Tool());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Loading Image File : sword_4f.png\n");
        // The fixture's texture list repeats an id and a file.
        EXPECT_NE(
            r.err.find("../Data/TextureList.txt: ID값이 겹칩니다: EQ_SWORD (sword_4f.bmp). 이 "
                       "항목은 읽지 않습니다.\n"),
            std::string::npos)
            << r.err;
        // An image that fails to load has size 0 x 0, so the size assertion stops the test before
        // pixels are read out of range.
        QImage image((game.Tool() / "out.png").c_str());
        ASSERT_EQ(image.size(), QSize(200, 200));
        EXPECT_EQ(ShownFrame(image), c.frame) << (c.draws.empty() ? "default" : c.draws[1]);
        EXPECT_EQ(image.pixel(5, 1), 0xFF000000u) << "colour key over the black clear";
        EXPECT_EQ(image.pixel(150, 150), 0xFF000000u);
    }
}

TEST(RenderPreviewTest, FailuresWriteNothingAndExitWithOne)
{
    Game game;
    // Known bytes at the output path: reading them back later shows whether a failed run touched
    // the file.
    test::WriteFile(game.Tool() / "out.png", "old");
    // Image 0 names a file that is not there; image 1 lies beyond the list.
    std::filesystem::remove(game.dir / "Data/Picture/Equipment/sword_4f.png");
    auto missing = RunCli({"render-preview", "--image", "0", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Loading Image File : sword_4f.png\n"
                           " -> Failed Loading Image File : sword_4f.png (missing)\n\n");
    EXPECT_NE(missing.err.find("Error: No Existence Image File: sword_4f.png (missing)\n"),
              std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("image 0 (../Data/Picture/Equipment/sword_4f.png) could not be "
                               "loaded: cannot open ./../Data/Picture/Equipment/sword_4f.png: no "
                               "such file; nothing written"),
              std::string::npos)
        << missing.err;

    auto beyond = RunCli({"render-preview", "--image", "6", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("no image 6"), std::string::npos) << beyond.err;
    auto negative = RunCli({"render-preview", "--image", "-1", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(negative.status, 1) << negative.err;

    // Image 1 here, since the file of image 0 was removed above and would fail first.
    auto nowhere =
        RunCli({"render-preview", "--image", "1", "--output", "no/such/dir/out.png"}, game.Tool());
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("no/such/dir/out.png"), std::string::npos) << nowhere.err;
    EXPECT_EQ(test::ReadFile(game.Tool() / "out.png"), "old");

    // Taken away last, because the runs above need the list to get as far as their own failures.
    std::filesystem::remove(game.Tool() / "AnimationList.vkal");
    auto noList = RunCli({"render-preview", "--image", "0", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(noList.status, 1);
    EXPECT_NE(noList.err.find("파일 없음: 파일이 없다: ./AnimationList.vkal\n"), std::string::npos)
        << noList.err;
    EXPECT_EQ(test::ReadFile(game.Tool() / "out.png"), "old");

    auto noOutput = RunCli({"render-preview", "--image", "0"}, game.Tool());
    EXPECT_NE(noOutput.status, 0);
}

// One list record of 4 + 128 + 3 x 4 = 144 bytes, numbers low byte first: 40 becomes 28 00 00 00.
// The cast to unsigned lets negative values through as two's complement, so -128 becomes 80 FF FF
// FF. A zero after each character makes UTF-16 of ASCII names; other characters are not converted.
std::string Record(std::int32_t index, const std::string& name, std::int32_t frames,
                   std::int32_t width, std::int32_t height)
{
    std::string bytes;
    auto int32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += char((std::uint32_t(v) >> (8 * i)) & 0xFF);
    };
    int32(index);
    std::string field;
    for (char c : name)
        field += {c, '\0'};
    // Pads and also cuts: 12 characters take 24 bytes and get 104 zeros, while a name over 64
    // characters would lose its end.
    field.resize(128, '\0');
    bytes += field;
    int32(frames);
    int32(width);
    int32(height);
    return bytes;
}

// A garbled list draws nothing for the image asked for: that is a failure, not a black PNG.
TEST(RenderPreviewTest, AGarbledListThatGivesNothingToDrawIsStatusOne)
{
    const struct
    {
        const char* what;
        std::string list;
        const char* inMessage;
    } cases[] = {
        {"no record with that Index", Record(7, "sword_4f.png", 4, 128, 40),
         "no record with Index 0"},
        {"a size out of range", Record(0, "sword_4f.png", 4, -128, 40), "no frame size"},
        {"more frames than pixels", Record(0, "sword_4f.png", 400, 128, 40), "no frame size"},
        {"a name of noise", Record(0, "\x01\x7f?*", 4, 128, 40), "could not be loaded"},
    };
    for (const auto& c : cases) {
        // A new copy for each case, so an out.png found below can come from this run alone.
        Game game;
        test::WriteFile(game.Tool() / "AnimationList.vkal", c.list);
        auto r = RunCli({"render-preview", "--image", "0", "--output", "out.png"}, game.Tool());
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(game.Tool() / "out.png")) << c.what;
    }
}

// The frame never replaces a file the preview reads, nor anything that is not a PNG image
// (the workbook beside it, say).
TEST(RenderPreviewTest, TheOutputNeverReplacesASourceOrAFileThatIsNoPng)
{
    Game game;
    test::WriteFile(game.Tool() / "Items.xlsx", "PK\x03\x04 a workbook");
    const std::string strip = test::ReadFile(game.dir / "Data/Picture/Equipment/sword_4f.png");
    const std::string list = test::ReadFile(game.Tool() / "AnimationList.vkal");
    // The sword strip is itself a PNG, so its refusal has to come from being a source of the
    // preview, not from its format.
    for (const char* output :
         {"Items.xlsx", "AnimationList.vkal", "../Data/Picture/Equipment/sword_4f.png",
          "../Data/TextureList.txt"}) {
        auto r = RunCli({"render-preview", "--image", "0", "--output", output}, game.Tool());
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_NE(r.err.find("not replaced"), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::ReadFile(game.Tool() / "Items.xlsx"), "PK\x03\x04 a workbook");
    EXPECT_EQ(test::ReadFile(game.dir / "Data/Picture/Equipment/sword_4f.png"), strip);
    EXPECT_EQ(test::ReadFile(game.Tool() / "AnimationList.vkal"), list);
    // A frame written before is a PNG: it is replaced.
    ASSERT_EQ(RunCli({"render-preview", "--image", "0", "--output", "out.png"}, game.Tool()).status,
              0);
    EXPECT_EQ(RunCli({"render-preview", "--image", "1", "--output", "out.png"}, game.Tool()).status,
              0);
}

} // namespace
} // namespace velmora
