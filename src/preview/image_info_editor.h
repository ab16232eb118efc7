// The image information list of the main form without a window: the table read from the
// workbook's second worksheet, the row last double-clicked, the four edits under the list and
// the operations of its buttons.
#pragma once

#include "common/messages.h"
#include "common/text_table.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::u16string_view kAnimationListFileName = u"AnimationList.vkal";
inline constexpr std::u16string_view kImageExportComplete = u"이미지 인덱스 익스포트 완료";

// The four edits, each editing table column (value + 1).
enum class ImageInfoField : int { FileName = 0, FrameNums, Width, Height };
inline constexpr int kImageInfoFieldCount = 4;
std::u16string_view ImageInfoFieldName(ImageInfoField field);
// Index of "FileName" .. "Height", or -1.
int ImageInfoFieldByName(std::u16string_view name);

class ImageInfoEditor
{
public:
    // Double-click on row `row` (-1: beside the rows): the row is selected and its cells
    // 1 to 4 fill the edits.
    void OnImageInfoDblClk(int row);
    void ApplyImageInfo();
    void AddImageInfo();
    void DeleteImageInfo();
    void RenumberImageRows();
    // The table as AnimationList.vkal, atomically; the outcome is told through messages.
    bool ExportImageList(const std::filesystem::path& target, MessageSink& messages) const;
    // The bytes of that file.
    std::string ImageListBytes() const;
    // Menu "Anim Data ReLoad": the preview reads the animation list again.
    void ReloadAnimData();

    TextTable imageTable;
    int selectedImageRow = -1;
    std::array<std::u16string, kImageInfoFieldCount> edits;
    // Bound by the preview; nothing happens while unbound.
    std::function<void()> reloadAnimation;
};

} // namespace velmora
