/*
 * Runs DataChecker over a real workbook and over small tables built by hand, and compares the
 * findings in order. The fixture tests import one sheet into an EditorSession, hand its tables to
 * the checker by pointer, and reduce the findings to severity, kind, place and value. The plain
 * tests fill a CheckInput themselves, to cover absent data, files that change between two checks,
 * and the wording of places. Import needs the hosts registered by the fixture's constructor, and
 * the shared WorkbookLink is ended after each fixture test.
 */
#include "check/data_check.h"
#include "preview/texture.h"

#include "common/text.h"
#include "session/editor_session.h"
#include "support/test_support.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/workbook_link.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {
namespace {

using K = CheckKind;
constexpr auto E = CheckSeverity::Error;
constexpr auto W = CheckSeverity::Warning;

// The part of a finding the tests pin down. The message wording is left out, so it can change
// without breaking the long list below.
struct Expected
{
    CheckSeverity severity;
    CheckKind kind;
    std::string place;
    std::u16string value;
    bool operator==(const Expected&) const = default;
};

// GoogleTest prints through this operator when a comparison fails; the kind appears as its enum
// number.
std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    return out << (e.severity == E ? "error " : "warning ") << int(e.kind) << " " << e.place << " ["
               << ToUtf8(e.value) << "]";
}

// The check game folder of tests/data/check: its workbook imported as the Excel open command
// does it, its character list loaded.
class DataCheckTest : public ::testing::Test
{
protected:
    DataCheckTest() { RegisterBuiltInHosts(); }
    ~DataCheckTest() override
    {
        // The link is a shared instance, so it is quit and then destroyed here; the next test's
        // Import gets a new one from Instance().
        WorkbookLink::Instance().Quit();
        WorkbookLink::DestroyInstance();
    }

    // Has to return void, because the ASSERT macros leave the function with a plain return.
    void Import(int sheetIndex)
    {
        session = std::make_unique<EditorSession>(WorkbookLink::Instance(), messages);
        const auto book = DataPath("check/Tool/Items.xlsx");
        ASSERT_TRUE(session->commands.ExcelOpen(FromUtf8(book.string()), sheetIndex));
        ASSERT_TRUE(session->LoadCharacters(DataPath("check/Tool")));
    }
    // The input borrows pointers into the session, so Import must have run first and the session
    // must outlive the check.
    CheckInput Input() const
    {
        CheckInput input;
        input.items = &session->items.All();
        input.images = &session->images.imageTable;
        input.characters = &session->characters.Characters();
        input.workDir = DataPath("check/Tool");
        return input;
    }
    static std::vector<Expected> Summary(const std::vector<CheckFinding>& findings)
    {
        std::vector<Expected> summary;
        for (const auto& f : findings)
            summary.push_back({f.severity, f.kind, FindingPlace(f, u"Items", u"Images"), f.value});
        return summary;
    }

    // Declared before the session, which is given this sink: members are destroyed in reverse
    // order, so the sink outlives it.
    RecordingMessageSink messages;
    std::unique_ptr<EditorSession> session;
};

// Each row of the fixture holds one fault; the rows between them, a file found only by the
// letter-case and folder rules, and a No written differently but read alike must be flagged
// exactly as listed, nothing more.
TEST_F(DataCheckTest, FindsEachKindOfFaultWhereItStands)
{
    Import(0);
    DataChecker checker(ReadImageSize);
    // The order counts too: items, then characters, images and the texture list. One row can give
    // two findings, as character row 1 does for Body and Pants.
    const std::vector<Expected> expected = {
        {E, K::DuplicateNo, "Items!A4", u"0101"},
        {E, K::EmptyField, "Items!A5", u""},
        {E, K::EmptyField, "Items!B6", u""},
        {E, K::ImgIdxOutside, "Items!F7", u"9"},
        {E, K::TextTooLong, "Items!C8", std::u16string(65, u'L')},
        {E, K::NumberTooLarge, "Items!G9", u"99999999999"},
        {W, K::SlotNamesNoItem, "CharList.vkls row 1, Body", u"0"},
        {E, K::SlotNamesNoItem, "CharList.vkls row 1, Pants", u"555"},
        {E, K::SlotNamesOtherCategory, "CharList.vkls row 1, Hand", u"201"},
        {E, K::ImageFileMissing, "Images!B4", u"missing.png"},
        {E, K::ImageNotDecoded, "Images!B5", u"broken.png"},
        {E, K::FramesNotWhole, "Images!D6", u"130"},
        {E, K::NoFrames, "Images!C8", u"0"},
        {W, K::ImageSizeDiffers, "Images!D9", u"big.png"},
        {W, K::ImageIndexNotPosition, "Images!A10", u"9"},
        {E, K::TextureDuplicate, "../Data/TextureList.txt", u"T_SWORD"},
        {E, K::TextureDuplicate, "../Data/TextureList.txt", u"sword.png"},
        {E, K::TextureFileMissing, "../Data/TextureList.txt", u"gone.tga"},
    };
    const auto findings = checker.Check(Input());
    EXPECT_EQ(Summary(findings), expected);
    EXPECT_TRUE(HasErrors(findings));
    // The panel selects the row a finding names: the All row, the image row, the character.
    EXPECT_EQ(findings[0].source, CheckSource::Items);
    // Table rows count from 0 below the caption row, so the duplicate at Items!A4 is row 4 - 2 =
    // 2.
    EXPECT_EQ(findings[0].row, 2);
    EXPECT_EQ(findings[0].column, int(ItemColumn::No));
    // Index 8 is the Hand entry of the expected list. Character rows are shown counting from 1, so
    // row 0 here reads "row 1" there.
    EXPECT_EQ(findings[8].source, CheckSource::Characters);
    EXPECT_EQ(findings[8].row, 0);
    EXPECT_EQ(findings[8].column, SlotColumn(EquipmentSlot::Hand));
    // The same data checked again gives the same findings, the image files read from memory.
    EXPECT_EQ(Summary(checker.Check(Input())), expected);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(DataCheckTest, AnItemSheetOfFewerThanTwentyColumnsIsAnError)
{
    Import(2);
    const auto findings = DataChecker(ReadImageSize).Check(Input());
    // Stops the test before findings[0] would read from an empty vector.
    ASSERT_FALSE(findings.empty());
    // Only the first finding is pinned; others may follow. Its place is the bare sheet name, since
    // no single cell is at fault.
    EXPECT_EQ(Summary({findings[0]}), (std::vector<Expected>{{E, K::TooFewColumns, "Items", u""}}));
}

TEST(DataCheck, SaysWhatItCouldNotCheck)
{
    TempDir dir;
    TextTable items;
    // Images and characters are not set, and each gap must be reported as a finding of its own
    // instead of being passed over.
    CheckInput input;
    input.items = &items;
    input.workDir = dir.path();
    std::vector<CheckKind> kinds;
    for (const auto& f : DataChecker(ReadImageSize).Check(input))
        kinds.push_back(f.kind);
    EXPECT_EQ(kinds, (std::vector<CheckKind>{K::TooFewColumns, K::NoCharacterList, K::NoImageSheet,
                                             K::TextureListMissing}));
}

// The window checks after every operation: a strip mended on disk must not stay reported.
TEST(DataCheck, SeesAnImageFileChangedSinceTheLastCheck)
{
    TempDir dir;
    // The work folder is Tool, and the texture list is looked up at ../Data from there, so the two
    // folders must be siblings.
    std::filesystem::create_directories(dir / "Tool");
    std::filesystem::create_directories(dir / "Data/Picture/Equipment");
    WriteFile(dir / "Data/TextureList.txt", "#ParseEnd\n");
    const auto strip = dir / "Data/Picture/Equipment/strip.png";
    // The file exists but holds no picture, which gives ImageNotDecoded, not ImageFileMissing.
    WriteFile(strip, "not an image");
    TextTable images;
    for (const char16_t* caption : {u"Index", u"FileName", u"FrameNums", u"Width", u"Height"})
        images.InsertColumn(images.ColumnCount(), caption);
    images.InsertRow(0, u"0");
    const char16_t* cells[] = {u"strip.png", u"1", u"32", u"32"};
    // Fills columns 1 to 4: c = 0 puts strip.png under FileName, c = 3 puts 32 under Height.
    for (int c = 0; c < 4; ++c)
        images.SetCell(0, c + 1, cells[c]);
    CharacterTable characters;
    TextTable items;
    CheckInput input{&items, &images, &characters, dir / "Tool"};
    // Keeps image findings only, because the empty items table brings findings of its own. The
    // checker comes in by reference so that what it remembers carries over between calls.
    auto imageKinds = [&](DataChecker& checker) {
        std::vector<CheckKind> kinds;
        for (const auto& f : checker.Check(input))
            if (f.source == CheckSource::Images)
                kinds.push_back(f.kind);
        return kinds;
    };
    // One checker serves all three checks; a new one for each would have nothing remembered and
    // prove nothing.
    DataChecker checker(ReadImageSize);
    EXPECT_EQ(imageKinds(checker), std::vector<CheckKind>{K::ImageNotDecoded});
    std::filesystem::copy_file(DataPath("check/Data/Picture/Equipment/ring.png"), strip,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(imageKinds(checker), std::vector<CheckKind>{});
    // A size read earlier must not hide that the file is now gone.
    std::filesystem::remove(strip);
    EXPECT_EQ(imageKinds(checker), std::vector<CheckKind>{K::ImageFileMissing});
}

TEST(DataCheck, PlacesNameTheWorksheetCellOrTheListRow)
{
    // Row 36 becomes 38 (caption row, counting from 1) and column 26 becomes AA, the one after Z.
    // Row and column -1 leave just the sheet or file name. The character list has no caption row
    // to skip, so its row 3 reads "row 4".
    const std::pair<CheckFinding, std::string> cases[] = {
        {{E, K::DuplicateNo, CheckSource::Items, 36, 0, "", u"", {}}, "Items!A38"},
        {{E, K::DuplicateNo, CheckSource::Items, 0, 26, "", u"", {}}, "Items!AA2"},
        {{E, K::DuplicateNo, CheckSource::Items, -1, -1, "", u"", {}}, "Items"},
        {{E, K::NoFrames, CheckSource::Images, 3, 2, "", u"", {}}, "Images!C5"},
        {{E, K::SlotNamesNoItem, CheckSource::Characters, 3, 10, "", u"", {}},
         "CharList.vkls row 4, Etc"},
        {{E, K::TextureDuplicate, CheckSource::TextureList, -1, -1, "", u"", {}},
         "../Data/TextureList.txt"},
    };
    for (const auto& [finding, place] : cases)
        EXPECT_EQ(FindingPlace(finding, u"Items", u"Images"), place);
    // Tabs separate the fields of a line, so a tab inside the value has to come out as a backslash
    // and a t, or it would split the field.
    const CheckFinding tab{W, K::TextTooLong, CheckSource::Items, 0, 1, "NameK is long", u"a\tb",
                           {}};
    EXPECT_EQ(FindingLine(tab, u"Items", u"Images"), "warning\tItems!B2\tNameK is long\ta\\tb");
}

} // namespace
} // namespace velmora::test
