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
        std::filesystem::copy(test::DataPath("preview"), dir.path(),
                              std::filesystem::copy_options::recursive);
    }
    std::filesystem::path Tool() const { return dir / "Tool"; }
    test::TempDir dir;
};

// Which of the sword strip's frames shows: its 6 x 6 square at x 23-28, top at 2 + 6 x frame.
int ShownFrame(const QImage& image)
{
    int shown = -1;
    for (int frame = 0; frame < 4; ++frame)
        if (image.pixel(25, 4 + 6 * frame) == 0xFFFFFFFF)
            shown = shown == -1 ? frame : -2;
    return shown;
}

TEST(RenderPreviewTest, WritesTheBackBufferAfterTheGivenDraws)
{
    Game game;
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
        EXPECT_NE(r.err.find("EQ_SWORD: ID값이 겹칩니다.\n"), std::string::npos) << r.err;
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
    test::WriteFile(game.Tool() / "out.png", "old");
    // Image 0 names a file that is not there; image 1 lies beyond the list.
    std::filesystem::remove(game.dir / "Data/Picture/Equipment/sword_4f.png");
    auto missing = RunCli({"render-preview", "--image", "0", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Loading Image File : sword_4f.png\n"
                           " -> Failed Loading Image File : sword_4f.png\n\n");
    EXPECT_NE(missing.err.find("Error: No Existence Image File\n"), std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("image 0 (../Data/Picture/Equipment/sword_4f.png) could not be "
                               "loaded; nothing written"),
              std::string::npos)
        << missing.err;

    auto beyond = RunCli({"render-preview", "--image", "6", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("no image 6"), std::string::npos) << beyond.err;
    auto negative = RunCli({"render-preview", "--image", "-1", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(negative.status, 1) << negative.err;

    auto nowhere =
        RunCli({"render-preview", "--image", "1", "--output", "no/such/dir/out.png"}, game.Tool());
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("no/such/dir/out.png"), std::string::npos) << nowhere.err;
    EXPECT_EQ(test::ReadFile(game.Tool() / "out.png"), "old");

    std::filesystem::remove(game.Tool() / "AnimationList.vkal");
    auto noList = RunCli({"render-preview", "--image", "0", "--output", "out.png"}, game.Tool());
    EXPECT_EQ(noList.status, 1);
    EXPECT_NE(noList.err.find("파일 없음: 파일이 없다\n"), std::string::npos) << noList.err;
    EXPECT_EQ(test::ReadFile(game.Tool() / "out.png"), "old");

    auto noOutput = RunCli({"render-preview", "--image", "0"}, game.Tool());
    EXPECT_NE(noOutput.status, 0);
}

} // namespace
} // namespace velmora
