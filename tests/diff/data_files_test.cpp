/*
 * Builds record bytes for a base, an ours and a theirs side, merges them as files on disk and
 * compares the ours file byte for byte. The Merge fixture writes the three files into its
 * temporary folder, fills a request and calls diff::MergeFiles; the test then checks the outcome's
 * status and reads ours back, since the result lands there. Comparing bytes instead of decoded
 * records also catches a record that was encoded again without need. When a merge ends in
 * conflicts or fails, ours must still hold the bytes it had before.
 */
#include "characters/character_list_file.h"
#include "common/fields.h"
#include "common/messages.h"
#include "diff/merge.h"
#include "diff/table_diff.h"
#include "items/item_list_file.h"
#include "preview/animation_list_file.h"
#include "support/test_support.h"
#include "tables.h"
#include "workbook/workbook_link.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Status = diff::MergeOutcome::Status;
using test::Row;

// Seven of the eight slots are fixed, so two characters with the same idx and names differ in slot
// 0 alone, and a test that changes it expects exactly one changed field.
CharacterRecord Character(std::int32_t idx, std::u16string nameK, std::u16string nameE,
                          std::int32_t weapon)
{
    CharacterRecord r;
    r.idx = idx;
    r.nameK = std::move(nameK);
    r.nameE = std::move(nameE);
    r.slots = {weapon, 2001, 3001, 4001, 5001, 6001, 7001, 8001};
    return r;
}

// Joins the encoded records with nothing before or between them, so record n starts at n *
// kCharacterRecordBytes. The tests rely on this when they cut and splice the bytes of single
// records.
std::string Characters(const std::vector<CharacterRecord>& records)
{
    std::string bytes;
    for (const auto& r : records)
        AppendCharacterRecord(bytes, r);
    return bytes;
}

// The three sides written into a folder, merged into OURS.
struct Merge
{
    test::TempDir dir;
    RecordingMessageSink messages;
    // Writes all three sides anew, so a second call on the same object would overwrite an earlier
    // result; the tests use a new Merge for each independent case. The columns default must be
    // overridden for item lists whose records have fewer fields.
    diff::MergeOutcome Run(const std::string& extension, const std::string& base,
                           const std::string& ours, const std::string& theirs,
                           diff::Settle settle = diff::Settle::None, int columns = 20)
    {
        test::WriteFile(dir / ("base" + extension), base);
        test::WriteFile(dir / ("ours" + extension), ours);
        test::WriteFile(dir / ("theirs" + extension), theirs);
        diff::MergeRequest request;
        request.base = dir / ("base" + extension);
        request.ours = dir / ("ours" + extension);
        request.theirs = dir / ("theirs" + extension);
        // The kind follows from the extension of ours, which is the same for all three files here.
        request.dataKind = diff::DataFileKindOf(request.ours);
        request.settle = settle;
        request.columns = columns;
        return diff::MergeFiles(WorkbookLink::Instance(), messages, request);
    }
    std::string Ours(const std::string& extension) { return test::ReadFile(dir / ("ours" + extension)); }
};

TEST(DataFileMerge, CharactersOfBothSidesMergeAndUntouchedRecordsKeepTheirBytes)
{
    const auto warrior = Character(0, u"전사", u"Warrior", 1001);
    const auto archer = Character(1, u"궁수", u"Archer", 1005);
    std::string base = Characters({warrior, archer});
    // Bytes after a name's NUL, which a decode and encode would drop: kept all the same.
    base[kCharacterRecordBytes + 14] = 'x';
    // Taken after the stray byte is set, so ours carries it too and the archer is identical in
    // both files.
    std::string ours = base;
    auto oursWarrior = warrior;
    oursWarrior.slots[0] = 1002;
    // Replaces just the first record's bytes; encoding both records again would lose the archer's
    // stray byte and make ours differ there.
    ours.replace(0, kCharacterRecordBytes, Characters({oursWarrior}));
    auto theirsArcher = archer;
    theirsArcher.nameE = u"Ranger";
    const auto mage = Character(2, u"마법사", u"Mage", 1008);
    // The warrior keeps the base's bytes, the archer gets a new nameE and the mage is new, so each
    // side has changed a different record.
    const std::string theirs = base.substr(0, kCharacterRecordBytes) + Characters({theirsArcher, mage});

    Merge merge;
    const auto outcome = merge.Run(".vkls", base, ours, theirs);
    ASSERT_EQ(outcome.status, Status::Merged) << outcome.error;
    // The archer is expected as theirs encodes it, without the 'x': a record that really changed
    // need not keep the old bytes.
    EXPECT_EQ(merge.Ours(".vkls"), Characters({oursWarrior, theirsArcher, mage}));

    // The other side's slot change on the same character: both fields are kept.
    auto theirsWarrior = warrior;
    theirsWarrior.nameK = u"용사";
    Merge second;
    // Ours changed slot 0 to 1002 and theirs changed nameK of the same record. The archer's bytes
    // are equal on all three sides, so they must pass through untouched.
    ASSERT_EQ(second.Run(".vkls", base, ours, Characters({theirsWarrior}) + base.substr(kCharacterRecordBytes))
                  .status,
              Status::Merged);
    auto both = oursWarrior;
    both.nameK = u"용사";
    EXPECT_EQ(second.Ours(".vkls"), Characters({both}) + base.substr(kCharacterRecordBytes))
        << "the archer's record keeps its stray byte";
}

TEST(DataFileMerge, ASlotChangedOnBothSidesIsAConflictAndNothingIsWritten)
{
    const auto warrior = Character(0, u"전사", u"Warrior", 1001);
    auto mine = warrior, other = warrior;
    mine.slots[0] = 1002;
    other.slots[0] = 1003;
    Merge merge;
    const auto outcome = merge.Run(".vkls", Characters({warrior}), Characters({mine}), Characters({other}));
    ASSERT_EQ(outcome.status, Status::Conflicts);
    // A record file is merged as a single table, so one entry is expected, with the idx as the key
    // and nameK as the label.
    ASSERT_EQ(outcome.tables.size(), 1u);
    ASSERT_EQ(outcome.tables[0].plan.conflicts.size(), 1u);
    const auto& conflict = outcome.tables[0].plan.conflicts[0];
    EXPECT_EQ(conflict.key, u"0");
    EXPECT_EQ(conflict.label, u"전사");
    ASSERT_EQ(conflict.fields.size(), 1u);
    EXPECT_EQ(conflict.fields[0].ours, u"1002");
    EXPECT_EQ(conflict.fields[0].theirs, u"1003");
    // The conflict was left open, so ours must still be its own input, without a partial merge.
    EXPECT_EQ(merge.Ours(".vkls"), Characters({mine}));

    // The same three sides with Settle::Theirs: the slot takes 1003 and the status turns from
    // Conflicts to Merged.
    Merge settled;
    ASSERT_EQ(settled.Run(".vkls", Characters({warrior}), Characters({mine}), Characters({other}),
                          diff::Settle::Theirs)
                  .status,
              Status::Merged);
    EXPECT_EQ(settled.Ours(".vkls"), Characters({other}));
}

TEST(DataFileMerge, AnimationRecordsAndItemListsOfFewerFields)
{
    auto animations = [](std::initializer_list<AnimationRecord> records) {
        std::string bytes;
        for (const auto& r : records)
            AppendAnimationRecord(bytes, r);
        return bytes;
    };
    const AnimationRecord sword{0, u"sword.png", 4, 128, 40}, helm{1, u"helm.bmp", 2, 64, 40},
        ring{2, u"ring.png", 1, 32, 32};
    Merge merge;
    // Ours changes helm (2 to 3 and 64 to 96), while theirs changes the last value of sword (40 to
    // 48) and adds ring. No record is touched twice, so all three results stand together.
    ASSERT_EQ(merge.Run(".vkal", animations({sword, helm}),
                        animations({sword, {1, u"helm.bmp", 3, 96, 40}}),
                        animations({{0, u"sword.png", 4, 128, 48}, helm, ring}))
                  .status,
              Status::Merged);
    EXPECT_EQ(merge.Ours(".vkal"), animations({{0, u"sword.png", 4, 128, 48},
                                               {1, u"helm.bmp", 3, 96, 40}, ring}));

    // Records of five fields (No .. Type).
    auto items = [](std::initializer_list<Row> rows) {
        // Only five columns are inserted, and they must exist before the cells are set. The file
        // is written from this table, so its records are narrower than the default of 20 that Run
        // assumes.
        ItemTable table;
        for (int c = 0; c < 5; ++c)
            table.InsertColumn(c, std::u16string(ItemColumnName(c)));
        for (const auto& row : rows) {
            const int r = table.InsertRow(table.RowCount());
            for (int c = 0; c < 5; ++c)
                table.SetCell(r, c, FromUtf8(row[std::size_t(c)]));
        }
        std::string bytes;
        WriteItemListFile(table, bytes);
        return bytes;
    };
    Merge list;
    // Settle::None is spelled out only to reach the last argument, the 5 columns. Theirs renames
    // item 1001 and ours changes its Type, so the merged record takes one field from each side.
    ASSERT_EQ(list.Run(".vkit", items({{"1001", "검", "Sword", "WEAPON", "SWORD"}}),
                       items({{"1001", "검", "Sword", "WEAPON", "BLADE"}}),
                       items({{"1001", "장검", "Sword", "WEAPON", "SWORD"}, {"2001", "투구", "Helm", "HEAD", "CAP"}}),
                       diff::Settle::None, 5)
                  .status,
              Status::Merged);
    EXPECT_EQ(list.Ours(".vkit"), items({{"1001", "장검", "Sword", "WEAPON", "BLADE"},
                                          {"2001", "투구", "Helm", "HEAD", "CAP"}}));
}

TEST(DataFileMerge, APartialRecordOrAMissingFileIsRefusedAndNothingIsWritten)
{
    const std::string whole = Characters({Character(0, u"전사", u"Warrior", 1001)});
    Merge merge;
    // The three extra bytes are too few for another record. The merge must fail and report the
    // count instead of dropping them.
    auto outcome = merge.Run(".vkls", whole, whole, whole + "abc");
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_NE(outcome.error.find("3 bytes after the last whole record"), std::string::npos)
        << outcome.error;
    EXPECT_EQ(merge.Ours(".vkls"), whole);
    std::filesystem::remove(merge.dir / "theirs.vkls");
    // The request is filled by hand because Run would write the theirs file again, and its absence
    // is what is tested here.
    diff::MergeRequest request;
    request.base = merge.dir / "base.vkls";
    request.ours = merge.dir / "ours.vkls";
    request.theirs = merge.dir / "theirs.vkls";
    request.dataKind = diff::DataFileKind::CharacterList;
    EXPECT_EQ(diff::MergeFiles(WorkbookLink::Instance(), merge.messages, request).status,
              Status::Failed);
    EXPECT_EQ(merge.Ours(".vkls"), whole);
}

} // namespace
} // namespace velmora
