/*
 * Loads AnimationList.vkal files of fixed-size records into an AnimationSet and checks the
 * entries, texture slots and messages that come out. In most tests a GameFolder supplies the tool
 * folder, Load reads the list there, and Entries, TextureSlotCount and FindEntry show the result.
 * The message sink is handed over at construction, so it is declared before the set that reports
 * into it. Load makes slots without textures, and a further Load replaces the former records.
 */
#include "preview/animation_set.h"

#include "common/text.h"
#include "preview_fixture.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmora {
namespace {

using test::GameFolder;

TEST(AnimationSetTest, FixtureListGivesOneEntryAndOneEmptySlotPerRecord)
{
    RecordingMessageSink messages;
    AnimationSet set(messages);
    ASSERT_TRUE(set.Load(test::FixtureTool()));
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(set.TextureSlotCount(), 6u);
    std::vector<std::string> names;
    for (const AnimationEntry& e : set.Entries()) {
        names.push_back(e.fileName);
        EXPECT_EQ(e.width, 32) << e.fileName;
        EXPECT_TRUE(e.id.empty());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"sword_4f.png", "helm_2f.bmp", "armor_3f.tga",
                                               "ring_1f.png", "boots_4f.bmp", "staff_6f.tga"}));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(set.TextureAt(i), nullptr);
    EXPECT_EQ(set.Entries()[5].frameCount, 6);
    EXPECT_EQ(set.Entries()[3].height, 32);

    set.ReleaseAll();
    EXPECT_EQ(set.TextureSlotCount(), 0u);
    EXPECT_TRUE(set.Entries().empty());
}

TEST(AnimationSetTest, MissingListIsReportedAndLeavesTheSetEmpty)
{
    GameFolder game;
    RecordingMessageSink messages;
    AnimationSet set(messages);
    EXPECT_FALSE(set.Load(game.Tool()));
    EXPECT_EQ(set.TextureSlotCount(), 0u);
    // The message names the file it looked for.
    EXPECT_EQ(
        messages.messages,
        (std::vector<Message>{
            {u"파일 없음", u"파일이 없다: " + (game.Tool() / "AnimationList.vkal").u16string()}}));
}

TEST(AnimationSetTest, PartialLastRecordIsIgnored)
{
    GameFolder game;
    std::string bytes;
    for (int i = 0; i < 3; ++i)
        AppendAnimationRecord(bytes, {i, u"a.png", 1, 10, 10});
    // The second pass appends 100 bytes, less than a record; a count of 4 would mean that they had
    // been read as one.
    for (std::size_t extra : {std::size_t(0), std::size_t(100)}) {
        test::WriteFile(game.Tool() / "AnimationList.vkal", bytes + std::string(extra, '\x7f'));
        RecordingMessageSink messages;
        AnimationSet set(messages);
        EXPECT_TRUE(set.Load(game.Tool()));
        EXPECT_EQ(set.TextureSlotCount(), 3u) << extra;
        EXPECT_TRUE(messages.messages.empty());
    }
    // 143 bytes are too few for one record. Load still returns true: a list without records is
    // empty, not missing.
    test::WriteFile(game.Tool() / "AnimationList.vkal", std::string(143, '\0'));
    RecordingMessageSink messages;
    AnimationSet set(messages);
    EXPECT_TRUE(set.Load(game.Tool()));
    EXPECT_EQ(set.TextureSlotCount(), 0u);
}

struct RecordCase
{
    const char* name;
    // As written into the list: the frame count and the size of the whole image.
    std::int32_t frameNums, width, height;
    // Expected after Load: the width of one frame, and below it the count as the entry keeps it in
    // 16 bits.
    std::int32_t frameWidth;
    std::uint16_t frameCount;
};

// By name: the default printer shows the bytes, pointers included, in every ctest name.
void PrintTo(const RecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class AnimationRecordCases : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(AnimationRecordCases, StartingState)
{
    const RecordCase& c = GetParam();
    GameFolder game;
    game.WriteList({{0, u"a.png", c.frameNums, c.width, c.height}});
    RecordingMessageSink messages;
    AnimationSet set(messages);
    ASSERT_TRUE(set.Load(game.Tool()));
    ASSERT_EQ(set.Entries().size(), 1u);
    const AnimationEntry& e = set.Entries()[0];
    EXPECT_EQ(e.width, c.frameWidth);
    EXPECT_EQ(e.height, c.height);
    EXPECT_EQ(e.frameCount, c.frameCount);
    EXPECT_EQ(e.frame, 0);
    EXPECT_EQ(e.tick, 0u);
    EXPECT_EQ(e.ticksPerFrame, 10);
    // The source rectangle starts on the first frame: from 0 to one frame's width, over the full
    // height.
    EXPECT_EQ(e.srcLeft, 0.0f);
    EXPECT_EQ(e.srcRight, static_cast<float>(c.frameWidth));
    EXPECT_EQ(e.srcBottom, static_cast<float>(c.height));
}

// Frame width is width / frames in integers: 130 / 4 = 32 with the remainder dropped, and -130 / 4
// = -32. The division uses the full count, 655370 / 65537 = 10, while the stored count is cut to
// 1. A count of 0 or below is taken as one frame, which avoids a division by 0 and the overflow of
// INT_MIN / -1.
INSTANTIATE_TEST_SUITE_P(
    AnimationSetTest, AnimationRecordCases,
    ::testing::Values(RecordCase{"FourFramesOf130", 4, 130, 40, 32, 4},
                      RecordCase{"NegativeWidthTruncatesTowardZero", 4, -130, 40, -32, 4},
                      RecordCase{"FrameCountKeepsTheLow16Bits", 65537, 655370, 10, 10, 1},
                      RecordCase{"ZeroFramesIsOneWholeFrame", 0, 50, 5, 50, 1},
                      RecordCase{"NegativeFramesIsOneWholeFrame", -1, INT_MIN, 5, INT_MIN, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnimationSetTest, NamesKeepAllTheirCharacters)
{
    const std::u16string latin(64, u'n');
    const std::u16string korean(64, u'검'); // 192 bytes in UTF-8
    GameFolder game;
    game.WriteList({{0, latin, 1, 1, 1}, {1, korean, 1, 1, 1}});
    RecordingMessageSink messages;
    AnimationSet set(messages);
    ASSERT_TRUE(set.Load(game.Tool()));
    EXPECT_EQ(set.Entries()[0].fileName, std::string(64, 'n'));
    // Compared as UTF-16 again. A limit of 64 bytes instead of 64 characters would cut this name
    // after 21 of them, at three bytes each.
    EXPECT_EQ(FromUtf8(set.Entries()[1].fileName), korean);
}

TEST(AnimationSetTest, FindEntryMatchesIndexValuesAndSearchesOnlyUpToTheCount)
{
    GameFolder game;
    game.WriteList({{0, u"a.png", 1, 1, 1}, {1, u"b.png", 1, 1, 1}});
    RecordingMessageSink messages;
    AnimationSet set(messages);
    ASSERT_TRUE(set.Load(game.Tool()));
    ASSERT_NE(set.FindEntry(1), nullptr);
    EXPECT_EQ(set.FindEntry(1)->fileName, "b.png");
    EXPECT_EQ(set.FindEntry(2), nullptr);
    EXPECT_EQ(set.FindEntry(0xFFFFFFFFu), nullptr);

    // Index values that do not follow the positions: 2 is searched, 3 is beyond the count.
    game.WriteList({{2, u"a.png", 1, 1, 1}, {3, u"b.png", 1, 1, 1}});
    // The bound is the record count itself, 2: index 2 is searched and found in the first record,
    // while 3 is turned away although the second record has it. 0 is within the bound but matches
    // no record now, which also shows that the earlier list is gone.
    ASSERT_TRUE(set.Load(game.Tool()));
    ASSERT_NE(set.FindEntry(2), nullptr);
    EXPECT_EQ(set.FindEntry(2)->fileName, "a.png");
    EXPECT_EQ(set.FindEntry(3), nullptr);
    EXPECT_EQ(set.FindEntry(0), nullptr);
}

} // namespace
} // namespace velmora
