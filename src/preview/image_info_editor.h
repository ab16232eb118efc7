// The image information list of the main form without a window: the table read from the
// workbook's second worksheet, the row last double-clicked, the four edits under the list and
// the operations of its buttons.
#pragma once

#include "common/edit_history.h"
#include "common/messages.h"
#include "common/save_data_file.h"
#include "common/text_table.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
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
    // Where the notes of the operations go (null: nowhere), and the order of the session's
    // history (null: a history of its own).
    void SetMessages(MessageSink* messages) { messages_ = messages; }
    void SetEditOrder(EditOrder* order) { history_.SetOrder(order); }

    // Double-click on row `row` (-1: beside the rows): the row is selected and its cells
    // 1 to 4 fill the edits.
    void OnImageInfoDblClk(int row);
    // Nothing picked and the edits empty.
    void ClearPick();
    // The edits into the picked row.
    void ApplyImageInfo();
    void AddImageInfo();
    // Deletes the row selected in the list (one only) and numbers the rows anew; then nothing
    // is picked. False when nothing was deleted.
    bool DeleteImageInfo();
    void RenumberImageRows();
    bool UndoImageInfo();
    bool RedoImageInfo();
    // What each would take back or make again ("이미지 삭제 3 ring_1f.png"); empty when nothing.
    MessageText NextUndo() const;
    MessageText NextRedo() const;
    // A new table was read: its edits cannot be taken back.
    void ClearHistory() { history_.Clear(); }
    // The table as AnimationList.vkal, atomically; the outcome is told through messages.
    // options.completeText is this export's own.
    SaveResult ExportImageList(const std::filesystem::path& target, MessageSink& messages,
                               SaveOptions options = {}) const;
    // The bytes of that file.
    std::string ImageListBytes() const;
    // Menu "Anim Data ReLoad": the preview reads the animation list again.
    void ReloadAnimData();

    TextTable imageTable;
    int selectedImageRow = -1;
    std::array<std::u16string, kImageInfoFieldCount> edits;
    // Bound by the preview; nothing happens while unbound.
    std::function<void()> reloadAnimation;

private:
    void Note(const MessageText& text) const;
    // The pick and the edits after an undo or redo of edit; false when nothing was played.
    bool AfterStep(const std::optional<RowEdit>& edit, bool undone);

    MessageSink* messages_ = nullptr;
    RowHistory history_{imageTable, EditList::Images};
};

} // namespace velmora
