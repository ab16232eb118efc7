// The character side of the form over the item rows of a real workbook (the Items sheet of
// items-openpyxl.xlsx as TSV, routed to the category tables by Part key as an import does)
// and a real CharList.vkls: 0 전사, 1 궁수, 2 마법사, 3 도적.
#include "characters/character_editor.h"
#include "characters/character_list_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora {
namespace {

using test::DataPath;

// Splits each line at its tabs. The first line gives every table its columns; each later line
// becomes one row in All and one in the table its Part key picks. An item's row number in a
// category table can therefore differ from its row in All, and the entry and row numbers in the
// tests below count within the category table.
ItemTables LoadItemTables()
{
    ItemTables tables;
    std::ifstream in(DataPath("items/items-openpyxl.tsv"));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        std::vector<std::u16string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(FromUtf8(cell));
        // getline yields no field after a trailing tab, so a line that ends in an empty cell comes
        // out short. Padding to the full column count keeps cells[3] and the copy loop below in
        // range; fields beyond the count are dropped.
        cells.resize(kItemColumnCount);
        if (header) {
            for (auto& table : tables)
                for (const auto& caption : cells)
                    table.InsertColumn(table.ColumnCount(), caption);
            header = false;
            continue;
        }
        for (ItemCategory c : {ItemCategory::All, CategoryForPart(cells[3])}) {
            ItemTable& table = TableOf(tables, c);
            const int row = table.InsertRow(table.RowCount(), cells[0]);
            for (int col = 1; col < kItemColumnCount; ++col)
                table.SetCell(row, col, cells[col]);
        }
    }
    // An unreadable file would leave the tables without rows, and the count reports that here
    // instead of in some later comparison. It has to be EXPECT, because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_EQ(TableOf(tables, ItemCategory::All).RowCount(), 40);
    return tables;
}

// An editor over the fixture's items with the fixture's characters loaded, as after start-up
// and an import.
struct Form
{
    // With loadCharacters false the character list stays without rows. Neither set-up call after
    // the load computes a summary, so the values stay blank until a character is shown or an entry
    // is chosen.
    explicit Form(bool loadCharacters = true) : items(LoadItemTables()), editor(items)
    {
        if (loadCharacters) {
            RecordingMessageSink sink;
            EXPECT_TRUE(
                LoadCharacterList(editor.Characters(), DataPath("fixtures/CharList.vkls"), sink));
        }
        editor.InitCharacterStats();
        editor.SetEquipmentChoices(FillEquipmentCombos(items));
    }
    // Needed after an item name changes, to bring the new name into the combo entries. It also
    // sets the choice of all eight slots back to -1, so a test must choose again afterwards.
    void RefillCombos() { editor.SetEquipmentChoices(FillEquipmentCombos(items)); }
    ItemTable& Category(EquipmentSlot slot) { return TableOf(items, SlotCategory(slot)); }
    std::vector<std::u16string> StatValues() const
    {
        std::vector<std::u16string> values;
        for (int r = 0; r < editor.Stats().RowCount(); ++r)
            values.push_back(editor.Stats().Cell(r, 1));
        return values;
    }
    // Entry numbers per slot in EquipmentSlot order, -1 where nothing is chosen. An entry number
    // equals the item's row in the slot's category table.
    std::array<int, kEquipmentSlotCount> Chosen() const
    {
        std::array<int, kEquipmentSlotCount> chosen{};
        for (int k = 0; k < kEquipmentSlotCount; ++k)
            chosen[k] = editor.combos[k].chosen;
        return chosen;
    }
    std::vector<std::u16string> Row(int row) const { return editor.Characters().RowCells(row); }
    // The handler runs twice for one choice, so a summary that added to its old totals instead of
    // starting again would show: an attack of 32 would become 64. Entry -1 stands for no choice
    // and goes through the same handler.
    void Choose(EquipmentSlot slot, int entry)
    {
        editor.combos[int(slot)].Choose(entry);
        editor.OnEquipmentChosen(slot);
        editor.OnEquipmentChosen(slot);
    }

    // Must stay declared above editor: members are initialised in declaration order and the editor
    // is built on these tables. It reads them in place, so a cell changed through Category counts
    // at the next lookup or refresh without being handed over again.
    ItemTables items;
    CharacterEditor editor;
};

using Stats = std::vector<std::u16string>;

TEST(CharacterStats, LabelsInOrderAndValuesEmptyUntilFirstRefresh)
{
    Form form;
    const TextTable& stats = form.editor.Stats();
    EXPECT_EQ(stats.Columns(), (std::vector<std::u16string>{u"능력", u"수치"}));
    const std::vector<std::u16string> labels = {
        u"공격 타입", u"공격력",      u"방어력",    u"마법 공격력", u"마법 방어력",
        u"사정 거리", u"공격 속도",   u"이동 타입", u"이동 속도",   u"무게",
        u"마나",      u"재배치 속도", u"HP"};
    ASSERT_EQ(stats.RowCount(), 13);
    for (int r = 0; r < 13; ++r)
        EXPECT_EQ(stats.Cell(r, 0), labels[r]) << r;
    // Thirteen empty texts, not zeros. Zeros appear only once a refresh has run with nothing to
    // add up, as BeforeAnImportOnlyTheEditsAreFilled shows.
    EXPECT_EQ(form.StatValues(), Stats(13));
}

// Showing characters one after another: a slot whose number matches no item shows no entry and
// counts nothing, whatever the character before had there; a No used twice shows its lower row.
TEST(CharacterEditor, ShowCharacterFillsEditsAndFollowsTheItemNumbers)
{
    struct Step
    {
        int row;
        std::u16string nameK;
        std::array<std::u16string, 8> edits;
        std::array<int, 8> chosen;
        Stats stats;
    };
    const std::vector<Step> steps = {
        {2,
         u"마법사",
         {u"1008", u"2004", u"3001", u"4001", u"5001", u"6002", u"7002", u"8002"},
         {7, 3, 0, 0, 0, 1, 1, 1},
         {u"FIRE", u"4", u"6", u"37", u"29", u"7", u"9", u"AIR", u"5", u"8", u"155", u"10", u"15"}},
        // Weapon 1001 is rows 0 and 8: row 8 is chosen, and its values count. Etc 9999 is no
        // item: the Mage's 마나 물약 neither stays chosen nor adds its 40 mana.
        {3,
         u"도적",
         {u"1001", u"2002", u"3005", u"4002", u"5002", u"6001", u"7003", u"9999"},
         {8, 1, 4, 1, 1, 0, 2, -1},
         {u"NONE", u"4", u"18", u"7", u"3", u"1", u"15", u"LAND", u"3", u"14", u"15", u"3", u"30"}},
        // Below the last row: edits empty, no item has an empty No, so nothing is chosen.
        {-1,
         u"",
         {},
         {-1, -1, -1, -1, -1, -1, -1, -1},
         {u"", u"0", u"0", u"0", u"0", u"0", u"0", u"", u"0", u"0", u"0", u"0", u"0"}},
        // Archer's Etc slot is 0, the No of no item.
        {1,
         u"궁수",
         {u"1005", u"2001", u"3002", u"4002", u"5002", u"6001", u"7004", u"0"},
         {4, 0, 1, 1, 1, 0, 3, -1},
         {u"NONE", u"15", u"19", u"2", u"6", u"8", u"14", u"LAND", u"3", u"15", u"10", u"2",
          u"35"}},
        // Negative move speeds add up below zero.
        {0,
         u"전사",
         {u"1002", u"2003", u"3004", u"4004", u"5003", u"6003", u"7001", u"8001"},
         {1, 2, 3, 3, 2, 2, 0, 0},
         {u"NONE", u"24", u"55", u"0", u"0", u"1", u"6", u"LAND", u"-7", u"48", u"0", u"5",
          u"137"}},
    };
    Form form;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.row);
        form.editor.ShowCharacter(step.row);
        EXPECT_EQ(form.editor.selectedCharacterRow, step.row);
        EXPECT_EQ(form.editor.nameK, step.nameK);
        EXPECT_EQ(form.editor.nameE, form.editor.Characters().Cell(step.row, 2));
        EXPECT_EQ(form.editor.indexEdits, step.edits);
        EXPECT_EQ(form.Chosen(), step.chosen);
        EXPECT_EQ(form.StatValues(), step.stats);
    }
}

TEST(CharacterEditor, EmptySpaceChoosesAnItemWithAnEmptyNo)
{
    Form form;
    form.editor.ShowCharacter(2);
    form.Category(EquipmentSlot::Foot).SetCell(2, int(ItemColumn::No), u"");
    form.editor.ShowCharacter(-1);
    EXPECT_EQ(form.Chosen(), (std::array<int, 8>{-1, -1, -1, -1, -1, 2, -1, -1}));
    EXPECT_EQ(form.StatValues()[7], u"LAND"); // 판금 장화 now
    form.editor.ApplyCharacter();
    form.editor.DeleteCharacter();
    EXPECT_EQ(form.editor.Characters().RowCount(), 4);
    EXPECT_EQ(form.Row(2)[1], u"마법사");
}

// Without items the combos have no entries and the number lookup finds nothing, so the choices
// stay at -1. The refresh still runs: the summed rows turn to "0", while the two text rows, attack
// type (0) and move type (7), stay blank.
TEST(CharacterEditor, BeforeAnImportOnlyTheEditsAreFilled)
{
    ItemTables empty;
    CharacterEditor editor(empty);
    RecordingMessageSink sink;
    ASSERT_TRUE(LoadCharacterList(editor.Characters(), DataPath("fixtures/CharList.vkls"), sink));
    editor.InitCharacterStats();
    editor.SetEquipmentChoices(FillEquipmentCombos(empty));
    editor.ShowCharacter(0);
    EXPECT_EQ(editor.nameE, u"Warrior");
    EXPECT_EQ(editor.indexEdits[7], u"8001");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(editor.combos[k].chosen, -1);
    const Stats stats = {u"", u"0", u"0", u"0", u"0", u"0", u"0",
                         u"", u"0", u"0", u"0", u"0", u"0"};
    for (int r = 0; r < 13; ++r)
        EXPECT_EQ(editor.Stats().Cell(r, 1), stats[r]) << r;
}

// Going from entry to number works by name, and the first item with that name wins. ShowCharacter
// goes from number to entry and takes the last match, as with 1001 in rows 0 and 8, so duplicates
// resolve differently in the two directions.
TEST(CharacterEditor, ChoosingAnEntryWritesTheNoOfTheFirstItemWithItsName)
{
    Form form;
    form.Choose(EquipmentSlot::Foot, 1);
    EXPECT_EQ(form.editor.indexEdits[int(EquipmentSlot::Foot)], u"6002");
    EXPECT_EQ(form.StatValues()[7], u"AIR");

    // 거인의 대검 (1003) renamed as the row above it: picking it gives 1002 and 1002's values.
    form.Category(EquipmentSlot::Weapon).SetCell(2, int(ItemColumn::NameK), u"강철 장검");
    form.RefillCombos();
    form.Choose(EquipmentSlot::Weapon, 2);
    // The combo keeps the entry that was picked, although the number and the values come from row
    // 1. Attack is 18, where the item in row 2 would give 32, as in the first case of
    // SumsOverTheChosenEquipment.
    EXPECT_EQ(form.editor.combos[0].chosen, 2);
    EXPECT_EQ(form.editor.indexEdits[0], u"1002");
    EXPECT_EQ(form.StatValues()[1], u"18");
    // The refill left Foot with no entry: its slot no longer counts.
    EXPECT_EQ(form.StatValues()[7], u"");
    EXPECT_EQ(form.editor.indexEdits[int(EquipmentSlot::Foot)], u"6002");
}

// With entry -1 the handler still runs its lookup, using an empty name. No ring has one at first,
// so the typed 7001 is wiped; once row 3 loses its name it matches and its No, 7004, is written.
TEST(CharacterEditor, NoEntryChosenLooksUpTheEmptyName)
{
    Form form;
    form.editor.indexEdits[int(EquipmentSlot::Ring)] = u"7001";
    form.editor.OnEquipmentChosen(EquipmentSlot::Ring);
    EXPECT_EQ(form.editor.indexEdits[int(EquipmentSlot::Ring)], u"");

    form.Category(EquipmentSlot::Ring).SetCell(3, int(ItemColumn::NameK), u"");
    form.editor.OnEquipmentChosen(EquipmentSlot::Ring);
    EXPECT_EQ(form.editor.indexEdits[int(EquipmentSlot::Ring)], u"7004");
}

// The search stays inside the slot's own category and compares the whole name, so a trailing space
// is enough to miss. A missing item and a missing column both give empty text, which a caller
// cannot tell from a cell that is really empty.
TEST(CharacterEditor, FindItemCellByName)
{
    Form form;
    struct Case
    {
        EquipmentSlot slot;
        std::u16string name;
        int column;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {EquipmentSlot::Etc, u"작은 방패", 0, u"9003"}, // SHIELD went to Etc
        {EquipmentSlot::Etc, u"이름 없는 돌", 19, u"NONE"},
        {EquipmentSlot::Weapon, u"녹슨 단검", 6, u"3"},
        {EquipmentSlot::Weapon, u"천 로브", 0, u""},  // another category's item
        {EquipmentSlot::Head, u"가죽 모자 ", 0, u""}, // whole text only
        {EquipmentSlot::Head, u"가죽 모자", 25, u""}, // no such column
    };
    for (const Case& c : cases)
        EXPECT_EQ(form.editor.FindItemCellByName(c.slot, c.name, c.column), c.expected)
            << ToUtf8(c.name);
}

// Each case: the entry chosen per slot (-1 none), then the thirteen values.
TEST(CharacterStats, SumsOverTheChosenEquipment)
{
    // entries are passed to Choose slot by slot. The attack type is taken from the weapon and the
    // move type from the footwear; the other eleven values are sums over the slots that have an
    // entry.
    struct Case
    {
        const char* what;
        std::array<int, 8> entries;
        Stats stats;
    };
    const std::vector<Case> cases = {
        {"only a weapon; its MoveType is not row 7",
         {2, -1, -1, -1, -1, -1, -1, -1},
         {u"NONE", u"32", u"0", u"0", u"0", u"2", u"5", u"", u"-2", u"14", u"0", u"0", u"10"}},
        {"only footwear; its Magic is not row 0",
         {-1, -1, -1, -1, -1, 1, -1, -1},
         {u"", u"0", u"1", u"0", u"2", u"0", u"0", u"AIR", u"5", u"1", u"10", u"0", u"0"}},
        {"1.5 adds 1, negatives subtract",
         {5, -1, 3, -1, -1, -1, 4, -1},
         {u"NONE", u"20", u"22", u"3", u"3", u"9", u"0", u"", u"-4", u"25", u"-5", u"2", u"45"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each case, so no choice or edit from the case before is left in it.
        Form form;
        for (int k = 0; k < 8; ++k)
            form.Choose(EquipmentSlot(k), c.entries[k]);
        EXPECT_EQ(form.StatValues(), c.stats);
    }
}

// Each total is held to the 32-bit range. Attack 2147483647 plus an even larger text stays at
// 2147483647, and twice -2147483648 stays at -2147483648. Body already has its new cells at that
// point but does not count until it is chosen.
TEST(CharacterStats, SumsSaturateAtTheInt32Bounds)
{
    Form form;
    auto setAtkAndHp = [&](EquipmentSlot slot, int row, std::u16string atk, std::u16string hp) {
        form.Category(slot).SetCell(row, int(ItemColumn::Atk), std::move(atk));
        form.Category(slot).SetCell(row, int(ItemColumn::HP), std::move(hp));
    };
    setAtkAndHp(EquipmentSlot::Weapon, 0, u"2147483647", u"-2147483648");
    setAtkAndHp(EquipmentSlot::Head, 0, u"99999999999", u"-2147483648");
    setAtkAndHp(EquipmentSlot::Body, 0, u"1", u"-1");
    form.Choose(EquipmentSlot::Weapon, 0);
    form.Choose(EquipmentSlot::Head, 0);
    EXPECT_EQ(form.StatValues()[1], u"2147483647");
    EXPECT_EQ(form.StatValues()[12], u"-2147483648");
    // Back inside the range: the total is exact, not clamped step by step.
    setAtkAndHp(EquipmentSlot::Head, 0, u"-2147483648", u"2147483647");
    // Changing the Head cells refreshes nothing by itself. Choosing Body rebuilds the totals over
    // all three slots and so picks up the new Head values as well.
    form.Choose(EquipmentSlot::Body, 0);
    EXPECT_EQ(form.StatValues()[1], u"0");   // 2147483647 - 2147483648 + 1
    EXPECT_EQ(form.StatValues()[12], u"-2"); // -2147483648 + 2147483647 - 1
}

// Handing over new entries resets the choices but starts no refresh, so the summary goes on
// showing the Warrior's values. They change with the next choice, which counts only the slots
// chosen since the refill.
TEST(CharacterEditor, NewChoicesClearTheCombosButKeepEditsAndSummary)
{
    Form form;
    form.editor.ShowCharacter(0);
    const Stats before = form.StatValues();
    form.RefillCombos();
    EXPECT_EQ(form.Chosen(), (std::array<int, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(form.editor.indexEdits[0], u"1002");
    EXPECT_EQ(form.StatValues(), before);
    // One entry per item row, repeated numbers included: the weapons are rows 0 to 8, with 1001 in
    // both the first and the last.
    EXPECT_EQ(form.editor.combos[0].entries.size(), 9u);
    EXPECT_EQ(form.editor.combos[7].entries[5], u"작은 방패");
}

TEST(CharacterEditor, ApplyWritesTheEditsAndKeepsIdx)
{
    Form form;
    CharacterTable& table = form.editor.Characters();
    // 17 differs from the row's position, so an Apply that renumbered the row would be caught.
    table.SetCell(1, 0, u"17");
    form.editor.ShowCharacter(1);
    form.editor.nameK = u"";
    // Apply stores the text as typed, without checking that it is a number or names an item. It
    // does not look the item up either, so the combos and the summary stay as they were.
    form.editor.indexEdits[3] = u"abc";
    const Stats stats = form.StatValues();
    const auto chosen = form.Chosen();
    form.editor.ApplyCharacter();
    EXPECT_EQ(form.Row(1),
              (std::vector<std::u16string>{u"17", u"", u"Archer", u"1005", u"2001", u"3002", u"abc",
                                           u"5002", u"6001", u"7004", u"0"}));
    EXPECT_EQ(form.StatValues(), stats);
    EXPECT_EQ(form.Chosen(), chosen);

    // No row, or a row past the end: nothing changes.
    const unsigned long long revision = table.Revision();
    // Row 4 is the first one past the four characters. The revision is compared so that a change
    // anywhere in the table would show, not just one in a chosen row.
    for (int row : {-1, 4}) {
        form.editor.selectedCharacterRow = row;
        form.editor.ApplyCharacter();
    }
    EXPECT_EQ(table.Revision(), revision);
}

// The new row takes its Idx from the row count before the insert, here 4, not from the highest Idx
// in use: with 5 and 9 in the table, counting on from the highest would give 10. Its other cells
// come from the edits, so the Mage's numbers go in under the changed nameE.
TEST(CharacterEditor, AddNumbersTheRowByItsPosition)
{
    Form form;
    CharacterTable& table = form.editor.Characters();
    table.SetCell(1, 0, u"5");
    table.SetCell(3, 0, u"9");
    form.editor.ShowCharacter(2);
    table.SelectOnly({0});
    form.editor.nameE = u"Mage II";
    form.editor.AddCharacter();
    ASSERT_EQ(table.RowCount(), 5);
    EXPECT_EQ(form.Row(4),
              (std::vector<std::u16string>{u"4", u"마법사", u"Mage II", u"1008", u"2004", u"3001",
                                           u"4001", u"5001", u"6002", u"7002", u"8002"}));
    // The row shown in the form and the row selected in the table are separate states, here 2 and
    // 0. Adding moves neither, so a following Apply still writes to row 2, not to the new
    // character.
    EXPECT_EQ(form.editor.selectedCharacterRow, 2);
    EXPECT_EQ(table.FirstSelectedRow(), 0);
    EXPECT_FALSE(table.IsSelected(4));

    Form empty(false);
    empty.editor.AddCharacter();
    ASSERT_EQ(empty.editor.Characters().RowCount(), 1);
    std::vector<std::u16string> row0(11);
    row0[0] = u"0";
    EXPECT_EQ(empty.Row(0), row0);
}

// Delete takes the row selected in the list, whatever was picked, and numbers the rows anew;
// then nothing is picked and the edits are empty, so that an Apply cannot write the character
// deleted over the one that followed it.
TEST(CharacterEditor, DeleteTakesTheSelectedRowAndLeavesNothingPicked)
{
    struct Case
    {
        const char* what;
        std::vector<int> selected;
        std::vector<std::u16string> namesLeft;
    };
    const std::vector<Case> cases = {
        {"middle row", {1}, {u"전사", u"마법사", u"도적"}},
        {"last row", {3}, {u"전사", u"궁수", u"마법사"}},
        {"none selected", {}, {u"전사", u"궁수", u"마법사", u"도적"}},
        {"two selected", {0, 2}, {u"전사", u"궁수", u"마법사", u"도적"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form form;
        CharacterTable& table = form.editor.Characters();
        for (int r = 0; r < 4; ++r)
            table.SetCell(r, 0, IntToText(10 + r));
        form.editor.OnCharacterDblClk(2);
        table.SelectOnly(c.selected);
        form.editor.DeleteCharacter();
        ASSERT_EQ(table.RowCount(), int(c.namesLeft.size()));
        const bool deleted = c.namesLeft.size() < 4;
        for (int r = 0; r < table.RowCount(); ++r) {
            EXPECT_EQ(table.Cell(r, 0), deleted ? IntToText(r) : IntToText(10 + r));
            EXPECT_EQ(table.Cell(r, 1), c.namesLeft[r]);
        }
        EXPECT_EQ(form.editor.selectedCharacterRow, deleted ? -1 : 2);
        EXPECT_EQ(form.editor.nameK, deleted ? u"" : u"마법사");
        form.editor.ApplyCharacter();
        EXPECT_EQ(table.Cell(1, 1), c.namesLeft[1]);
    }
}

// Apply, Add and Delete are taken back last first and made again; the pick stays with its
// character, and the edits show it again when the record changed it.
TEST(CharacterEditor, UndoAndRedoTakeBackApplyAddAndDelete)
{
    Form form;
    CharacterEditor& editor = form.editor;
    const std::vector<std::vector<std::u16string>> before = {form.Row(0), form.Row(1), form.Row(2),
                                                             form.Row(3)};
    editor.OnCharacterDblClk(1);
    editor.nameK = u"궁수장";
    editor.ApplyCharacter();
    editor.nameK = u"새 캐릭터";
    editor.AddCharacter();
    editor.Characters().SelectOnly({0});
    editor.DeleteCharacter();
    editor.OnCharacterDblClk(0); // 궁수장, now row 0
    ASSERT_EQ(editor.NextUndo().Text(), u"캐릭터 삭제 전사");

    ASSERT_TRUE(editor.UndoCharacter()); // the Delete: 전사 back, the pick moves down with 궁수장
    EXPECT_EQ(form.Row(0), before[0]);
    EXPECT_EQ(editor.selectedCharacterRow, 1);
    EXPECT_EQ(editor.nameK, u"궁수장");
    ASSERT_TRUE(editor.UndoCharacter()); // the Add
    EXPECT_EQ(editor.Characters().RowCount(), 4);
    ASSERT_TRUE(editor.UndoCharacter()); // the Apply: the edits show 궁수 again
    EXPECT_EQ(form.Row(1), before[1]);
    EXPECT_EQ(editor.nameK, u"궁수");
    EXPECT_FALSE(editor.UndoCharacter());
    EXPECT_EQ(editor.NextRedo().Text(), u"캐릭터 적용 궁수장");

    ASSERT_TRUE(editor.RedoCharacter());
    ASSERT_TRUE(editor.RedoCharacter());
    ASSERT_TRUE(editor.RedoCharacter());
    EXPECT_EQ(editor.Characters().RowCount(), 4);
    EXPECT_EQ(form.Row(0)[1], u"궁수장");
    EXPECT_EQ(form.Row(3)[1], u"새 캐릭터");
    EXPECT_EQ(form.Row(3)[0], u"3");
    EXPECT_EQ(editor.selectedCharacterRow, 0);
    EXPECT_FALSE(editor.RedoCharacter());
    // A new edit forgets what was undone.
    ASSERT_TRUE(editor.UndoCharacter());
    editor.AddCharacter();
    EXPECT_FALSE(editor.RedoCharacter());
}

TEST(CharacterEditor, SavesCharListInTheGivenFolder)
{
    Form form;
    test::TempDir dir;
    RecordingMessageSink sink;
    ASSERT_TRUE(form.editor.SaveCharacterList(dir.path(), sink));
    // Loading and saving without a change must give back the same bytes, including the Etc number
    // 9999 that matches no item.
    EXPECT_EQ(test::ReadFile(dir / "CharList.vkls"),
              test::ReadFile(DataPath("fixtures/CharList.vkls")));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, u"Save Complete");

    sink.messages.clear();
    // The folder is not created. The save fails with a single error message and no "Save
    // Complete"; the sink was cleared above so that the count covers this call alone.
    EXPECT_FALSE(form.editor.SaveCharacterList(dir / "missing", sink));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].caption, u"데이터 오류");
}

// What another program put in CharList.vkls, or what could not be read of it, is not replaced
// unless the user confirms; the window asks, the command line refuses.
TEST(CharacterEditor, TheSaveNeedsConfirmationWhenTheFileHoldsWhatWasNotLoaded)
{
    const std::string fixture = test::ReadFile(DataPath("fixtures/CharList.vkls"));
    struct Case
    {
        const char* what;
        bool fileAtLoad;
        std::string atLoad; // file contents when the list is loaded
        bool fileAtSave;
        std::string atSave; // what another program leaves there before the save
        bool needsConfirmation;
    } const cases[] = {
        {"unchanged", true, fixture, true, fixture, false},
        {"changed since", true, fixture, true, fixture.substr(0, 292), true},
        {"made since", false, "", true, fixture, true},
        {"removed since", true, fixture, false, "", false},
        {"never there", false, "", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const auto file = dir / "CharList.vkls";
        if (c.fileAtLoad)
            test::WriteFile(file, c.atLoad);
        CharacterEditor editor(ItemTables{});
        RecordingMessageSink sink;
        editor.LoadCharacterList(dir.path(), sink);
        editor.AddCharacter();
        std::filesystem::remove(file);
        if (c.fileAtSave)
            test::WriteFile(file, c.atSave);
        sink.messages.clear();
        const SaveResult first = editor.SaveCharacterList(dir.path(), sink);
        if (!c.needsConfirmation) {
            EXPECT_TRUE(first) << first.reason;
            continue;
        }
        EXPECT_EQ(first.status, SaveStatus::NeedsConfirmation);
        EXPECT_NE(first.reason.find("CharList.vkls"), std::string::npos) << first.reason;
        EXPECT_TRUE(sink.messages.empty()); // the caller asks; nothing is shown yet
        EXPECT_EQ(test::ReadFile(file), c.atSave);
        // Confirmed, it is written; the next save compares with what was written.
        EXPECT_TRUE(editor.SaveCharacterList(dir.path(), sink, true));
        EXPECT_EQ(test::ReadFile(file).size(), std::size_t(292) * editor.Characters().RowCount());
        EXPECT_TRUE(editor.SaveCharacterList(dir.path(), sink));
    }
}

TEST(CharacterEditor, AListThatExistsButCouldNotBeReadIsNotReplacedUnasked)
{
    test::TempDir dir;
    const auto file = dir / "CharList.vkls";
    // Past the size cap (sparse, so it costs no disk), and so not read at the start.
    test::WriteFile(file, "");
    std::filesystem::resize_file(file, std::uintmax_t(292) * 1'000'001);
    CharacterEditor editor(ItemTables{});
    RecordingMessageSink sink;
    EXPECT_FALSE(editor.LoadCharacterList(dir.path(), sink));
    editor.AddCharacter();
    const SaveResult saved = editor.SaveCharacterList(dir.path(), sink);
    EXPECT_EQ(saved.status, SaveStatus::NeedsConfirmation);
    EXPECT_NE(saved.reason.find("could not be read"), std::string::npos) << saved.reason;
    EXPECT_EQ(std::filesystem::file_size(file), std::uintmax_t(292) * 1'000'001);
}

} // namespace
} // namespace velmora
