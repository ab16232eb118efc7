/*
 * Builds throwaway game folders and reads frames back out of rendered pixels for the preview
 * tests. The constructor makes the directories first, so strips can be copied and lists written in
 * whatever order a test likes before it loads them. A Qt application object lives from before the
 * first test until after the last.
 */
#include "preview_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace velmora::test {

namespace {

// Qt finds its image format plugins (TGA) through the application object, as in the programs.
class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and the argv pointer, so they must outlive
        // SetUp; hence the statics.
        static int argc = 1;
        static char name[] = "velmora_preview_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

GameFolder::GameFolder() : tool_(dir_.path() / "Tool")
{
    std::filesystem::create_directories(tool_);
    std::filesystem::create_directories(Equipment());
}

void GameFolder::CopyStrip(const std::string& name, const std::string& as) const
{
    std::filesystem::copy_file(DataPath("preview/Data/Picture/Equipment/" + name),
                               Equipment() / (as.empty() ? name : as));
}

void GameFolder::WriteList(const std::vector<AnimationRecord>& records) const
{
    std::string bytes;
    for (const auto& r : records)
        AppendAnimationRecord(bytes, r);
    WriteFile(tool_ / "AnimationList.vkal", bytes);
}

void GameFolder::WriteTextureList(const std::string& text) const
{
    WriteFile(dir_.path() / "Data/TextureList.txt", text);
}

std::filesystem::path FixtureTool()
{
    return DataPath("preview/Tool");
}

int ShownFrame(const QImage& image, QRgb ink, int x, int y)
{
    int shown = -1;
    for (int frame = 0; frame < 6; ++frame) {
        int top = y + 2 + 6 * frame;
        if (top + 5 >= image.height())
            break;
        bool square = true;
        for (int dy = 0; dy < 6; ++dy)
            for (int dx = 23; dx <= 28; ++dx)
                square = square && image.pixel(x + dx, top + dy) == ink;
        // A second match turns the result into -2, and further matches leave it there. With y = 0,
        // frame 1 is tested on rows 8 to 13.
        if (square)
            shown = shown == -1 ? frame : -2;
    }
    return shown;
}

} // namespace velmora::test
