/*
 * Edits the image table and turns it into the exported list. A double-click copies cells 1 to 4 of
 * a row into the edits, and Apply or Add writes them back to the table. Apply, Add and Delete each
 * hand history_ a record with the row's cells before and after, from which undo and redo work. Two
 * notions of the current row exist side by side: Apply changes selectedImageRow, the row picked by
 * double-click, while Delete takes the row selected in the list.
 */
#include "preview/image_info_editor.h"

#include "common/save_data_file.h"
#include "preview/animation_list_file.h"

namespace velmora {

namespace {

// The operations of this list read at most 127 units of a cell.
constexpr std::size_t kImageCellMax = 127;

// The order must follow ImageInfoField, whose values index this array; the name at f belongs to
// table column f + 1.
constexpr std::array<std::u16string_view, kImageInfoFieldCount> kFieldNames = {
    u"FileName", u"FrameNums", u"Width", u"Height"};

// A row with fewer cells reads as empty text there instead of being indexed past its end.
std::u16string CellOf(const std::vector<std::u16string>& cells, std::size_t column)
{
    return column < cells.size() ? cells[column] : std::u16string();
}

MessageText StepText(const RowEdit* edit)
{
    if (!edit)
        return {};
    // A deleted row has cells only in before, an added one only in after; an applied edit is
    // described by its new cells.
    const auto& cells = edit->kind == RowEditKind::Delete ? edit->before : edit->after;
    const std::u16string index = CellOf(cells, 0), file = CellOf(cells, 1);
    switch (edit->kind) {
    case RowEditKind::Apply:
        return Ui(u"이미지 적용 %1 %2").Arg(index).Arg(file);
    case RowEditKind::Add:
        return Ui(u"이미지 추가 %1 %2").Arg(index).Arg(file);
    case RowEditKind::Delete:
        return Ui(u"이미지 삭제 %1 %2").Arg(index).Arg(file);
    }
    return {};
}

} // namespace

std::u16string_view ImageInfoFieldName(ImageInfoField field)
{
    // A value outside the four fields makes at() throw instead of reading past the array.
    return kFieldNames.at(static_cast<std::size_t>(field));
}

int ImageInfoFieldByName(std::u16string_view name)
{
    for (int f = 0; f < kImageInfoFieldCount; ++f)
        if (kFieldNames[f] == name)
            return f;
    return -1;
}

void ImageInfoEditor::OnImageInfoDblClk(int row)
{
    // A row outside the table counts as a miss: the selection is emptied and the pick becomes -1.
    const bool hit = row >= 0 && row < imageTable.RowCount();
    imageTable.SelectOnly(hit ? std::vector<int>{row} : std::vector<int>{});
    selectedImageRow = hit ? row : -1;
    for (int f = 0; f < kImageInfoFieldCount; ++f)
        edits[f] = imageTable.Cell(selectedImageRow, f + 1, kImageCellMax);
}

void ImageInfoEditor::Note(const MessageText& text) const
{
    if (messages_)
        messages_->Note(text);
}

void ImageInfoEditor::ClearPick()
{
    selectedImageRow = -1;
    edits = {};
}

void ImageInfoEditor::ApplyImageInfo()
{
    const int row = selectedImageRow;
    // The table may have changed since the double-click, so the pick is checked against the
    // present row count.
    if (row < 0 || row >= imageTable.RowCount()) {
        Note(Ui(u"이미지 정보를 적용하지 않았습니다: 고른 행이 없습니다. 목록에서 두 번 "
                u"클릭하여 고르십시오."));
        return;
    }
    // The old cells are copied before the loop overwrites them; after is filled once the loop is
    // done, so the record can be played both ways.
    RowEdit edit{RowEditKind::Apply, row, imageTable.RowCells(row), {}};
    // Column 0, the row's number, is left alone: Width, field 2, goes to column 3.
    for (int f = 0; f < kImageInfoFieldCount; ++f)
        imageTable.SetCell(row, f + 1, edits[f]);
    edit.after = imageTable.RowCells(row);
    history_.Made(std::move(edit));
    Note(Ui(u"이미지 적용: %1 %2").Arg(imageTable.Cell(row, 0)).Arg(imageTable.Cell(row, 1)));
}

void ImageInfoEditor::AddImageInfo()
{
    const int n = imageTable.RowCount();
    // The row goes to the end, numbered by its position: in a table of 3 rows the new one gets 3.
    const int row = imageTable.InsertRow(n, IntToText(n));
    for (int f = 0; f < kImageInfoFieldCount; ++f)
        imageTable.SetCell(row, f + 1, edits[f]);
    history_.Made({RowEditKind::Add, row, {}, imageTable.RowCells(row)});
    Note(Ui(u"이미지 추가: %1 %2").Arg(imageTable.Cell(row, 0)).Arg(imageTable.Cell(row, 1)));
}

bool ImageInfoEditor::DeleteImageInfo()
{
    const int row = imageTable.FirstSelectedRow();
    if (row < 0) {
        Note(Ui(u"이미지 정보를 삭제하지 않았습니다: 목록에서 선택한 행이 없습니다."));
        return false;
    }
    // A second selected row refuses the whole delete, before anything has been changed.
    for (int r = row + 1; r < imageTable.RowCount(); ++r)
        if (imageTable.IsSelected(r)) {
            Note(Ui(u"이미지 정보를 삭제하지 않았습니다: 행이 여러 개 선택되어 있습니다. 하나만 "
                    u"선택하십시오."));
            return false;
        }
    // Copied now because the note below needs them after the row is gone.
    const std::u16string index = imageTable.Cell(row, 0), file = imageTable.Cell(row, 1);
    RowEdit edit{RowEditKind::Delete, row, imageTable.RowCells(row), {}};
    // The record's Redo deletes and numbers the rows anew, as the Delete does.
    edit.Redo(imageTable);
    history_.Made(std::move(edit));
    // After the renumbering the picked number may stand for another row or none, and Apply would
    // then change the wrong one.
    ClearPick();
    Note(Ui(u"이미지 삭제: %1 %2").Arg(index).Arg(file));
    return true;
}

bool ImageInfoEditor::UndoImageInfo()
{
    return AfterStep(history_.Undo(), true);
}

bool ImageInfoEditor::RedoImageInfo()
{
    return AfterStep(history_.Redo(), false);
}

bool ImageInfoEditor::AfterStep(const std::optional<RowEdit>& edit, bool undone)
{
    if (!edit)
        return false;
    bool shownAgain = false;
    const int pick = PickAfter(*edit, undone, selectedImageRow, shownAgain);
    // Only a pick that is lost empties the edits; with nothing picked before, text typed there
    // stays.
    if (pick < 0 && selectedImageRow >= 0)
        ClearPick();
    selectedImageRow = pick;
    // The edits are filled again only when PickAfter sets shownAgain; otherwise they keep what
    // they hold.
    for (int f = 0; shownAgain && f < kImageInfoFieldCount; ++f)
        edits[f] = imageTable.Cell(pick, f + 1, kImageCellMax);
    Note((undone ? Ui(u"실행 취소: %1") : Ui(u"다시 실행: %1")).Arg(StepText(&*edit)));
    return true;
}

MessageText ImageInfoEditor::NextUndo() const
{
    return StepText(history_.NextUndo());
}

MessageText ImageInfoEditor::NextRedo() const
{
    return StepText(history_.NextRedo());
}

void ImageInfoEditor::RenumberImageRows()
{
    // Makes column 0 equal to the row's position again, the first row being 0; no history record
    // is made here.
    for (int i = 0; i < imageTable.RowCount(); ++i)
        imageTable.SetCell(i, 0, IntToText(i));
}

std::string ImageInfoEditor::ImageListBytes() const
{
    std::string bytes;
    for (int i = 0; i < imageTable.RowCount(); ++i) {
        AnimationRecord record;
        // The index written is the text of column 0, not i, so the two agree only while the rows
        // are numbered in order.
        record.index = TextToInt(imageTable.Cell(i, 0, kImageCellMax));
        record.fileName = imageTable.Cell(i, 1, kImageCellMax);
        record.frameNums = TextToInt(imageTable.Cell(i, 2, kImageCellMax));
        record.width = TextToInt(imageTable.Cell(i, 3, kImageCellMax));
        record.height = TextToInt(imageTable.Cell(i, 4, kImageCellMax));
        AppendAnimationRecord(bytes, record);
    }
    return bytes;
}

SaveResult ImageInfoEditor::ExportImageList(const std::filesystem::path& target,
                                            MessageSink& messages, SaveOptions options) const
{
    // options is a copy, so the caller's own text is replaced for this save only.
    options.completeText = kImageExportComplete;
    return SaveDataFile(target, ImageListBytes(), messages, options);
}

void ImageInfoEditor::ReloadAnimData()
{
    if (reloadAnimation)
        reloadAnimation();
}

} // namespace velmora
