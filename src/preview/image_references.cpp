/*
 * Finds items whose unchanged image number has come to mean another file. TakeImageReferences
 * records each item's No, NameK, ImgIdx and the file it named; MovedImageReferences later looks
 * the items up in that record and compares files. Items are matched by No and NameK, not by row,
 * so moving item rows about does not matter. Neither function changes the tables.
 */
#include "preview/image_references.h"

#include "common/text.h"

#include <map>
#include <utility>

namespace velmora {

namespace {

// The item table's No, NameK and ImgIdx, the image table's FileName.
constexpr int kNo = 0;
constexpr int kNameK = 1;
constexpr int kImgIdx = 5;
constexpr int kFileName = 1;

// The file the ImgIdx text names, or none when it names no row.
const std::u16string* FileNamed(const TextTable& images, std::u16string_view imgIdx)
{
    // The number is a position in the image table, not the text of its column 0: "3" names the
    // fourth row. The range is checked before the value is narrowed to int.
    const std::int64_t row = TextToInt(imgIdx);
    if (row < 0 || row >= images.RowCount() || images.ColumnCount() <= kFileName)
        return nullptr;
    return &images.RowCells(int(row))[kFileName];
}

} // namespace

ImageReferences TakeImageReferences(const TextTable& items, const TextTable& images)
{
    ImageReferences references;
    if (items.ColumnCount() <= kImgIdx)
        return references;
    references.reserve(std::size_t(items.RowCount()));
    for (int r = 0; r < items.RowCount(); ++r) {
        const auto& cells = items.RowCells(r);
        const std::u16string* file = FileNamed(images, cells[kImgIdx]);
        // An item that named no row is kept with an empty file name, so it is reported if the same
        // ImgIdx names a file later.
        references.push_back({cells[kNo], cells[kNameK], cells[kImgIdx], file ? *file : u""});
    }
    return references;
}

std::vector<MovedImageReference> MovedImageReferences(const TextTable& items,
                                                      const TextTable& images,
                                                      const ImageReferences& atImport)
{
    std::vector<MovedImageReference> moved;
    if (atImport.empty() || items.ColumnCount() <= kImgIdx)
        return moved;
    // A multimap, since several items may share No and NameK. The keys are views into atImport's
    // strings, which outlive this local map.
    std::multimap<std::pair<std::u16string_view, std::u16string_view>, const ImageReference*>
        byItem;
    for (const ImageReference& reference : atImport)
        byItem.emplace(
            std::pair<std::u16string_view, std::u16string_view>(reference.no, reference.nameK),
            &reference);
    for (int r = 0; r < items.RowCount(); ++r) {
        const auto& cells = items.RowCells(r);
        const std::u16string* now = FileNamed(images, cells[kImgIdx]);
        if (!now)
            continue;
        const ImageReference* then = nullptr;
        bool same = false;
        const auto [first, last] = byItem.equal_range({cells[kNo], cells[kNameK]});
        for (auto at = first; at != last; ++at) {
            // An ImgIdx edited since is the user's choice, not a move.
            if (at->second->imgIdx != cells[kImgIdx])
                continue;
            then = then ? then : at->second;
            same = same || at->second->fileName == *now;
        }
        // No match means a new item or an edited ImgIdx, and neither is reported. If "3" named
        // a.png at the import and names b.png now, the item is reported with both names.
        if (then && !same)
            moved.push_back({r, cells[kImgIdx], then->fileName, *now});
    }
    return moved;
}

} // namespace velmora
