/*
 * Compares the item table, the character list, the image table and the texture list with each
 * other and with the image files on disk, and gathers what does not fit as a list of findings.
 * Check runs the parts one after another on a single vector, each through a Findings helper that
 * stamps its source; a missing character list or image table leaves a warning in place of its
 * part. Numbers go through TextToInt before they are compared, so items, slots and image rows are
 * matched by value and not by spelling. The functions at the end turn a finding into a place and a
 * tab-separated line.
 */
#include "check/data_check.h"

#include "common/atomic_file.h"
#include "common/fields.h"
#include "common/messages.h"
#include "common/text.h"
#include "preview/image_path.h"
#include "preview/sprite_mgr.h"
#include "workbook/cell_text.h"

#include <algorithm>
#include <iterator>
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
    // An empty text is blank too. Only these six characters count as space; a full-width space,
    // for one, is text.
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f')
            return false;
    return true;
}

std::string Quoted(std::u16string_view text)
{
    return "\"" + ToUtf8(text) + "\"";
}

// Appends the findings of one source to a vector it does not own, which must outlive it. Several
// helpers can write to the same vector in turn.
class Findings
{
public:
    Findings(std::vector<CheckFinding>& out, CheckSource source) : out_(out), source_(source) {}

    void Add(CheckSeverity severity, CheckKind kind, int row, int column, MessageText what,
             std::u16string_view value = {})
    {
        // Taken before what is moved away in the same entry. The finding keeps both forms;
        // FindingLine prints the plain one.
        std::string plain = ToUtf8(what.Text());
        out_.push_back({severity, kind, source_, row, column, std::move(plain),
                        std::u16string(value), std::move(what)});
    }
    void Error(CheckKind kind, int row, int column, MessageText what, std::u16string_view value)
    {
        Add(CheckSeverity::Error, kind, row, column, std::move(what), value);
    }

    // A text field of a record takes 64 units; the export cuts what is longer.
    void TextField(const TextTable& table, int row, int column, std::string_view name)
    {
        // The read is bounded but reaches well past 64 units, so a text of 64 passes and one of 65
        // is reported. The value in the finding is this bounded text.
        const std::u16string text = table.Cell(row, column, kNumberCellMax + 1);
        if (text.size() > kTextFieldUnits)
            Error(CheckKind::TextTooLong, row, column,
                  Ui(u"%1 is longer than the 64 units of its field; the export cuts it").Arg(name),
                  text);
    }
    // An integer field takes 32 bits; the export saturates what is larger.
    void IntField(const TextTable& table, int row, int column, std::string_view name)
    {
        const std::u16string text = table.Cell(row, column, kNumberCellMax);
        // For 3000000000 the message names 2147483647, the number TextToInt gives, beside the text
        // as it stands in the cell.
        if (!LeadingNumberFitsInt32(text))
            Error(CheckKind::NumberTooLarge, row, column,
                  Ui(u"%1 does not fit in 32 bits; the export writes %2")
                      .Arg(name)
                      .Arg(std::int64_t(TextToInt(text))),
                  text);
    }

private:
    std::vector<CheckFinding>& out_;
    CheckSource source_;
};

bool IsItemTextColumn(int column)
{
    // Relies on the text columns standing side by side in ItemColumn; a text column added outside
    // this span would be checked as an integer.
    return column >= int(ItemColumn::NameK) && column <= int(ItemColumn::Type);
}

// Worksheet row of an All or image table row.
std::string SheetRowOf(int row)
{
    // Worksheet rows count from 1 and one row lies above the table's first, so table row 0 is
    // worksheet row 2.
    return std::to_string(row + 2);
}

std::string EquipmentPath(std::u16string_view name)
{
    return std::string(kEquipmentImageFolder) + ToUtf8(name);
}

std::int64_t Number(std::int64_t n)
{
    return n;
}

} // namespace

std::vector<CheckFinding> DataChecker::Check(const CheckInput& input)
{
    std::vector<CheckFinding> findings;
    // A missing item table is checked as an empty one, so the parts below need no null test; the
    // missing columns are then reported, and no slot finds an item.
    static const TextTable kEmpty;
    const TextTable& items = input.items ? *input.items : kEmpty;
    // Comes first, while findings is still empty: the merge at its end works on the whole vector
    // and needs it in row order.
    CheckItems(items, input.images, input.imagesAtImport, findings);
    // Row and column -1 mean the sheet as a whole; FindingPlaceText then gives its name without a
    // cell.
    if (input.formulasNotRecalculated)
        Findings(findings, CheckSource::Items)
            .Add(CheckSeverity::Warning, CheckKind::FormulasNotRecalculated, -1, -1,
                 Ui(u"formulas in the exported columns were not recalculated after the edits: "
                    u"they hold the values stored before them (the LibreOffice engine "
                    u"recalculates)"));
    // A part left out leaves a warning, so that a list without errors is not taken for a full
    // check. HasErrors does not count it.
    if (input.characters)
        CheckCharacters(*input.characters, items, findings);
    else
        Findings(findings, CheckSource::Characters)
            .Add(CheckSeverity::Warning, CheckKind::NoCharacterList, -1, -1,
                 Ui(u"the character list could not be read; no character was checked"));
    if (input.images)
        CheckImages(*input.images, input.workDir, findings);
    else
        Findings(findings, CheckSource::Images)
            .Add(CheckSeverity::Warning, CheckKind::NoImageSheet, -1, -1,
                 Ui(u"the workbook has no image worksheet apart from the item worksheet; no "
                    u"image and no ImgIdx was checked"));
    // Needs nothing but the folder, so it runs whatever tables are there.
    CheckTextureList(input.workDir, findings);
    return findings;
}

void DataChecker::CheckItems(const TextTable& items, const TextTable* images,
                             const ImageReferences* imagesAtImport, std::vector<CheckFinding>& out)
{
    Findings findings(out, CheckSource::Items);
    if (items.ColumnCount() < kItemColumnCount)
        findings.Error(CheckKind::TooFewColumns, -1, -1,
                       Ui(u"the item sheet has %1 columns; the game's item records need 20, No "
                          u"to Magic")
                           .Arg(items.ColumnCount()),
                       {});
    // The game knows an item by the number the export makes of its No.
    std::unordered_map<std::int32_t, int> firstWithNo;
    for (int r = 0; r < items.RowCount(); ++r) {
        const std::u16string no = items.Cell(r, int(ItemColumn::No), kNumberCellMax);
        for (int column : {int(ItemColumn::No), int(ItemColumn::NameK)})
            if (IsBlank(items.Cell(r, column)))
                findings.Error(CheckKind::EmptyField, r, column,
                               Ui(u"%1 is empty").Arg(ItemColumnName(column)),
                               items.Cell(r, column));
        // Blank cells already have their finding above; converted to numbers they would also be
        // reported as repeats of each other.
        if (!IsBlank(no)) {
            // emplace leaves an entry that is there alone, so each repeat is set against the first
            // row: No 7 in worksheet rows 3, 5 and 9 gives findings for 5 and 9, both naming row
            // 3. The key is the number, so "7" and "07" are the same No.
            const auto [first, inserted] = firstWithNo.emplace(TextToInt(no), r);
            if (!inserted)
                findings.Error(CheckKind::DuplicateNo, r, int(ItemColumn::No),
                               Ui(u"No %1 also stands in row %2")
                                   .Arg(Number(first->first))
                                   .Arg(SheetRowOf(first->second)),
                               no);
        }
        // A sheet with too few columns was reported above and is checked as far as it goes.
        // Columns past those of the item record are left alone.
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
            // ImgIdx counts image rows from 0 and has nothing to do with their Index column: with
            // 3 image rows, 0 to 2 pass and 3 is reported.
            if (index < 0 || index >= images->RowCount())
                findings.Error(CheckKind::ImgIdxOutside, r, int(ItemColumn::ImgIdx),
                               Ui(u"ImgIdx names no row of the image table (rows 0 to %1)")
                                   .Arg(images->RowCount() - 1),
                               imgIdx);
        }
    }
    // Without the references noted at the import there is nothing to compare with, and out is in
    // row order already.
    if (!images || !imagesAtImport)
        return;
    // Rows inserted in the order of the item rows, as the other findings.
    std::vector<CheckFinding> moved;
    Findings movedFindings(moved, CheckSource::Items);
    for (const MovedImageReference& m : MovedImageReferences(items, *images, *imagesAtImport))
        movedFindings.Add(CheckSeverity::Warning, CheckKind::ImgIdxMoved, m.row,
                          int(ItemColumn::ImgIdx),
                          Ui(u"ImgIdx %1 now names %2; at the import it named %3 (image rows "
                             u"were deleted or added before it)")
                              .Arg(m.imgIdx)
                              .Arg(m.now)
                              .Arg(m.then),
                          m.imgIdx);
    std::vector<CheckFinding> merged;
    merged.reserve(out.size() + moved.size());
    // Both lists must be in row order. On equal rows the elements of out go first, so a row's
    // warning follows its errors: rows -1, 2, 5 merged with 2, 4 give -1, 2, 2, 4, 5. Findings on
    // the whole sheet, with row -1, stay at the top.
    std::merge(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()),
               std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()),
               std::back_inserter(merged), [](const CheckFinding& a, const CheckFinding& b) {
                   return a.source == b.source && a.row < b.row;
               });
    // The merge moved the elements out of the old vector, so it is replaced as a whole.
    out = std::move(merged);
}

void DataChecker::CheckCharacters(const CharacterTable& characters, const TextTable& items,
                                  std::vector<CheckFinding>& out)
{
    Findings findings(out, CheckSource::Characters);
    std::unordered_map<std::int32_t, int> itemWithNo;
    for (int r = 0; r < items.RowCount(); ++r) {
        const std::u16string no = items.Cell(r, int(ItemColumn::No), kNumberCellMax);
        // Items without a No stay out, so that no slot can match one by the number a blank
        // converts to. Of items sharing a number the first is kept, the row CheckItems names as
        // well.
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
            // The range check stands on its own: a number too large is reported here, and its
            // saturated value is still looked up below.
            findings.IntField(characters, r, column, name);
            const std::u16string text = characters.Cell(r, column, kNumberCellMax);
            const std::int32_t no = TextToInt(text);
            const auto item = itemWithNo.find(no);
            if (item == itemWithNo.end()) {
                // Many games write 0 for a slot with nothing in it; the list has no such rule.
                if (no == 0)
                    findings.Add(CheckSeverity::Warning, CheckKind::SlotNamesNoItem, r, column,
                                 Ui(u"%1 is 0 and no item has No 0 (an empty slot?)").Arg(name),
                                 text);
                else
                    findings.Error(
                        CheckKind::SlotNamesNoItem, r, column,
                        Ui(u"%1 names no item: no item has No %2").Arg(name).Arg(Number(no)), text);
                // item is the end iterator here, so the Part check below must not be reached.
                continue;
            }
            const std::u16string part = items.Cell(item->second, int(ItemColumn::Part));
            const ItemCategory category = CategoryForPart(part);
            // The No exists, but the item may belong to another slot. Head is slot 1 and so
            // expects category 2; an item whose Part gives any other category is an error there.
            if (category != SlotCategory(slot))
                findings.Error(CheckKind::SlotNamesOtherCategory, r, column,
                               Ui(u"%1 names item %2 (row %3), whose Part %4 makes it %5, not %6")
                                   .Arg(name)
                                   .Arg(Number(no))
                                   .Arg(SheetRowOf(item->second))
                                   .Arg(Quoted(part))
                                   .Arg(CategoryCaption(category))
                                   .Arg(CategoryCaption(SlotCategory(slot))),
                               text);
        }
    }
}

// Size and state of an image file, null when the path is no regular file. The result points into
// images_, where it is kept for the next check, and CheckImages is done with it before it inspects
// another file.
const DataChecker::ImageFileInfo* DataChecker::Inspect(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return nullptr;
    const auto time = std::filesystem::last_write_time(file, ec);
    const auto size = std::filesystem::file_size(file, ec);
    auto known = images_.find(file);
    // Time and size must both match, or the file is read and decoded anew. Many rows can name one
    // file, which then is decoded once.
    if (known != images_.end() && known->second.time == time && known->second.size == size)
        return &known->second;
    ImageFileInfo info;
    info.time = time;
    info.size = size;
    // A file that cannot be read leaves its reason in info.error. The entry is stored all the
    // same, so a failure is remembered too until the file changes.
    if (const auto bytes = ReadWholeFile(file, kMaxImageFileBytes, &info.error)) {
        info.decoded = readImageSize_(*bytes, info.width, info.height, info.error);
    }
    // Assigning through the key replaces an outdated entry, and the address is that of the stored
    // element, not of the local info.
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
        // A warning only: the preview and ImgIdx go by position, so a wrong Index misleads the
        // reader of the sheet but not the lookup.
        if (TextToInt(index) != r)
            findings.Add(CheckSeverity::Warning, CheckKind::ImageIndexNotPosition, r, kImageIndex,
                         Ui(u"Index is not the row's position %1; the preview finds an image by "
                            u"its position")
                             .Arg(r),
                         index);

        const std::u16string frameText = images.Cell(r, kImageFrameNums, kNumberCellMax);
        const std::u16string widthText = images.Cell(r, kImageWidth, kNumberCellMax);
        const std::int32_t frames = TextToInt(frameText);
        const std::int32_t width = TextToInt(widthText);
        const std::int32_t height = TextToInt(images.Cell(r, kImageHeight, kNumberCellMax));
        // This test must come first, as the remainder below would divide by zero. Width 100 with 3
        // frames leaves a remainder of 1, and the message gives 100 / 3 * 3 = 99 pixels as the
        // width used.
        if (frames < 1)
            findings.Error(CheckKind::NoFrames, r, kImageFrameNums,
                           Ui(u"FrameNums is below 1; a strip has at least one frame"), frameText);
        else if (width % frames != 0)
            findings.Error(CheckKind::FramesNotWhole, r, kImageWidth,
                           Ui(u"Width %1 is no whole number of %2 frames; the strip is cut to %3 "
                              u"pixels")
                               .Arg(width)
                               .Arg(frames)
                               .Arg(width / frames * frames),
                           widthText);

        // The preview reads the name as the export cuts it into its field.
        const std::u16string name =
            CutText(images.Cell(r, kImageFileName, kNumberCellMax), kTextFieldUnits);
        const auto path = ResolveImagePath(workDir, ToUtf8(name));
        // Null both when the name resolves to no path and when there is no regular file at the
        // path; either counts as missing.
        const ImageFileInfo* info = path ? Inspect(*path) : nullptr;
        if (!info) {
            // An empty name gets its own message, since EquipmentPath would give the bare folder
            // for it.
            findings.Error(CheckKind::ImageFileMissing, r, kImageFileName,
                           name.empty() ? Ui(u"FileName is empty; the row names no image file")
                                        : Ui(u"%1 is missing").Arg(EquipmentPath(name)),
                           name);
        } else if (!info->decoded) {
            // Missing, not decoded and of another size exclude each other, so a row gets at most
            // one finding about its file. The sizes are compared only once decoding has succeeded.
            findings.Error(
                CheckKind::ImageNotDecoded, r, kImageFileName,
                info->error.empty()
                    ? Ui(u"%1 cannot be decoded").Arg(EquipmentPath(name))
                    : Ui(u"%1 cannot be decoded: %2").Arg(EquipmentPath(name)).Arg(info->error),
                name);
        } else if (info->width != width || info->height != height) {
            findings.Add(CheckSeverity::Warning, CheckKind::ImageSizeDiffers, r, kImageWidth,
                         Ui(u"%1 is %2 x %3, the row says %4 x %5; the preview scales it")
                             .Arg(EquipmentPath(name))
                             .Arg(info->width)
                             .Arg(info->height)
                             .Arg(width)
                             .Arg(height),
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
    // A manager of its own, so the check reads the list afresh and leaves alone whatever the
    // preview has loaded. quiet is declared before it and so is destroyed after it.
    CSpriteMgr list(quiet);
    if (!list.LoadTextureList(workDir)) {
        findings.Error(CheckKind::TextureListMissing, -1, -1,
                       Ui(u"%1 cannot be read").Arg(kTextureListPath), {});
        // Without the list there are no entries to look at, and the one error stands for them.
        return;
    }
    // repeatsId tells which half of the entry was there before. That half leads the message and
    // becomes the finding's value; the other half shows which entry was left out.
    for (const SkippedTexture& skipped : list.Skipped())
        findings.Error(CheckKind::TextureDuplicate, -1, -1,
                       skipped.repeatsId ? Ui(u"id %1 stands twice; the entry with %2 is skipped")
                                               .Arg(skipped.id)
                                               .Arg(skipped.fileName)
                                         : Ui(u"file %1 stands twice; the entry %2 is skipped")
                                               .Arg(skipped.fileName)
                                               .Arg(skipped.id),
                       FromUtf8(skipped.repeatsId ? skipped.id : skipped.fileName));
    // These are the entries the loader kept. Their files are only looked for, not decoded as those
    // of the image table are.
    for (const ImageEntry& entry : list.Entries()) {
        const auto path = ResolveImagePath(workDir, entry.fileName);
        std::error_code ec;
        if (!path || !std::filesystem::is_regular_file(*path, ec))
            findings.Error(CheckKind::TextureFileMissing, -1, -1,
                           Ui(u"entry %1: %2 is missing")
                               .Arg(entry.id)
                               .Arg(std::string(kEquipmentImageFolder) + entry.fileName),
                           FromUtf8(entry.fileName));
    }
}

bool HasErrors(const std::vector<CheckFinding>& findings)
{
    // Warnings alone, or no findings, give false.
    for (const auto& finding : findings)
        if (finding.severity == CheckSeverity::Error)
            return true;
    return false;
}

MessageText FindingPlaceText(const CheckFinding& finding, std::u16string_view itemSheet,
                             std::u16string_view imageSheet)
{
    switch (finding.source) {
    case CheckSource::Items:
    case CheckSource::Images: {
        const bool items = finding.source == CheckSource::Items;
        // The name goes in as an argument and not as the pattern, so that a percent sign in a
        // sheet name stays plain text.
        const std::u16string_view name = items ? itemSheet : imageSheet;
        // A workbook without that sheet still names where the check looked.
        MessageText place = name.empty() ? (items ? Ui(u"item worksheet") : Ui(u"worksheet 2"))
                                         : MessageText(u"%1").Arg(name);
        // A finding on the whole sheet; a column would be ignored here.
        if (finding.row < 0)
            return place;
        // ColumnLetters counts from 1 and SheetRowOf adds 2: row 0, column 3 of a sheet named
        // Items gives "Items!D2". Without a column the letters are left out, "Items!2".
        return MessageText(u"%1!%2%3")
            .Arg(std::move(place))
            .Arg(finding.column >= 0 ? cells::ColumnLetters(std::uint32_t(finding.column) + 1)
                                     : std::string())
            .Arg(SheetRowOf(finding.row));
    }
    case CheckSource::Characters: {
        // The range is tested before the column is used as an index into the captions; a column
        // outside it is left out of the place.
        const bool column = finding.column >= 0 && finding.column < kCharacterColumnCount;
        const std::u16string_view caption =
            column ? CharacterColumnHeaders()[std::size_t(finding.column)].caption : u"";
        if (finding.row < 0)
            return column ? MessageText(u"CharList.vkls, %1").Arg(caption)
                          : MessageText(u"CharList.vkls");
        // The list file has no header row, so one is added here and not two as for a worksheet:
        // row 0 is row 1.
        return column ? Ui(u"CharList.vkls row %1, %2").Arg(finding.row + 1).Arg(caption)
                      : Ui(u"CharList.vkls row %1").Arg(finding.row + 1);
    }
    case CheckSource::TextureList:
        return MessageText(u"%1").Arg(kTextureListPath);
    }
    // Each source returns above; this is for a value that is none of them.
    return {};
}

std::string FindingPlace(const CheckFinding& finding, std::u16string_view itemSheet,
                         std::u16string_view imageSheet)
{
    return ToUtf8(FindingPlaceText(finding, itemSheet, imageSheet).Text());
}

std::string FindingLine(const CheckFinding& finding, std::u16string_view itemSheet,
                        std::u16string_view imageSheet)
{
    // Four fields: severity, place, message, value. The value is text from the data and may hold
    // tabs or line breaks, which would upset the fields, hence EscapeForTsv. The first piece is
    // made a std::string so that + joins texts and does not add to a pointer.
    return std::string(finding.severity == CheckSeverity::Error ? "error" : "warning") + "\t" +
           FindingPlace(finding, itemSheet, imageSheet) + "\t" + finding.what + "\t" +
           EscapeForTsv(finding.value);
}

} // namespace velmora
