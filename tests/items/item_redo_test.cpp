#include "item_workbook.h"

#include "common/text.h"
#include "workbook/workbook_link.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace velmora::test {
namespace {

using C = ItemCategory;

enum class Op { Apply, Add, Delete, Undo, Redo };

// One edit as the user makes it: a pick, the fields typed over it, the button.
struct Edit
{
    Op op = Op::Apply;
    C tab = C::All;
    int row = 0;
    std::vector<std::pair<ItemColumn, std::u16string>> sets;
};

// Everything an edit can leave behind that the next operations or the save would see.
struct Snapshot
{
    Rows all;
    Rows sheet;
    std::array<Rows, kItemCategoryCount> categories; // each after its rebuild
    EquipmentChoices choices;
    Rows reopened; // the All table of the saved workbook opened again
};

class RedoTest : public ItemWorkbookTest
{
protected:
    void Make(const Edit& edit)
    {
        Pick(edit.tab, edit.row);
        for (const auto& [column, text] : edit.sets)
            ASSERT_TRUE(items().SetFieldText(int(column), text));
        switch (edit.op) {
        case Op::Apply:
            items().ApplyItem();
            break;
        case Op::Add:
            items().AddItem();
            break;
        case Op::Delete:
            items().DeleteItem();
            break;
        default:
            break;
        }
    }

    Snapshot Take(const std::filesystem::path& workbook)
    {
        Snapshot shot;
        shot.all = TableRows(items().All());
        shot.sheet = SheetRows();
        for (int c = 1; c < kItemCategoryCount; ++c) {
            items().RebuildCategoryTable(C(c));
            shot.categories[c] = TableRows(items().tables[c]);
        }
        items().FillEquipmentCombos();
        shot.choices = items().equipmentChoices;
        EXPECT_TRUE(form->commands.ExcelSave());
        // Quit first, so that the file is read again rather than the workbook still open.
        WorkbookLink::Instance().Quit();
        Open(workbook);
        shot.reopened = TableRows(items().All());
        return shot;
    }

    static void ExpectSame(const Snapshot& actual, const Snapshot& expected, const std::string& of)
    {
        EXPECT_TRUE(SameRows(actual.all, expected.all)) << of << ": All table";
        EXPECT_TRUE(SameRows(actual.sheet, expected.sheet)) << of << ": worksheet";
        for (int c = 1; c < kItemCategoryCount; ++c)
            EXPECT_TRUE(SameRows(actual.categories[c], expected.categories[c]))
                << of << ": category " << c;
        EXPECT_EQ(actual.choices, expected.choices) << of << ": equipment choices";
        EXPECT_TRUE(SameRows(actual.reopened, expected.reopened)) << of << ": saved workbook";
    }

    void ExpectCategoriesCurrent(const std::string& of)
    {
        const EquipmentChoices shown = items().equipmentChoices;
        for (int c = 1; c < kItemCategoryCount; ++c) {
            const Rows before = TableRows(items().tables[c]);
            items().RebuildCategoryTable(C(c));
            EXPECT_TRUE(SameRows(before, TableRows(items().tables[c]))) << of << ": category " << c;
        }
        EXPECT_EQ(shown, FillEquipmentCombos(items().tables)) << of << ": equipment choices";
    }

    // Runs the steps (undo and redo among them) on one copy and only the edits they leave in
    // the history on another, and compares the two.
    void ExpectSameAsDirect(const std::vector<Edit>& steps, const std::string& name)
    {
        const auto edited = Copy("items-openpyxl.xlsx", "edited.xlsx");
        Open(edited);
        std::vector<Edit> done, undone;
        for (const Edit& step : steps) {
            // An undo or a redo that has something to do leaves every category as its
            // rebuild gives it.
            bool rebuilt = false;
            if (step.op == Op::Undo) {
                items().UndoItem();
                if (!done.empty()) {
                    undone.push_back(done.back());
                    done.pop_back();
                    rebuilt = true;
                }
            } else if (step.op == Op::Redo) {
                items().RedoItem();
                if (!undone.empty()) {
                    done.push_back(undone.back());
                    undone.pop_back();
                    rebuilt = true;
                }
            } else {
                Make(step);
                done.push_back(step);
                undone.clear();
            }
            ASSERT_EQ(items().itemUndoHistory.size(), done.size()) << name;
            ASSERT_EQ(items().itemRedoHistory.size(), undone.size()) << name;
            if (rebuilt)
                ExpectCategoriesCurrent(name);
        }
        const Snapshot afterHistory = Take(edited);

        const auto direct = Copy("items-openpyxl.xlsx", "direct.xlsx");
        Open(direct);
        for (const Edit& edit : done)
            Make(edit);
        ExpectSame(afterHistory, Take(direct), name);
    }
};

const Edit kApply{
    Op::Apply, C::Weapon, 1, {{ItemColumn::Part, u"RING"}, {ItemColumn::Atk, u"007"}}};
const Edit kAdd{Op::Add, C::Body, 2, {{ItemColumn::No, u"3999"}, {ItemColumn::Part, u"HAND"}}};
const Edit kDeleteInCategory{Op::Delete, C::Hand, 1, {}};
const Edit kDeleteInAll{Op::Delete, C::All, 0, {}};
const Edit kUndo{Op::Undo, C::All, 0, {}};
const Edit kRedo{Op::Redo, C::All, 0, {}};

TEST_F(RedoTest, EverySequenceEndsAsItsRemainingEditsMadeDirectly)
{
    const std::vector<std::pair<std::string, std::vector<Edit>>> cases = {
        {"apply undo redo", {kApply, kUndo, kRedo}},
        {"add undo redo", {kAdd, kUndo, kRedo}},
        {"delete in a category, undo, redo", {kDeleteInCategory, kUndo, kRedo}},
        {"delete in All, undo, redo", {kDeleteInAll, kUndo, kRedo}},
        {"three edits, all undone, all redone",
         {kApply, kAdd, kDeleteInCategory, kUndo, kUndo, kUndo, kRedo, kRedo, kRedo}},
        {"redo past the end does nothing", {kAdd, kUndo, kRedo, kRedo}},
        {"undo past the start, then redo", {kDeleteInAll, kUndo, kUndo, kRedo}},
        {"an edit after an undo drops the redo", {kApply, kAdd, kUndo, kDeleteInAll, kRedo}},
        {"redo, undo again", {kAdd, kApply, kUndo, kUndo, kRedo, kUndo, kRedo, kRedo}},
    };
    for (const auto& [name, steps] : cases)
        ExpectSameAsDirect(steps, name);
}

// Random sequences with a fixed seed: picks in every tab, Part changes, numbers the worksheet
// stores in its own form, Nos that stand twice.
TEST_F(RedoTest, RandomSequencesEndAsTheirRemainingEditsMadeDirectly)
{
    std::mt19937 random(1515);
    auto pick = [&](std::uint32_t n) { return int(random() % n); };
    const auto& parts = ComboItems(ItemColumn::Part);
    for (int sequence = 0; sequence < 12; ++sequence) {
        std::vector<Edit> steps;
        for (int s = 0; s < 10; ++s) {
            const int roll = pick(10);
            const std::u16string k = FromUtf8(std::to_string(sequence * 100 + s));
            if (roll < 2) {
                steps.push_back(kUndo);
            } else if (roll < 4) {
                steps.push_back(kRedo);
            } else {
                // Every category keeps rows: the sequence deletes at most a few of 40.
                Edit edit;
                edit.tab = C(pick(kItemCategoryCount));
                edit.row = pick(2);
                if (roll < 6) {
                    edit.op = Op::Apply;
                    edit.sets = {{ItemColumn::NameE, u"e" + k}, {ItemColumn::Atk, u"00" + k}};
                } else if (roll < 8) {
                    edit.op = Op::Add;
                    edit.sets = {{ItemColumn::No, u"9" + k}, {ItemColumn::NameK, u"k" + k}};
                } else {
                    edit.op = Op::Delete;
                }
                if (edit.op != Op::Delete && pick(2) == 0)
                    edit.sets.emplace_back(ItemColumn::Part, parts[std::size_t(pick(8))]);
                steps.push_back(std::move(edit));
            }
        }
        ExpectSameAsDirect(steps, "sequence " + std::to_string(sequence));
    }
}

TEST_F(RedoTest, TheCommandsSayWhetherAndWhatTheyWouldDo)
{
    OpenCopy("items-openpyxl.xlsx");
    EXPECT_FALSE(items().CanUndoItem());
    EXPECT_FALSE(items().CanRedoItem());
    EXPECT_FALSE(items().NextUndo());
    Make(kApply); // picks 1002
    Make(kAdd);
    Make(kDeleteInAll); // 1001
    auto expectStep = [](const std::optional<ItemHistoryStep>& step, ItemUndoKind kind,
                         std::u16string_view no) {
        ASSERT_TRUE(step);
        EXPECT_EQ(step->kind, kind);
        EXPECT_EQ(step->no, no);
    };
    expectStep(items().NextUndo(), ItemUndoKind::Delete, u"1001");
    items().UndoItem();
    items().UndoItem();
    expectStep(items().NextUndo(), ItemUndoKind::Edit, u"1002");
    expectStep(items().NextRedo(), ItemUndoKind::Add, u"3999");
    EXPECT_EQ(ItemEditCaption(items().NextRedo()->kind), u"추가");
    items().RedoItem();
    expectStep(items().NextRedo(), ItemUndoKind::Delete, u"1001");

    // A new edit forgets what was undone; the redo then does nothing.
    Make(kDeleteInCategory);
    EXPECT_FALSE(items().CanRedoItem());
    const Rows sheet = SheetRows();
    items().RedoItem();
    EXPECT_TRUE(SameRows(SheetRows(), sheet));

    // An import forgets both.
    items().UndoItem();
    ASSERT_TRUE(items().CanRedoItem());
    ASSERT_TRUE(form->commands.FinishExcelOpen(0));
    EXPECT_FALSE(items().CanUndoItem());
    EXPECT_FALSE(items().CanRedoItem());
}

// Records of the workbook the tables came from must not be made again in another one.
TEST_F(RedoTest, NothingIsRedoneIntoAWorkbookOpenedSince)
{
    OpenCopy("items-openpyxl.xlsx");
    Make(kDeleteInAll);
    items().UndoItem();
    const Rows all = TableRows(items().All());
    const auto other = Copy("one-sheet.xlsx");
    form->commands.StartExcelOpen(FromUtf8(other.string())); // the sheet dialog then cancelled
    EXPECT_FALSE(items().CanRedoItem());
    EXPECT_FALSE(items().NextRedo());
    items().RedoItem();
    EXPECT_EQ(items().itemRedoHistory.size(), 1u);
    EXPECT_TRUE(SameRows(TableRows(items().All()), all));
}

} // namespace
} // namespace velmora::test
