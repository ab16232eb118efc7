/*
 * Checks how an image name from the list is turned into a path below the game's image folder,
 * starting from the tool folder. Letter case and the kind of separator do not matter, while a name
 * that would end outside the folder gives no path at all. A name that is merely absent still gives
 * a path, so callers must be ready for the file not to exist.
 */
#include "preview/image_path.h"

#include "preview_fixture.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ImagePathTest, NamesResolveInsideTheImageFolderWhateverTheirCaseAndSeparators)
{
    test::GameFolder game;
    game.CopyStrip("sword_4f.png");
    std::filesystem::create_directories(game.Equipment() / "Weapons");
    game.CopyStrip("ring_1f.png", "Weapons/Ring_1F.png");
    game.CopyStrip("helm_2f.bmp", "검.bmp");
    const struct
    {
        const char* name;
        const char* found; // below the image folder
    } cases[] = {
        {"sword_4f.png", "sword_4f.png"},
        {"SWORD_4F.PNG", "sword_4f.png"},
        {"./sword_4f.png", "sword_4f.png"},
        {"weapons\\ring_1f.PNG", "Weapons/Ring_1F.png"},
        {"Weapons//Ring_1F.png", "Weapons/Ring_1F.png"},
        {"검.BMP", "검.bmp"},
    };
    for (const auto& c : cases) {
        auto path = ResolveImagePath(game.Tool(), c.name);
        ASSERT_TRUE(path) << c.name;
        EXPECT_TRUE(std::filesystem::exists(*path)) << c.name;
        // Compares the files and not the spelling, as the returned path may be written differently
        // from the expected one.
        EXPECT_TRUE(std::filesystem::equivalent(*path, game.Equipment() / c.found)) << c.name;
    }
    // A name that matches nothing still names a place inside the folder: loading it fails.
    auto missing = ResolveImagePath(game.Tool(), "nothing.png");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->filename(), "nothing.png");
    EXPECT_FALSE(std::filesystem::exists(*missing));
}

TEST(ImagePathTest, FoldersOfTheGameAreFoundInOtherLetterCase)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "Tool");
    // The image folder is reached through the tool folder's parent, and its three levels are
    // matched without regard to case.
    std::filesystem::create_directories(dir / "data/PICTURE/equipment");
    test::WriteFile(dir / "data/PICTURE/equipment/a.png", "x");
    auto path = ResolveImagePath(dir / "Tool", "a.png");
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::exists(*path));
}

TEST(ImagePathTest, NamesLeavingTheFolderAreRefused)
{
    test::GameFolder game;
    // Besides absolute and drive names, paths are refused by where they end:
    // Weapons/../../TextureList.txt goes one down and two up. An empty name and ones like ./. name
    // no file.
    for (const char* name :
         {"", "/etc/passwd", "\\etc\\passwd", "..", "../TextureList.txt", "..\\..\\Tool\\x.png",
          "Weapons/../../TextureList.txt", "a/b/../../../x", "C:\\Windows\\x.png", "c:x.png", "/",
          "\\", "./.", "//"}) {
        EXPECT_FALSE(ResolveImagePath(game.Tool(), name)) << name;
    }
}

} // namespace
} // namespace velmora
