// The data check: what the game breaks on, found before the export. It reads the item table,
// the image table, the character list, the texture list and the image files, and gives its
// findings as data, which the command line prints and the window's panel lists.
#pragma once

#include "characters/character_table.h"
#include "common/messages.h"
#include "common/text_table.h"
#include "items/item_table.h"
#include "preview/image_references.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class CheckSeverity { Error, Warning };

// The table or file a finding lies in.
enum class CheckSource { Items, Images, Characters, TextureList };

enum class CheckKind {
    DuplicateNo,            // two items the game reads with the same No
    EmptyField,             // No or NameK empty
    TextTooLong,            // longer than the 64 units of its record field
    NumberTooLarge,         // past the 32 bits of its record field
    TooFewColumns,          // an item sheet of fewer than twenty columns
    SlotNamesNoItem,        // a character slot whose number is no item's No
    SlotNamesOtherCategory, // ... or the No of an item of another category
    ImgIdxOutside,          // an item's image number past the image table
    ImgIdxMoved,            // ... naming another image than at the import (rows deleted before)
    ImageFileMissing,       // an image row's file is not in the image folder
    ImageNotDecoded,        // ... or cannot be decoded
    FramesNotWhole,         // Width is no whole number of FrameNums frames
    NoFrames,               // FrameNums below 1
    ImageSizeDiffers,       // the file's size is not the row's Width x Height
    ImageIndexNotPosition,  // an image row's Index is not its position
    TextureListMissing,
    TextureDuplicate,   // an entry repeating an id or a file, which the game skips
    TextureFileMissing, // an entry whose file is not in the image folder
    NoImageSheet,       // nothing to check the images against
    NoCharacterList,
    FormulasNotRecalculated, // exported formulas hold values of before edits
};

struct CheckFinding
{
    CheckSeverity severity = CheckSeverity::Error;
    CheckKind kind = CheckKind::EmptyField;
    CheckSource source = CheckSource::Items;
    int row = -1;     // row of the source's table (All row, image row, character row); -1 none
    int column = -1;  // column of that table; -1 none
    std::string what; // what is wrong, in English
    std::u16string value;
    // The same with its data apart, for the window to translate.
    MessageText text;
};

// What is checked. The tables belong to the caller; a null image table or character list is
// reported as not checked.
struct CheckInput
{
    const TextTable* items = nullptr; // the All table
    const TextTable* images = nullptr;
    const CharacterTable* characters = nullptr;
    std::filesystem::path workDir = "."; // the tool's folder, beside the game's Data folder
    // What the items' ImgIdx named at the import; null when unknown (the command line).
    const ImageReferences* imagesAtImport = nullptr;
    // The workbook engine says formulas in the exported columns show values of before edits.
    bool formulasNotRecalculated = false;
};

// Whether an image file's bytes decode, and its size; false with the reason when they do not.
// Decoding needs Qt, which the check leaves to whoever runs it (velmora-cli loads it only then).
using ImageSizeReader =
    std::function<bool(const std::string& bytes, int& width, int& height, std::string& error)>;

class DataChecker
{
public:
    explicit DataChecker(ImageSizeReader readImageSize) : readImageSize_(std::move(readImageSize))
    {}
    // Item rows first, then the characters, the image rows and the texture list; each in row
    // order.
    std::vector<CheckFinding> Check(const CheckInput& input);

private:
    struct ImageFileInfo
    {
        std::filesystem::file_time_type time;
        std::uintmax_t size = 0;
        bool decoded = false;
        int width = 0;
        int height = 0;
        std::string error;
    };
    // Decoding every strip at every check would be slow with many images; a file is decoded
    // again only when its time or size changed.
    const ImageFileInfo* Inspect(const std::filesystem::path& file);

    void CheckItems(const TextTable& items, const TextTable* images,
                    const ImageReferences* imagesAtImport, std::vector<CheckFinding>& out);
    void CheckCharacters(const CharacterTable& characters, const TextTable& items,
                         std::vector<CheckFinding>& out);
    void CheckImages(const TextTable& images, const std::filesystem::path& workDir,
                     std::vector<CheckFinding>& out);
    void CheckTextureList(const std::filesystem::path& workDir, std::vector<CheckFinding>& out);

    ImageSizeReader readImageSize_;
    std::map<std::filesystem::path, ImageFileInfo> images_;
};

bool HasErrors(const std::vector<CheckFinding>& findings);

// "Items!A38", "Images!B3", "CharList.vkls row 4, Etc", "../Data/TextureList.txt": the
// worksheet row and column letter for the sheets, the list's row (1-based) and column caption
// for the characters; a sheet without a name is "item worksheet" or "worksheet 2".
std::string FindingPlace(const CheckFinding& finding, std::u16string_view itemSheet,
                         std::u16string_view imageSheet);
// The same with its data apart, for the window to translate.
MessageText FindingPlaceText(const CheckFinding& finding, std::u16string_view itemSheet,
                             std::u16string_view imageSheet);

// severity TAB place TAB what TAB value, the value escaped as the TSV output escapes it.
std::string FindingLine(const CheckFinding& finding, std::u16string_view itemSheet,
                        std::u16string_view imageSheet);

} // namespace velmora
