// A game folder for preview tests: Tool/ (the working folder) beside Data/, strips copied from
// tests/data/preview, lists written per test; and readers of the fixture strips' pixels.
#pragma once

#include "preview/animation_list_file.h"
#include "support/test_support.h"

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

class GameFolder
{
public:
    GameFolder();
    const std::filesystem::path& Tool() const { return tool_; }
    std::filesystem::path Equipment() const { return dir_.path() / "Data/Picture/Equipment"; }
    // A strip of tests/data/preview/Data/Picture/Equipment, under another name if given.
    void CopyStrip(const std::string& name, const std::string& as = {}) const;
    void WriteList(const std::vector<AnimationRecord>& records) const;
    void WriteTextureList(const std::string& text) const;

private:
    TempDir dir_;
    std::filesystem::path tool_;
};

// The tool folder of the shipped fixture game.
std::filesystem::path FixtureTool();

inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kOutline = 0xFF404040;
inline constexpr QRgb kWhiteInk = 0xFFFFFFFF;

// Which frame's square (6 x 6 at x 23-28 of the frame, top at 2 + 6 x frame) shows in a frame
// drawn with its top-left corner at (x, y) in ink: -1 none, -2 more than one.
int ShownFrame(const QImage& image, QRgb ink, int x = 0, int y = 0);

} // namespace velmora::test
