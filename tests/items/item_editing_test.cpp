/*
 * Drives the item editing operations of the core against real workbook copies and checks that the
 * field texts, the category tables, the All table, the worksheet and the undo records still agree
 * afterwards. A test picks a row, which fills the fields, changes some of them, runs Apply, Add,
 * Delete, Undo or Redo, and compares the results with the rows as imported. Three row counts are
 * in use: a row of the shown category table, a row of All, and a worksheet row, which starts at 1
 * with the captions, so All row 25 is worksheet row 27. The last tests put cells past the import's
 * limits and expect refusals.
 */
#include "item_workbook.h"

#include "common/text.h"
#include "workbook/workbook_link.h"

#include <functional>

namespace velmora::test {
namespace {

using C = ItemCategory;
using Nos_ = std::vector<std::u16string>;

// Columns count from 0 in the tables and fields but from 1 in SheetCell and WriteCell, which take
// the column before the row: Atk is 6 here and 7 there.
constexpr int kNo = int(ItemColumn::No);
constexpr int kPart = int(ItemColumn::Part);

// Paired by index with kComboColumns below, so the two arrays must keep the same order.
const std::array<std::u16string, 5> kLastComboItems = {u"ETC", u"기타", u"기타", u"LAND", u"WIND"};
constexpr std::array<int, 5> kComboColumns = {int(ItemColumn::Part), int(ItemColumn::Type),
                                              int(ItemColumn::AtkType), int(ItemColumn::MoveType),
                                              int(ItemColumn::Magic)};

// Starts a test on a fresh import and keeps the expected rows apart from the program's own
// reading, in a TSV file. The aliases further down reuse this class so that the tests are reported
// under a suite name for each operation.
class EditTest : public ItemWorkbookTest
{
protected:
    // Some tests call this again inside a loop to start a case from the imported rows, so it must
    // set up everything a case can change.
    void SetUp() override
    {
        OpenCopy("items-openpyxl.xlsx");
        imported = ReadTsv(DataPath("items/items-openpyxl.tsv"));
    }
    // The imported rows with worksheet row `sheetRow` left out.
    Rows ImportedWithout(std::size_t sheetRow) const
    {
        // Works on a copy, so `imported` stays whole for later comparisons. Captions are index 0
        // and worksheet row 1, hence the minus one: sheetRow 27 erases index 26. A sheetRow of 0
        // would point before the first row.
        Rows rows = imported;
        rows.erase(rows.begin() + std::ptrdiff_t(sheetRow - 1));
        return rows;
    }
    std::u16string Field(ItemColumn column) { return items().FieldText(int(column)); }
    void Set(ItemColumn column, std::u16string_view text)
    {
        // A failed ASSERT leaves this helper alone and not the test that called it; the failure is
        // still recorded, but the calling test runs on.
        ASSERT_TRUE(items().SetFieldText(int(column), text));
    }

    Rows imported; // captions and the 40 rows, as the worksheet holds them
};

using ShowTest = EditTest;

TEST_F(ShowTest, PickingARowFillsTheFieldsSelectsItAndShowsItsImage)
{
    // Weapon row 7 is 1008. It stands at index 30 of `imported`, captions counted, so the tab's
    // row number must not be taken for a row of All.
    Pick(C::Weapon, 7);
    EXPECT_EQ(items().selectedItemRow, 7);
    EXPECT_EQ(items().tables[int(C::Weapon)].FirstSelectedRow(), 7);
    for (int c = 0; c < kItemColumnCount; ++c)
        EXPECT_EQ(items().FieldText(c), imported[30][std::size_t(c)]) << "column " << c;
    EXPECT_EQ(form->preview.images.back(), 5u);
}

TEST_F(ShowTest, AComboCellThatIsNoItemIsKeptWithNoItemChosen)
{
    // The match is by exact text: "fire" is not "FIRE", and "3" is not taken as the position of
    // "NONE", although that item is number 3. An empty cell chooses nothing either.
    const struct
    {
        std::u16string cell;
        int chosen;
    } cases[] = {{u"FIRE", 1}, {u"fire", -1}, {u"3", -1}, {u"", -1}, {u"NONE", 3}};
    for (const auto& [cell, chosen] : cases) {
        items().tables[0].SetCell(0, int(ItemColumn::Magic), cell);
        items().ShowItem(0);
        EXPECT_EQ(Field(ItemColumn::Magic), cell) << ToUtf8(cell);
        EXPECT_EQ(items().fields[int(ItemColumn::Magic)].chosen, chosen) << ToUtf8(cell);
    }
}

TEST_F(ShowTest, ADoubleClickBesideTheRowsEmptiesTheFields)
{
    // With 40 rows the valid ones are 0 to 39, so -1 and 40 are the nearest misses on both sides.
    // A valid pick comes first in each round so that there is something to empty.
    for (int row : {-1, 40}) {
        Pick(C::Weapon, 1);
        Pick(C::All, row);
        EXPECT_EQ(items().selectedItemRow, -1);
        EXPECT_EQ(items().All().FirstSelectedRow(), -1);
        for (int c = 0; c < kItemColumnCount; ++c) {
            if (!IsComboColumn(c)) {
                EXPECT_EQ(items().FieldText(c), u"") << c;
            }
        }
        // Unlike the edits, the combo fields do not become empty: with no row picked they take the
        // last item of their box.
        for (std::size_t k = 0; k < kComboColumns.size(); ++k)
            EXPECT_EQ(items().FieldText(kComboColumns[k]), kLastComboItems[k]);
        EXPECT_EQ(form->preview.images.back(), 0u);
    }
}

// Picked is shown, also where its No stands twice.
TEST_F(ShowTest, TheSecondOfTwoRowsSharingANoShowsItself)
{
    Pick(C::Weapon, 8);
    EXPECT_EQ(Field(ItemColumn::NameK), u"녹슨 단검");
    Pick(C::All, 36);
    EXPECT_EQ(Field(ItemColumn::NameK), u"녹슨 단검");
    Pick(C::Weapon, 0);
    EXPECT_EQ(Field(ItemColumn::NameK), u"낡은 단검");
    // Enter acts on the first selected row.
    items().Shown().SelectOnly({5, 3});
    // The selection was given as 5 then 3, yet row 3 is shown: first means lowest in the table,
    // not first selected. The tab is still Weapon, where row 3 is 1004.
    items().OnItemEnter();
    EXPECT_EQ(items().selectedItemRow, 3);
    EXPECT_EQ(Field(ItemColumn::No), u"1004");
}

using ApplyTest = EditTest;

TEST_F(ApplyTest, WritesTheFieldsIntoTheRowAndShowsWhatTheWorksheetHolds)
{
    // The pick is a row of the Ring table, while the write and the record must use the row of All.
    // That is why the record holds 25 below and the pick stays 0.
    Pick(C::Ring, 0); // 7001, All row 25, worksheet row 27
    Set(ItemColumn::Atk, u"0099");
    Set(ItemColumn::NameE, std::u16string(300, u'x'));
    Set(ItemColumn::Type, u"");
    items().ApplyItem();
    EXPECT_TRUE(form->messages.messages.empty());
    // The worksheet turns "0099" into the number 99, and the tables must show that and not the
    // text typed. So an Apply has to read the row back after writing it.
    EXPECT_EQ(SheetCell(7, 27), u"99");
    EXPECT_EQ(SheetCell(3, 27), std::u16string(300, u'x')); // no 255-unit cut
    EXPECT_EQ(SheetCell(5, 27), u"");
    EXPECT_EQ(items().All().RowCells(25), SheetRows()[26]);
    ASSERT_EQ(items().itemUndoHistory.size(), 1u);
    const ItemUndoRecord& record = items().itemUndoHistory.back();
    EXPECT_EQ(record.kind, ItemUndoKind::Edit);
    EXPECT_EQ(record.row, 25);
    // The record holds the cells from before the write; 4 is the imported Atk. Taken after the
    // write, it would give Undo nothing to restore.
    EXPECT_EQ(record.cells[int(ItemColumn::Atk)], u"4");
    EXPECT_EQ(items().tables[int(C::Ring)].Cell(0, int(ItemColumn::Atk)), u"99");
    EXPECT_EQ(items().selectedItemRow, 0);
}

TEST_F(ApplyTest, TheNoOfAnotherRowIsRefusedAndChangesNothing)
{
    Pick(C::Ring, 0);
    Set(ItemColumn::No, u"1002");
    // A valid change beside the refused No shows that the check comes before any write: if cells
    // were written as they were checked, this Atk could reach the worksheet.
    Set(ItemColumn::Atk, u"1");
    items().ApplyItem();
    EXPECT_EQ(form->messages.messages,
              (std::vector<Message>{{u"No오류", u"같은 No가 있습니다.", MessageIcon::Warning}}));
    EXPECT_TRUE(SameRows(SheetRows(), imported));
    EXPECT_TRUE(items().itemUndoHistory.empty());
}

TEST_F(ApplyTest, ANewPartMovesTheRowToItsCategoryAtItsWorksheetPosition)
{
    Pick(C::Weapon, 1); // 1002
    Set(ItemColumn::Part, u"RING");
    items().ApplyItem();
    EXPECT_EQ(Nos(items().tables[int(C::Weapon)]),
              (Nos_{u"1001", u"1003", u"1004", u"1005", u"1006", u"1007", u"1008", u"1001"}));
    // 1002 is All row 1 and 7001 is All row 25, so the moved row goes to the front of Ring instead
    // of its end: a category keeps the order of All.
    EXPECT_EQ(Nos(items().tables[int(C::Ring)]),
              (Nos_{u"1002", u"7001", u"7002", u"7003", u"7004", u"7005"}));
    EXPECT_EQ(items().All().Cell(1, kPart), u"RING");
    // This combo offers the items of the Ring table by name, so its entries must be refilled
    // whenever an edit changes that table.
    EXPECT_EQ(form->characters.combos[6].entries[0], u"강철 장검");
}

TEST_F(ApplyTest, WithNothingPickedNothingIsWrittenOrRecorded)
{
    // Row -1 would address the header row.
    for (int c = 0; c < kItemColumnCount; ++c)
        items().SetFieldText(c, IsComboColumn(c) ? u"" : u"X");
    items().ApplyItem();
    Pick(C::Ring, 0);
    // The Delete clears the pick but this time after a real row had been picked, so the Apply that
    // follows must not fall back on the row number it had. The single record left is the Delete's.
    items().DeleteItem();
    items().ApplyItem();
    EXPECT_TRUE(SameRows(SheetRows(), ImportedWithout(27)));
    EXPECT_EQ(items().itemUndoHistory.size(), 1u);
    EXPECT_TRUE(form->messages.messages.empty());
}

// The row picked is the row written, also where its No stands twice: giving the second 1001
// a No of its own must not write over the first.
TEST_F(ApplyTest, TheSecondOfTwoRowsSharingANoAddressesItself)
{
    // Weapon row 8 is All row 36 and worksheet row 38, and shares No 1001 with All row 0. Looking
    // the row up by its No would find All row 0 and overwrite the wrong item.
    Pick(C::Weapon, 8);
    Set(ItemColumn::No, u"1009");
    items().ApplyItem();
    EXPECT_EQ(items().All().Cell(0, kNo), u"1001");
    EXPECT_EQ(items().All().Cell(0, 1), u"낡은 단검");
    EXPECT_EQ(items().All().Cell(36, kNo), u"1009");
    EXPECT_EQ(items().All().Cell(36, 1), u"녹슨 단검");
    EXPECT_EQ(SheetCell(1, 2), u"1001");
    EXPECT_EQ(SheetCell(1, 38), u"1009");
    // The pick stays on the row applied.
    EXPECT_EQ(items().selectedItemRow, 8);
}

// Cells that are no item of their combo box: 1002 (worksheet row 3) with an unknown Type and
// Magic and an empty AtkType; 9001, 9002 and 9003 (rows 35 to 37) hold the Parts "etc", ""
// and "SHIELD" already.
class UnlistedTest : public EditTest
{
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        WorkbookLink& link = WorkbookLink::Instance();
        ASSERT_TRUE(link.WriteCell(5, 3, u"SWORD"));
        ASSERT_TRUE(link.WriteCell(16, 3, u""));
        ASSERT_TRUE(link.WriteCell(20, 3, u"fire"));
        // The cells were written straight through the link, so the tables know nothing of them
        // until this second import. `before` is read last, as it has to include them.
        ASSERT_TRUE(form->core.ImportSheet(0));
        before = SheetRows();
    }
    Rows before;
};

TEST_F(UnlistedTest, AnApplyWritesThemBackAsTheyStand)
{
    const Rows weapons = TableRows(items().tables[int(C::Weapon)]);
    Rows expected = before;
    // Rows 33 to 35 of All are 9001 to 9003, worksheet rows 35 to 37. In `expected` the captions
    // take index 0, so All row 1 is index 2.
    for (const int allRow : {1, 33, 34, 35}) {
        Pick(C::All, allRow);
        Set(ItemColumn::Atk, u"77");
        items().ApplyItem();
        expected[std::size_t(allRow) + 1][int(ItemColumn::Atk)] = u"77";
    }
    EXPECT_TRUE(SameRows(SheetRows(), expected));
    EXPECT_TRUE(SameRows(TableRows(items().All()), expected));
    Rows weaponsNow = weapons;
    // 1002 is Weapon row 1, again one further down behind the captions. The unknown Type must not
    // move it out of its category, since its Part is still WEAPON.
    weaponsNow[2][int(ItemColumn::Atk)] = u"77";
    EXPECT_TRUE(SameRows(TableRows(items().tables[int(C::Weapon)]), weaponsNow));
    // No "ETC" was written for them: they leave Etc at its rebuild, as at a tab change.
    EXPECT_EQ(Nos(items().tables[int(C::Etc)]), (Nos_{u"8001", u"8002", u"8003"}));

    // The records hold the texts too.
    items().UndoItem();
    items().UndoItem();
    items().UndoItem();
    items().UndoItem();
    EXPECT_TRUE(SameRows(SheetRows(), before));
    for (int k = 0; k < 4; ++k)
        items().RedoItem();
    EXPECT_TRUE(SameRows(SheetRows(), expected));

    // An Add from the shown row keeps them as well.
    Pick(C::All, 1);
    // Without a new No the Add would be refused as a duplicate of 1002 and the checks below would
    // have no row to look at. The new row is worksheet row 42, index 41.
    Set(ItemColumn::No, u"1099");
    items().AddItem();
    EXPECT_EQ(SheetRows()[41][int(ItemColumn::Type)], u"SWORD");
    EXPECT_EQ(SheetRows()[41][int(ItemColumn::Magic)], u"fire");
}

TEST_F(UnlistedTest, AnItemChosenInTheBoxReplacesThem)
{
    Pick(C::Weapon, 1);
    // A text that is no item is refused and leaves the cell's text as it was.
    EXPECT_FALSE(items().SetFieldText(int(ItemColumn::Type), u"SWORD!"));
    EXPECT_EQ(Field(ItemColumn::Type), u"SWORD");
    Set(ItemColumn::Type, u"판금");
    // Choosing by position and setting by text are two ways to the same result: item 1 of Magic is
    // FIRE. AtkType is left alone and so must stay empty in the worksheet.
    items().ChooseComboItem(int(ItemColumn::Magic), 1);
    items().ApplyItem();
    EXPECT_EQ(SheetCell(5, 3), u"판금");
    EXPECT_EQ(SheetCell(20, 3), u"FIRE");
    EXPECT_EQ(SheetCell(16, 3), u"");

    Pick(C::All, 35); // 9003, "SHIELD"
    items().ChooseComboItem(kPart, 6);
    items().ApplyItem();
    EXPECT_EQ(SheetCell(4, 37), u"RING");
    // 9003 lands before 7005 because its worksheet row 37 lies above that item's row. The position
    // comes from the worksheet, not from the No.
    EXPECT_EQ(Nos(items().tables[int(C::Ring)]),
              (Nos_{u"7001", u"7002", u"7003", u"7004", u"9003", u"7005"}));
}

TEST_F(UnlistedTest, BesideTheRowsTheBoxesShowAndWriteTheirLastItems)
{
    Pick(C::All, 1);
    // The step from 1002 to no row matters: its kept texts "SWORD" and "fire" must give way to the
    // last items and not linger in the fields.
    Pick(C::All, -1);
    for (std::size_t k = 0; k < kComboColumns.size(); ++k)
        EXPECT_EQ(items().FieldText(kComboColumns[k]), kLastComboItems[k]);
    Set(ItemColumn::No, u"9100");
    items().AddItem();
    for (std::size_t k = 0; k < kComboColumns.size(); ++k)
        EXPECT_EQ(SheetCell(std::uint32_t(kComboColumns[k]) + 1, 42), kLastComboItems[k]);
    EXPECT_EQ(Nos(items().tables[int(C::Etc)]).back(), u"9100");
}

using AddTest = EditTest;

TEST_F(AddTest, ANewNoGoesBelowTheUsedRangeAndToTheEndOfItsTables)
{
    Pick(C::Ring, 1);
    Set(ItemColumn::No, u"7006");
    items().AddItem();
    // The pair is last column, then last row. Captions and 40 items fill rows 1 to 41, so the new
    // item goes to row 42 and is All row 40.
    EXPECT_EQ(UsedEnd(), (std::pair<std::uint32_t, std::uint32_t>{20, 42}));
    EXPECT_EQ(SheetCell(1, 42), u"7006");
    EXPECT_EQ(items().All().RowCount(), 41);
    EXPECT_EQ(items().All().RowCells(40), SheetRows()[41]);
    EXPECT_EQ(Nos(items().tables[int(C::Ring)]).back(), u"7006");
    EXPECT_EQ(items().categoryRowCount[int(C::Ring)], 6);
    EXPECT_EQ(form->characters.combos[6].entries.size(), 6u);
    ASSERT_EQ(items().itemUndoHistory.size(), 1u);
    EXPECT_EQ(items().itemUndoHistory.back().kind, ItemUndoKind::Add);
    EXPECT_EQ(items().itemUndoHistory.back().row, 40);
    // The pick stays on the item whose fields were copied, not on the new row, so an Apply right
    // after an Add writes to 7002.
    EXPECT_EQ(items().selectedItemRow, 1);
}

TEST_F(AddTest, AnExistingNoAddsNothing)
{
    Pick(C::Ring, 1);
    items().AddItem();
    EXPECT_EQ(form->messages.messages.size(), 1u);
    EXPECT_TRUE(SameRows(SheetRows(), imported));
    EXPECT_EQ(items().All().RowCount(), 40);
    EXPECT_TRUE(items().itemUndoHistory.empty());
}

TEST_F(AddTest, WithNoPartChosenTheRowLeavesEtcAtItsNextRebuild)
{
    Pick(C::Ring, 1);
    Set(ItemColumn::No, u"9100");
    Set(ItemColumn::Part, u"");
    items().AddItem();
    EXPECT_EQ(SheetCell(4, 42), u"");
    EXPECT_EQ(Nos(items().tables[int(C::Etc)]).back(), u"9100");
    // Changing from Ring to Etc rebuilds Etc from the worksheet, which drops 9100 along with 9001
    // to 9003, whose Parts are not "ETC" either. All keeps the row.
    Pick(C::Etc, -1);
    EXPECT_EQ(Nos(items().tables[int(C::Etc)]), (Nos_{u"8001", u"8002", u"8003"}));
    EXPECT_EQ(items().All().Cell(40, kNo), u"9100");
}

using DeleteTest = EditTest;

TEST_F(DeleteTest, FromACategoryTabTheRowLeavesThatTableAllAndTheWorksheet)
{
    Pick(C::Ring, 1); // 7002, All row 26, worksheet row 28
    items().DeleteItem();
    EXPECT_EQ(Nos(items().tables[int(C::Ring)]), (Nos_{u"7001", u"7003", u"7004", u"7005"}));
    EXPECT_EQ(items().All().RowCount(), 39);
    // The former last row does not stay below the table.
    EXPECT_TRUE(SameRows(SheetRows(), ImportedWithout(28)));
    // Rows below the deleted one move up by one, so the used range must shrink from 41 to 40 and
    // leave no second copy of the last item.
    EXPECT_EQ(UsedEnd().second, 40u);
    EXPECT_EQ(items().selectedItemRow, -1);
    EXPECT_EQ(items().categoryRowCount[int(C::Ring)], 4);
    ASSERT_EQ(items().itemUndoHistory.size(), 1u);
    EXPECT_EQ(items().itemUndoHistory.back().kind, ItemUndoKind::Delete);
    // The record names the row in All, 26, and not Ring row 1, so an Undo can put the item back
    // whichever tab is shown by then.
    EXPECT_EQ(items().itemUndoHistory.back().row, 26);
    EXPECT_EQ(items().itemUndoHistory.back().cells[1], u"얼음 반지");
    EXPECT_EQ(form->characters.combos[6].entries.size(), 4u);
}

TEST_F(DeleteTest, FromTheAllTabTheRowLeavesItsCategoryToo)
{
    Pick(C::All, 26);
    items().DeleteItem();
    EXPECT_EQ(items().All().RowCount(), 39);
    EXPECT_TRUE(SameRows(SheetRows(), ImportedWithout(28)));
    // The equipment lists no longer offer it.
    EXPECT_EQ(Nos(items().tables[int(C::Ring)]), (Nos_{u"7001", u"7003", u"7004", u"7005"}));
    EXPECT_EQ(form->characters.combos[6].entries.size(), 4u);
    // This pick makes Ring rebuild from the worksheet. The same list before and after shows that
    // the direct removal and the rebuild agree.
    Pick(C::Ring, -1);
    EXPECT_EQ(Nos(items().tables[int(C::Ring)]), (Nos_{u"7001", u"7003", u"7004", u"7005"}));
}

// Delete takes the row selected in the list shown, whatever was picked; none, or more than
// one, and it takes nothing.
TEST_F(DeleteTest, DeletesTheOneSelectedRowAndNothingWithoutOne)
{
    // `deletedAllRow` is the row expected to go, counted in All, or -1 for none. In the second
    // case Ring row 3 is 7004, and as Ring starts at All row 25 that is row 28.
    const struct
    {
        std::function<void()> before;
        int deletedAllRow;
    } cases[] = {
        {[&] { Pick(C::All, 26), items().Shown().SelectOnly({3}); }, 3},
        {[&] { Pick(C::Ring, 1), items().Shown().SelectOnly({3}); }, 28},
        {[&] { Pick(C::Ring, 1), items().DeleteItem(); }, -1}, // the second Delete
        {[&] { Pick(C::All, -1); }, -1},
        {[&] {
             Pick(C::All, 5), items().Shown().SelectOnly({5, 9});
         },
         -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SetUp();
        cases[i].before();
        // Taken after `before` has run, since one case already deletes a row there; its record and
        // missing row must not count as the work of the Delete under test.
        const auto records = items().itemUndoHistory.size();
        const Rows rowsBefore = TableRows(items().All());
        const int picked = items().selectedItemRow;
        items().DeleteItem();
        if (cases[i].deletedAllRow < 0) {
            EXPECT_EQ(TableRows(items().All()), rowsBefore) << i;
            EXPECT_EQ(items().itemUndoHistory.size(), records) << i;
            EXPECT_EQ(items().selectedItemRow, picked) << i;
        } else {
            Rows expected = rowsBefore;
            expected.erase(expected.begin() + 1 + cases[i].deletedAllRow); // after the captions
            EXPECT_EQ(TableRows(items().All()), expected) << i;
            EXPECT_EQ(items().itemUndoHistory.size(), records + 1) << i;
            EXPECT_EQ(items().selectedItemRow, -1) << i;
            EXPECT_EQ(Field(ItemColumn::No), u"") << i;
        }
        EXPECT_TRUE(SameRows(SheetRows(), TableRows(items().All()))) << i;
    }
}

using UndoTest = EditTest;

TEST_F(UndoTest, EachEditIsTakenBackMostRecentFirst)
{
    auto apply = [&] {
        Pick(C::Weapon, 1);
        Set(ItemColumn::Part, u"RING");
        Set(ItemColumn::Atk, u"-5");
        items().ApplyItem();
    };
    auto add = [&] {
        Pick(C::Body, 2);
        Set(ItemColumn::No, u"3999");
        items().AddItem();
    };
    auto deleteFromCategory = [&] {
        Pick(C::Hand, 1);
        items().DeleteItem();
    };
    auto deleteFromAll = [&] {
        Pick(C::All, 0);
        items().DeleteItem();
    };
    auto deleteNothing = [&] {
        Pick(C::All, -1);
        items().DeleteItem();
    };
    // The number is how many Undos should empty the history, not how many edits ran: a Delete with
    // nothing selected leaves no record. In the last case the first Delete shifts the rows, so the
    // Apply hits 1003 at All row 1, and its record fits only while that Delete still stands. Undo
    // must therefore go backwards.
    const std::vector<std::pair<std::vector<std::function<void()>>, int>> cases = {
        {{apply}, 1},
        {{add}, 1},
        {{deleteFromCategory}, 1},
        {{deleteFromAll}, 1},
        {{apply, deleteNothing}, 1},
        {{apply, add, deleteFromCategory}, 3},
        {{deleteFromAll, apply, deleteFromCategory, add}, 4},
    };
    // Undo leaves the categories as a rebuild makes them, not as the import did: Etc loses the
    // rows whose Part is not "ETC". The expected tables are therefore rebuilt first. Index 0 is
    // All and stays unused.
    Rows afterRebuild[kItemCategoryCount];
    for (int c = 1; c < kItemCategoryCount; ++c) {
        items().RebuildCategoryTable(C(c));
        afterRebuild[c] = TableRows(items().tables[c]);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SetUp();
        for (const auto& edit : cases[i].first)
            edit();
        for (int u = 0; u < cases[i].second; ++u)
            items().UndoItem();
        EXPECT_TRUE(items().itemUndoHistory.empty()) << i;
        EXPECT_TRUE(SameRows(SheetRows(), imported)) << i;
        EXPECT_TRUE(SameRows(TableRows(items().All()), imported)) << i;
        for (int c = 1; c < kItemCategoryCount; ++c)
            EXPECT_TRUE(SameRows(TableRows(items().tables[c]), afterRebuild[c]))
                << i << " category " << c;
    }
}

TEST_F(UndoTest, WithNothingRecordedChangesNothing)
{
    // Right after the import Etc still holds 9001 to 9003, so an unneeded rebuild would show as
    // three missing rows.
    const Rows etc = TableRows(items().tables[int(C::Etc)]);
    items().UndoItem();
    EXPECT_TRUE(SameRows(SheetRows(), imported));
    // Not even a rebuild: the rows that are no "ETC" stay in Etc.
    EXPECT_TRUE(SameRows(TableRows(items().tables[int(C::Etc)]), etc));
}

// The pick stays with its item; when the edit undone was the picked item's, the fields show
// the item as it is again, so that an Apply writes only what the designer sees.
TEST_F(UndoTest, KeepsThePickWithItsItemAndShowsAnItemTakenBack)
{
    Pick(C::Ring, 2);
    Set(ItemColumn::Atk, u"50");
    items().ApplyItem();
    items().UndoItem();
    EXPECT_EQ(items().currentTab, int(C::Ring));
    EXPECT_EQ(items().selectedItemRow, 2);
    EXPECT_EQ(Field(ItemColumn::Atk), u"0");
    EXPECT_EQ(SheetCell(7, 29), u"0");

    // A row deleted before the picked one and brought back: the pick moves with its item.
    Pick(C::Ring, 2); // 7003
    // Selection and pick differ here: 7003 is picked, 7001 is selected and deleted. A Delete
    // clears the pick, so 7003 has to be picked again, now at row 1. The Undo puts 7001 back above
    // it and the pick moves to 2; the Redo takes it to 1 again.
    items().Shown().SelectOnly({0});
    items().DeleteItem(); // 7001
    Pick(C::Ring, 1);     // 7003 again
    items().UndoItem();
    EXPECT_EQ(items().selectedItemRow, 2);
    EXPECT_EQ(items().Shown().Cell(items().selectedItemRow, kNo), u"7003");
    items().RedoItem();
    EXPECT_EQ(items().selectedItemRow, 1);
    EXPECT_EQ(items().Shown().Cell(items().selectedItemRow, kNo), u"7003");
}

// Columns past the twentieth have no field, but a Delete taken back must bring them back too.
TEST_F(ItemWorkbookTest, UndoingADeleteRestoresTheColumnsPastTheTwentieth)
{
    OpenCopy("items-libreoffice.xlsx");
    const Rows before = SheetRows();
    ASSERT_GE(before[0].size(), 22u);
    ASSERT_EQ(before[0][21], u"Atk+Def");
    // Guards the test itself: All row 3 must hold something in the twenty-second column, or losing
    // that cell would go unnoticed.
    ASSERT_FALSE(before[4][21].empty()); // worksheet row 5
    Pick(C::All, 3);
    items().DeleteItem();
    ASSERT_EQ(items().itemUndoHistory.back().extraCells.size(), before[0].size() - 20);
    items().UndoItem();
    EXPECT_TRUE(SameRows(SheetRows(), before));
}

// Finds a message by its exact caption and a piece of its text, wherever it stands in the list, so
// other messages do not disturb the check.
bool Says(const std::vector<Message>& messages, std::u16string_view caption,
          std::u16string_view part)
{
    for (const auto& m : messages)
        if (m.caption == caption && m.text.find(part) != std::u16string::npos)
            return true;
    return false;
}

// Rows past 3000 and columns past Z are never read: the import says so, and a rewrite of the
// worksheet (a Delete) is refused instead of leaving a hole among those rows or moving rows
// without their cells past Z.
TEST_F(ItemWorkbookTest, CellsPastTheLimitsAreToldAndKeepADeleteFromRewritingTheSheet)
{
    const struct
    {
        const char* name;
        std::uint32_t column, row;
        std::u16string_view told;
    } cases[] = {
        {"rows.xlsx", 1, 3005, u"the worksheet uses rows up to 3005, past the 3000 that are read"},
        {"columns.xlsx", 28, 2, u"the worksheet uses columns up to AB, past column Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto book = Copy("one-sheet.xlsx", c.name);
        Open(book);
        WorkbookLink& link = WorkbookLink::Instance();
        // Column 28 is AB, two past Z, and row 3005 is five past the limit. The workbook is saved
        // and opened again so that the import itself meets the stray cell.
        ASSERT_TRUE(link.WriteCell(c.column, c.row, u"stray"));
        ASSERT_TRUE(link.Save());
        Open(book);
        EXPECT_TRUE(Says(form->messages.messages, u"Import", c.told));
        const int rows = items().All().RowCount();
        const Rows before = SheetRows();
        Pick(C::All, 0);
        items().DeleteItem();
        EXPECT_TRUE(Says(form->messages.messages, u"Delete", u"nothing was changed"));
        EXPECT_EQ(items().All().RowCount(), rows);
        EXPECT_TRUE(items().itemUndoHistory.empty());
        EXPECT_TRUE(SameRows(SheetRows(), before));
        EXPECT_EQ(SheetCell(c.column, c.row), u"stray");
    }
}

// A Delete taken back would write its row over the first row past 3000.
TEST_F(ItemWorkbookTest, UndoOfADeleteIsRefusedOnceRowsLiePastTheLimit)
{
    Open(Copy("one-sheet.xlsx"));
    Pick(C::All, 0);
    items().DeleteItem();
    ASSERT_EQ(items().itemUndoHistory.size(), 1u);
    // Row 3001 is filled after the import and the Delete, with no new import. The Undo must
    // therefore look at the worksheet as it is now and not rely on what the import found.
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(1, 3001, u"stray"));
    items().UndoItem();
    EXPECT_TRUE(Says(form->messages.messages, u"Undo", u"rows up to 3001"));
    // A refused Undo keeps its record, so it can be tried again once the stray row is gone.
    EXPECT_EQ(items().itemUndoHistory.size(), 1u);
    EXPECT_EQ(items().All().RowCount(), 1);
    EXPECT_EQ(SheetCell(1, 3001), u"stray");
}

// An Add would write its row below the used range as read, over the first row past 3000.
TEST_F(ItemWorkbookTest, AnAddIsRefusedOnceRowsLiePastTheLimit)
{
    const auto book = Copy("one-sheet.xlsx");
    Open(book);
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(1, 3001, u"stray"));
    ASSERT_TRUE(WorkbookLink::Instance().Save());
    Open(book);
    const Rows before = SheetRows();
    const int rows = items().All().RowCount();
    Pick(C::All, 0);
    // A No not yet in use rules out the duplicate check as the reason for the refusal.
    ASSERT_TRUE(items().SetFieldText(kNo, u"555"));
    items().AddItem();
    EXPECT_EQ(items().All().RowCount(), rows);
    EXPECT_TRUE(items().itemUndoHistory.empty());
    EXPECT_TRUE(SameRows(SheetRows(), before));
    EXPECT_EQ(SheetCell(1, 3001), u"stray");
    // The neighbouring cell tells more than the stray one: an Add written over row 3001 would have
    // put the item's name here.
    EXPECT_EQ(SheetCell(2, 3001), u"");
}

} // namespace
} // namespace velmora::test
