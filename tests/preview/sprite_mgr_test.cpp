/*
 * Feeds texture lists to a CSpriteMgr and compares the entries it accepts, in order, and the
 * messages it sends for those it skips. An entry is the marker #Begin, an id, a file name and up
 * to two numbers; line breaks separate tokens just as spaces do, and #ParseEnd in a marker's place
 * ends the list. The fixture list and a missing list are tested first. The table of small lists
 * then gives each text its own folder and manager, so no id, file name or size carries over
 * between cases.
 */
#include "preview/sprite_mgr.h"

#include "preview_fixture.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::GameFolder;

// The parts of an entry that the list's text decides. The index is left out because AcceptedOf
// checks it while copying.
struct Accepted
{
    std::string id;
    std::string fileName;
    std::int32_t width;
    std::int32_t height;
    bool operator==(const Accepted&) const = default;
};

// Lets a failed comparison print an entry as text, such as A a.png 1x2, instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Accepted& a)
{
    return out << a.id << " " << a.fileName << " " << a.width << "x" << a.height;
}

std::vector<Accepted> AcceptedOf(const CSpriteMgr& mgr)
{
    std::vector<Accepted> result;
    for (std::size_t i = 0; i < mgr.Entries().size(); ++i) {
        const ImageEntry& e = mgr.Entries()[i];
        // A skipped entry must not use up a number: for a list of A, a second A and C, the index
        // of C is 1.
        EXPECT_EQ(e.index, static_cast<std::int32_t>(i)) << "numbers are gapless";
        result.push_back({e.id, e.fileName, e.width, e.height});
    }
    return result;
}

TEST(SpriteMgrTest, FixtureListSkipsRepeatsWithOneMessageEachAndStopsAtParseEnd)
{
    RecordingMessageSink messages;
    CSpriteMgr mgr(messages);
    ASSERT_TRUE(mgr.LoadTextureList(test::FixtureTool()));
    EXPECT_EQ(AcceptedOf(mgr), (std::vector<Accepted>{{"EQ_SWORD", "sword_4f.png", 128, 40},
                                                      {"EQ_HELM", "helm_2f.bmp", 64, 40},
                                                      {"EQ_ARMOR", "armor_3f.tga", 96, 40},
                                                      {"EQ_RING", "ring_1f.png", 32, 32},
                                                      {"EQ_BOOTS", "boots_4f.bmp", 128, 40},
                                                      {"EQ_STAFF", "staff_6f.tga", 192, 40},
                                                      {"EQ_SWORD_TGA", "sword_4f.tga", 128, 40}}));
    // Each says in which file, of which entry.
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{
                  {u"../Data/TextureList.txt",
                   u"ID값이 겹칩니다: EQ_SWORD (sword_4f.bmp). 이 항목은 읽지 않습니다."},
                  {u"../Data/TextureList.txt",
                   u"파일이 겹칩니다: helm_2f.bmp (ID EQ_HELM_OLD). 이 항목은 읽지 않습니다."}}));
    // The data check lists the same skips.
    ASSERT_EQ(mgr.Skipped().size(), 2u);
    EXPECT_EQ(mgr.Skipped()[0].id, "EQ_SWORD");
    EXPECT_EQ(mgr.Skipped()[0].fileName, "sword_4f.bmp");
    EXPECT_TRUE(mgr.Skipped()[0].repeatsId);
    EXPECT_EQ(mgr.Skipped()[1].id, "EQ_HELM_OLD");
    EXPECT_FALSE(mgr.Skipped()[1].repeatsId);
    EXPECT_EQ(mgr.FindById("EQ_UNUSED"), nullptr);
    ASSERT_NE(mgr.FindById("EQ_STAFF"), nullptr);
    // The sixth accepted entry, counted from 0 and without the skipped ones.
    EXPECT_EQ(mgr.FindById("EQ_STAFF")->index, 5);

    // Emptied so that the comparison below sees just what the two queries send.
    messages.messages.clear();
    // This query also reports: a taken name sends the same message as a repeat in the list, and
    // the id passed in serves as the one named there. The comparison is case-sensitive, so the
    // upper-case name below is free and sends nothing.
    EXPECT_TRUE(mgr.IsFileNameTaken("ring_1f.png", "EQ_OTHER"));
    EXPECT_FALSE(mgr.IsFileNameTaken("RING_1F.PNG", "EQ_OTHER"));
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{{u"../Data/TextureList.txt",
                                     u"파일이 겹칩니다: ring_1f.png (ID EQ_OTHER). 이 항목은 읽지 "
                                     u"않습니다."}}));

    mgr.ReleaseAll();
    EXPECT_TRUE(mgr.Entries().empty());
    EXPECT_EQ(mgr.FindById("EQ_SWORD"), nullptr);
}

TEST(SpriteMgrTest, MissingListIsReportedWithItsPath)
{
    GameFolder game;
    RecordingMessageSink messages;
    CSpriteMgr mgr(messages);
    EXPECT_FALSE(mgr.LoadTextureList(game.Tool()));
    EXPECT_TRUE(mgr.Entries().empty());
    const std::u16string path = (game.Tool() / "../Data/TextureList.txt").u16string();
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{{u"../Data/TextureList.txt", u"파일이 없다: " + path}}));

    // A folder in the list's place: the path now exists but cannot be read as a list, so loading
    // must still fail and add one more message to the first.
    std::filesystem::create_directories(game.Tool() / "../Data/TextureList.txt");
    EXPECT_FALSE(mgr.LoadTextureList(game.Tool()));
    EXPECT_EQ(messages.messages.size(), 2u);
}

// The messages are compared exactly, so an empty vector means that the load has to be silent.
struct ListCase
{
    const char* name;
    std::string text;
    std::vector<Accepted> accepted;
    std::vector<Message> messages;
};

// By name: the default printer shows the bytes, pointers included, in every ctest name.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextureListCases : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(TextureListCases, Load)
{
    const ListCase& c = GetParam();
    GameFolder game;
    game.WriteTextureList(c.text);
    RecordingMessageSink messages;
    CSpriteMgr mgr(messages);
    // True for every case, even the empty file: skipped or cut-off entries do not make the load
    // fail.
    EXPECT_TRUE(mgr.LoadTextureList(game.Tool()));
    EXPECT_EQ(AcceptedOf(mgr), c.accepted);
    EXPECT_EQ(messages.messages, c.messages);
}

// 200 bytes, well over the 63 that are kept of a token. The rest is dropped, so a #ParseEnd joined
// to its end goes with it and ends nothing.
const std::string kLongToken(200, 'x');

// Width and height keep the previous entry's values, or 0 at first, when no number follows. After
// B b.png comes #Begin, which leaves B at 7x8 and still opens C; C then reads 9 and keeps height
// 8. A failed width ends the numbers: after +x the 3 is not taken as a height. Numbers out of
// range stop at the 32-bit limits. The 62 letters k leave one byte of the 63, too little for a
// three-byte character, so that cut falls at 62.
INSTANTIATE_TEST_SUITE_P(
    SpriteMgrTest, TextureListCases,
    ::testing::Values(
        ListCase{"OnlyParseEnd", "#ParseEnd\n", {}, {}}, ListCase{"EmptyFile", "", {}, {}},
        ListCase{"RepeatedIdKeepsNumbersGapless",
                 "#Begin A a.png 1 2\n#Begin A b.png 3 4\n#Begin C c.png 5 6\n#ParseEnd",
                 {{"A", "a.png", 1, 2}, {"C", "c.png", 5, 6}},
                 {{u"../Data/TextureList.txt",
                   u"ID값이 겹칩니다: A (b.png). 이 항목은 읽지 않습니다."}}},
        ListCase{"RepeatedFileName",
                 "#Begin A a.png 1 2 #Begin B a.png 3 4 #ParseEnd",
                 {{"A", "a.png", 1, 2}},
                 {{u"../Data/TextureList.txt",
                   u"파일이 겹칩니다: a.png (ID B). 이 항목은 읽지 않습니다."}}},
        ListCase{"NonNumericKeepsThePreviousNumbersAndIsReadAsAToken",
                 "#Begin A a.png 7 8 #Begin B b.png #Begin C c.png 9 #ParseEnd "
                 "#Begin D d.png 1 1",
                 {{"A", "a.png", 7, 8}, {"B", "b.png", 7, 8}, {"C", "c.png", 9, 8}},
                 {}},
        ListCase{"FirstEntryWithoutNumbersTakesZero",
                 "#Begin A a.png width height #ParseEnd",
                 {{"A", "a.png", 0, 0}},
                 {}},
        ListCase{"SignsAndOverflow",
                 "#Begin A a.png -5 +6 #Begin B b.png 99999999999 -99999999999 "
                 "#Begin C c.png +x 3 #ParseEnd",
                 {{"A", "a.png", -5, 6},
                  {"B", "b.png", 2147483647, -2147483647 - 1},
                  {"C", "c.png", 2147483647, -2147483647 - 1}},
                 {}},
        ListCase{"TokensAfterParseEndAreNotRead",
                 "#Begin A a.png 1 2 #ParseEnd #Begin A a.png 3 4 #Begin B b.png 5 6",
                 {{"A", "a.png", 1, 2}},
                 {}},
        ListCase{"MarkersInOtherCaseAreOrdinaryTokens",
                 "#begin X x.png 1 1 #BEGIN Y y.png 2 2 #Begin A a.png 3 4 #parseend "
                 "#Begin B b.png 5 6",
                 {{"A", "a.png", 3, 4}, {"B", "b.png", 5, 6}},
                 {}},
        ListCase{"ParseEndAsIdOrFileNameDoesNotEndTheList",
                 "#Begin #ParseEnd a.png 1 2 #Begin B #ParseEnd 3 4 #ParseEnd",
                 {{"#ParseEnd", "a.png", 1, 2}, {"B", "#ParseEnd", 3, 4}},
                 {}},
        ListCase{"WithoutParseEndReadsToTheEnd",
                 "#Begin A a.png 1 2\r\n#Begin B b.png 3",
                 {{"A", "a.png", 1, 2}, {"B", "b.png", 3, 2}},
                 {}},
        ListCase{"EntryCutShortBeforeItsFileNameIsDropped",
                 "#Begin A a.png 1 2 #Begin B",
                 {{"A", "a.png", 1, 2}},
                 {}},
        ListCase{"LongTokensAreCutTo63Bytes",
                 "#Begin " + kLongToken + " a.png 1 2 #Begin B " + kLongToken +
                     "#ParseEnd 3 4 #ParseEnd",
                 {{std::string(63, 'x'), "a.png", 1, 2}, {"B", std::string(63, 'x'), 3, 4}},
                 {}},
        ListCase{"CutNeverSplitsACharacter",
                 "#Begin " + std::string(62, 'k') + "한국 a.png 1 2 #ParseEnd",
                 {{std::string(62, 'k'), "a.png", 1, 2}},
                 {}},
        ListCase{"KoreanNamesAreKeptByteForByte",
                 "#Begin 검 검.png 1 2 #Begin 방패 검.png 3 4 #ParseEnd",
                 {{"검", "검.png", 1, 2}},
                 {{u"../Data/TextureList.txt",
                   u"파일이 겹칩니다: 검.png (ID 방패). 이 항목은 읽지 않습니다."}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
