// What each item's ImgIdx named when the tables were imported. The preview and the game find an
// image by its row, so a row deleted from the image table (or one added before others) makes
// the items after it show another image without a word; these tell which.
#pragma once

#include "common/text_table.h"

#include <string>
#include <vector>

namespace velmora {

struct ImageReference
{
    std::u16string no;
    std::u16string nameK;
    std::u16string imgIdx;
    std::u16string fileName;
};
using ImageReferences = std::vector<ImageReference>;

// items: the All table; images: the image table.
ImageReferences TakeImageReferences(const TextTable& items, const TextTable& images);

struct MovedImageReference
{
    int row = -1; // of the All table
    std::u16string imgIdx;
    std::u16string then; // the file it named at the import
    std::u16string now;
};

// The items whose ImgIdx is what it was at the import (an item told by its No and NameK) but
// names another file now. An ImgIdx past the image table is not among them: it names none.
std::vector<MovedImageReference> MovedImageReferences(const TextTable& items,
                                                      const TextTable& images,
                                                      const ImageReferences& atImport);

} // namespace velmora
