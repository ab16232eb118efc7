#include "check/data_check.h"

#include "common/atomic_file.h"
#include "common/fields.h"
#include "common/messages.h"
#include "common/text.h"
#include "preview/image_path.h"
#include "preview/sprite_mgr.h"
#include "workbook/cell_text.h"

#include <unordered_map>

namespace velmora {

namespace {

// The export converts at most this much of a cell into a number.
constexpr std::size_t kNumberCellMax = 127;

// Image table columns.
constexpr int kImageIndex = 0;
constexpr int kImageFileName = 1;
constexpr int kImageFrameNums = 2;
constexpr int kImageWidth = 3;
constexpr int kImageHeight = 4;

bool IsBlank(std::u16string_view text)
{
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f')
            return false;
    return true;
}

std::string Quoted(std::u16string_view text)
{
    return "\"" + ToUtf8(text) + "\"";
}

class Findings
{
public:
    Findings(std::vector<CheckFinding>& out, CheckSource source) : out_(out), source_(source) {}

    void Add(CheckSeverity severity, CheckKind kind, int row, int column, std::string what,
             std::u16string_view value = {})
    {
        out_.push_back(
            {severity, kind, source_, row, column, std::move(what), std::u16string(value)});
    }
    void Error(CheckKind kind, int row, int column, std::string what, std::u16string_view value)
    {
        Add(CheckSeverity::Error, kind, row, column, std::move(what), value);
    }

    // A text field of a record takes 64 units; the export cuts what is longer.
    void TextField(const TextTable& table, int row, int column, std::string_view name)
    {
        const std::u16string text = table.Cell(row, column, kNumberCellMax + 1);
        if (text.size() > kTextFieldUnits)
            Error(CheckKind::TextTooLong, row, column,
                  std::string(name) + " is longer than the 64 units of its field; the export " +
                      "cuts it",
                  text);
    }
    // An integer field takes 32 bits; the export saturates what is larger.
    void IntField(const TextTable& table, int row, int column, std::string_view name)
    {
        const std::u16string text = table.Cell(row, column, kNumberCellMax);
        if (!LeadingNumberFitsInt32(text))
            Error(CheckKind::NumberTooLarge, row, column,
                  std::string(name) + " does not fit in 32 bits; the export writes " +
                      std::to_string(TextToInt(text)),
                  text);
    }

private:
    std::vector<CheckFinding>& out_;
    CheckSource source_;
};

bool IsItemTextColumn(int column)
{
    return column >= int(ItemColumn::NameK) && column <= int(ItemColumn::Type);
}

// Worksheet row of an All or image table row.
std::string SheetRowOf(int row)
{
    return std::to_string(row + 2);
}

std::string EquipmentPath(std::u16string_view name)
{
    return std::string(kEquipmentImageFolder) + ToUtf8(name);
}

} // namespace

std::vector<CheckFinding> DataChecker::Check(const CheckInput& input)
{
    std::vector<CheckFinding> findings;
    static const TextTable kEmpty;
    const TextTable& items = input.items ? *input.items : kEmpty;
    CheckItems(items, input.images, findings);
    if (input.formulasNotRecalculated)
        Findings(findings, CheckSource::Items)
            .Add(CheckSeverity::Warning, CheckKind::FormulasNotRecalculated, -1, -1,
                 "formulas in the exported columns were not recalculated after the edits: "
                 "they hold the values stored before them (the LibreOffice engine recalculates)");
    if (input.characters)
        CheckCharacters(*input.characters, items, findings);
    else
        Findings(findings, CheckSource::Characters)
            .Add(CheckSeverity::Warning, CheckKind::NoCharacterList, -1, -1,
                 "the character list could not be read; no character was checked");
    if (input.images)
        CheckImages(*input.images, input.workDir, findings);
    else
        Findings(findings, CheckSource::Images)
            .Add(CheckSeverity::Warning, CheckKind::NoImageSheet, -1, -1,
                 "the workbook has no image worksheet apart from the item worksheet; no image "
                 "and no ImgIdx was checked");
    CheckTextureList(input.workDir, findings);
    return findings;
}

void DataChecker::CheckItems(const TextTable& items, const TextTable* images,
                             std::vector<CheckFinding>& out)
{
    Findings findings(out, CheckSource::Items);
    if (items.ColumnCount() < kItemColumnCount)
        findings.Error(CheckKind::TooFewColumns, -1, -1,
                       "the item sheet has " + std::to_string(items.ColumnCount()) +
                           " columns; the game's item records need 20, No to Magic",
                       {});
    // The game knows an item by the number the export makes of its No.
    std::unordered_map<std::int32_t, int> firstWithNo;
    for (int r = 0; r < items.RowCount(); ++r) {
        const std::u16string no = items.Cell(r, int(ItemColumn::No), kNumberCellMax);
        for (int column : {int(ItemColumn::No), int(ItemColumn::NameK)})
            if (IsBlank(items.Cell(r, column)))
                findings.Error(CheckKind::EmptyField, r, column,
                               ToUtf8(ItemColumnName(column)) + " is empty", items.Cell(r, column));
        if (!IsBlank(no)) {
            const auto [first, inserted] = firstWithNo.emplace(TextToInt(no), r);
            if (!inserted)
                findings.Error(CheckKind::DuplicateNo, r, int(ItemColumn::No),
                               "No " + std::to_string(first->first) + " also stands in row " +
                                   SheetRowOf(first->second),
                               no);
        }
        for (int c = 0; c < std::min(items.ColumnCount(), kItemColumnCount); ++c) {
            const std::string name = ToUtf8(ItemColumnName(c));
            if (IsItemTextColumn(c))
                findings.TextField(items, r, c, name);
            else
                findings.IntField(items, r, c, name);
        }
        if (images) {
            const std::u16string imgIdx = items.Cell(r, int(ItemColumn::ImgIdx), kNumberCellMax);
            const std::int32_t index = TextToInt(imgIdx);
            if (index < 0 || index >= images->RowCount())
                findings.Error(CheckKind::ImgIdxOutside, r, int(ItemColumn::ImgIdx),
                               "ImgIdx names no row of the image table (rows 0 to " +
                                   std::to_string(images->RowCount() - 1) + ")",
                               imgIdx);
        }
    }
}

void DataChecker::CheckCharacters(const CharacterTable& characters, const TextTable& items,
                                  std::vector<CheckFinding>& out)
{
    Findings findings(out, CheckSource::Characters);
    std::unordered_map<std::int32_t, int> itemWithNo;
    for (int r = 0; r < items.RowCount(); ++r) {
        const std::u16string no = items.Cell(r, int(ItemColumn::No), kNumberCellMax);
        if (!IsBlank(no))
            itemWithNo.emplace(TextToInt(no), r);
    }
    for (int r = 0; r < characters.RowCount(); ++r) {
        findings.IntField(characters, r, int(CharacterColumn::Idx), "Idx");
        findings.TextField(characters, r, int(CharacterColumn::NameK), "NameK");
        findings.TextField(characters, r, int(CharacterColumn::NameE), "NameE");
        for (int k = 0; k < kEquipmentSlotCount; ++k) {
            const auto slot = EquipmentSlot(k);
            const int column = SlotColumn(slot);
            const std::string name = ToUtf8(SlotName(slot));
            findings.IntField(characters, r, column, name);
            const std::u16string text = characters.Cell(r, column, kNumberCellMax);
            const std::int32_t no = TextToInt(text);
            const auto item = itemWithNo.find(no);
            if (item == itemWithNo.end()) {
                // Many games write 0 for a slot with nothing in it; the list has no such rule.
                if (no == 0)
                    findings.Add(CheckSeverity::Warning, CheckKind::SlotNamesNoItem, r, column,
                                 name + " is 0 and no item has No 0 (an empty slot?)", text);
                else
                    findings.Error(CheckKind::SlotNamesNoItem, r, column,
                                   name + " names no item: no item has No " + std::to_string(no),
                                   text);
                continue;
            }
            const std::u16string part = items.Cell(item->second, int(ItemColumn::Part));
            const ItemCategory category = CategoryForPart(part);
            if (category != SlotCategory(slot))
                findings.Error(CheckKind::SlotNamesOtherCategory, r, column,
                               name + " names item " + std::to_string(no) + " (row " +
                                   SheetRowOf(item->second) + "), whose Part " + Quoted(part) +
                                   " makes it " + ToUtf8(CategoryCaption(category)) + ", not " +
                                   ToUtf8(CategoryCaption(SlotCategory(slot))),
                               text);
        }
    }
}

const DataChecker::ImageFileInfo* DataChecker::Inspect(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return nullptr;
    const auto time = std::filesystem::last_write_time(file, ec);
    const auto size = std::filesystem::file_size(file, ec);
    auto known = images_.find(file);
    if (known != images_.end() && known->second.time == time && known->second.size == size)
        return &known->second;
    ImageFileInfo info;
    info.time = time;
    info.size = size;
    if (const auto bytes = ReadWholeFile(file, kMaxImageFileBytes, &info.error)) {
        info.decoded = readImageSize_(*bytes, info.width, info.height, info.error);
    }
    return &(images_[file] = std::move(info));
}

void DataChecker::CheckImages(const TextTable& images, const std::filesystem::path& workDir,
                              std::vector<CheckFinding>& out)
{
    Findings findings(out, CheckSource::Images);
    for (int r = 0; r < images.RowCount(); ++r) {
        const std::u16string index = images.Cell(r, kImageIndex, kNumberCellMax);
        findings.IntField(images, r, kImageIndex, "Index");
        findings.TextField(images, r, kImageFileName, "FileName");
        findings.IntField(images, r, kImageFrameNums, "FrameNums");
        findings.IntField(images, r, kImageWidth, "Width");
        findings.IntField(images, r, kImageHeight, "Height");
        if (TextToInt(index) != r)
            findings.Add(CheckSeverity::Warning, CheckKind::ImageIndexNotPosition, r, kImageIndex,
                         "Index is not the row's position " + std::to_string(r) +
                             "; the preview finds an image by its position",
                         index);

        const std::u16string frameText = images.Cell(r, kImageFrameNums, kNumberCellMax);
        const std::u16string widthText = images.Cell(r, kImageWidth, kNumberCellMax);
        const std::int32_t frames = TextToInt(frameText);
        const std::int32_t width = TextToInt(widthText);
        const std::int32_t height = TextToInt(images.Cell(r, kImageHeight, kNumberCellMax));
        if (frames < 1)
            findings.Error(CheckKind::NoFrames, r, kImageFrameNums,
                           "FrameNums is below 1; a strip has at least one frame", frameText);
        else if (width % frames != 0)
            findings.Error(CheckKind::FramesNotWhole, r, kImageWidth,
                           "Width " + std::to_string(width) + " is no whole number of " +
                               std::to_string(frames) + " frames; the strip is cut to " +
                               std::to_string(width / frames * frames) + " pixels",
                           widthText);

        // The preview reads the name as the export cuts it into its field.
        const std::u16string name =
            CutText(images.Cell(r, kImageFileName, kNumberCellMax), kTextFieldUnits);
        const auto path = ResolveImagePath(workDir, ToUtf8(name));
        const ImageFileInfo* info = path ? Inspect(*path) : nullptr;
        if (!info) {
            findings.Error(CheckKind::ImageFileMissing, r, kImageFileName,
                           name.empty() ? "FileName is empty; the row names no image file"
                                        : EquipmentPath(name) + " is missing",
                           name);
        } else if (!info->decoded) {
            findings.Error(CheckKind::ImageNotDecoded, r, kImageFileName,
                           EquipmentPath(name) + " cannot be decoded" +
                               (info->error.empty() ? "" : ": " + info->error),
                           name);
        } else if (info->width != width || info->height != height) {
            findings.Add(CheckSeverity::Warning, CheckKind::ImageSizeDiffers, r, kImageWidth,
                         EquipmentPath(name) + " is " + std::to_string(info->width) + " x " +
                             std::to_string(info->height) + ", the row says " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             "; the preview scales it",
                         name);
        }
    }
}

void DataChecker::CheckTextureList(const std::filesystem::path& workDir,
                                   std::vector<CheckFinding>& out)
{
    Findings findings(out, CheckSource::TextureList);
    // The loader's own messages would stop a check with message boxes; its skips are data.
    RecordingMessageSink quiet;
    CSpriteMgr list(quiet);
    if (!list.LoadTextureList(workDir)) {
        findings.Error(CheckKind::TextureListMissing, -1, -1,
                       std::string(kTextureListPath) + " cannot be read", {});
        return;
    }
    for (const SkippedTexture& skipped : list.Skipped())
        findings.Error(CheckKind::TextureDuplicate, -1, -1,
                       skipped.repeatsId
                           ? "id " + skipped.id + " stands twice; the entry with " +
                                 skipped.fileName + " is skipped"
                           : "file " + skipped.fileName + " stands twice; the entry " + skipped.id +
                                 " is skipped",
                       FromUtf8(skipped.repeatsId ? skipped.id : skipped.fileName));
    for (const ImageEntry& entry : list.Entries()) {
        const auto path = ResolveImagePath(workDir, entry.fileName);
        std::error_code ec;
        if (!path || !std::filesystem::is_regular_file(*path, ec))
            findings.Error(CheckKind::TextureFileMissing, -1, -1,
                           "entry " + entry.id + ": " + std::string(kEquipmentImageFolder) +
                               entry.fileName + " is missing",
                           FromUtf8(entry.fileName));
    }
}

bool HasErrors(const std::vector<CheckFinding>& findings)
{
    for (const auto& finding : findings)
        if (finding.severity == CheckSeverity::Error)
            return true;
    return false;
}

std::string FindingPlace(const CheckFinding& finding, std::u16string_view itemSheet,
                         std::u16string_view imageSheet)
{
    switch (finding.source) {
    case CheckSource::Items:
    case CheckSource::Images: {
        const bool items = finding.source == CheckSource::Items;
        std::string place = ToUtf8(items ? itemSheet : imageSheet);
        // A workbook without that sheet still names where the check looked.
        if (place.empty())
            place = items ? "item worksheet" : "worksheet 2";
        if (finding.row < 0)
            return place;
        const std::string column =
            finding.column >= 0 ? cells::ColumnLetters(std::uint32_t(finding.column) + 1) : "";
        return place + "!" + column + SheetRowOf(finding.row);
    }
    case CheckSource::Characters: {
        std::string place = "CharList.vkls";
        if (finding.row >= 0)
            place += " row " + std::to_string(finding.row + 1);
        if (finding.column >= 0 && finding.column < kCharacterColumnCount)
            place += ", " + ToUtf8(CharacterColumnHeaders()[std::size_t(finding.column)].caption);
        return place;
    }
    case CheckSource::TextureList:
        return std::string(kTextureListPath);
    }
    return {};
}

std::string FindingLine(const CheckFinding& finding, std::u16string_view itemSheet,
                        std::u16string_view imageSheet)
{
    return std::string(finding.severity == CheckSeverity::Error ? "error" : "warning") + "\t" +
           FindingPlace(finding, itemSheet, imageSheet) + "\t" + finding.what + "\t" +
           EscapeForTsv(finding.value);
}

} // namespace velmora
