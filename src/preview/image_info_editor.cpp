/*
 * Moves texts between the image table and the four edits, and turns the table into the bytes of
 * the animation list. A double-click picks a row and fills the edits, applying writes them back to
 * that row, and adding appends a row made from them. Field f sits in column f + 1, because column
 * 0 holds the row's index.
 */
#include "preview/image_info_editor.h"

#include "common/save_data_file.h"
#include "preview/animation_list_file.h"

namespace velmora {

namespace {

// The operations of this list read at most 127 units of a cell.
constexpr std::size_t kImageCellMax = 127;

// Must stay in the order of ImageInfoField, whose values are positions in this array.
constexpr std::array<std::u16string_view, kImageInfoFieldCount> kFieldNames = {
    u"FileName", u"FrameNums", u"Width", u"Height"};

} // namespace

std::u16string_view ImageInfoFieldName(ImageInfoField field)
{
    // at() throws std::out_of_range for a value outside the enumeration.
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
    const bool hit = row >= 0 && row < imageTable.RowCount();
    imageTable.SelectOnly(hit ? std::vector<int>{row} : std::vector<int>{});
    selectedImageRow = hit ? row : -1;
    for (int f = 0; f < kImageInfoFieldCount; ++f)
        edits[f] = imageTable.Cell(selectedImageRow, f + 1, kImageCellMax);
}

void ImageInfoEditor::ApplyImageInfo()
{
    // Row -1, or a row that went away, changes nothing.
    for (int f = 0; f < kImageInfoFieldCount; ++f)
        imageTable.SetCell(selectedImageRow, f + 1, edits[f]);
}

void ImageInfoEditor::AddImageInfo()
{
    // The count before the insertion is both position and index: with rows 0 to 2, the new row is
    // 3.
    const int n = imageTable.RowCount();
    const int row = imageTable.InsertRow(n, IntToText(n));
    for (int f = 0; f < kImageInfoFieldCount; ++f)
        imageTable.SetCell(row, f + 1, edits[f]);
}

void ImageInfoEditor::DeleteImageInfo()
{
    if (selectedImageRow == -1)
        return;
    imageTable.DeleteRow(selectedImageRow);
    // The rows below have moved up, so the old number would now mean another row.
    selectedImageRow = -1;
    // Deleting row 1 of 0, 1, 2 leaves the indexes 0, 2, which become 0, 1.
    RenumberImageRows();
}

void ImageInfoEditor::RenumberImageRows()
{
    for (int i = 0; i < imageTable.RowCount(); ++i)
        imageTable.SetCell(i, 0, IntToText(i));
}

std::string ImageInfoEditor::ImageListBytes() const
{
    std::string bytes;
    for (int i = 0; i < imageTable.RowCount(); ++i) {
        AnimationRecord record;
        // The index comes from the cell's text, not from i, so the file carries what column 0
        // says.
        record.index = TextToInt(imageTable.Cell(i, 0, kImageCellMax));
        record.fileName = imageTable.Cell(i, 1, kImageCellMax);
        record.frameNums = TextToInt(imageTable.Cell(i, 2, kImageCellMax));
        record.width = TextToInt(imageTable.Cell(i, 3, kImageCellMax));
        record.height = TextToInt(imageTable.Cell(i, 4, kImageCellMax));
        AppendAnimationRecord(bytes, record);
    }
    return bytes;
}

bool ImageInfoEditor::ExportImageList(const std::filesystem::path& target,
                                      MessageSink& messages) const
{
    return SaveDataFile(target, ImageListBytes(), messages, kImageExportComplete);
}

void ImageInfoEditor::ReloadAnimData()
{
    if (reloadAnimation)
        reloadAnimation();
}

} // namespace velmora
