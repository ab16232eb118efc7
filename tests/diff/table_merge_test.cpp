/*
 * Merges two edited tables against a common base with diff::MergeTables and checks the plan it
 * returns: the merged rows, the single edits that turn OURS into them, and the conflicts.
 * Conflicts and RowsOf turn plans and tables into plain text and rows, so a failure shows readable
 * values. The tests go from clean merges through the planned edits to conflicts, which are merged
 * once left open and once settled for each side. The last ones cover a conflict that settling
 * can't close, and the raw bytes carried along with the records.
 */
#include "diff/table_merge.h"
#include "tables.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using diff::ConflictKind;
using diff::Settle;
using test::Items;
using test::Row;
using test::RowsOf;

// The common ancestor of nearly all merges here, with the fields No, NameK, Atk and Def. The cases
// spell out whole tables, so changing a value here turns their untouched rows into edits.
const diff::RecordTable kBase = Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"},
                                       {"3", "Ring", "1", "1"}});

// "kind key: field base/ours/theirs …" for each conflict.
std::vector<std::string> Conflicts(const diff::MergePlan& plan, const diff::RecordTable& table)
{
    // Indexed by the numeric value of ConflictKind and therefore bound to the order of its
    // enumerators. In the paired names OURS comes first: "removed/changed" means OURS removed the
    // record and THEIRS changed it.
    static const char* kNames[] = {"both changed", "removed/changed", "changed/removed",
                                   "both added", "key taken"};
    std::vector<std::string> lines;
    for (const auto& c : plan.conflicts) {
        // A side that lacks the record leaves its place between the slashes empty. "Def:5//6"
        // reads as base 5, no record in OURS and 6 in THEIRS.
        std::string line = std::string(kNames[int(c.kind)]) + " " + ToUtf8(c.key);
        for (const auto& f : c.fields)
            line += " " + ToUtf8(table.fields[f.field]) + ":" + ToUtf8(f.base) + "/" +
                    ToUtf8(f.ours) + "/" + ToUtf8(f.theirs);
        lines.push_back(line);
    }
    return lines;
}

TEST(TableMerge, KeepsWhatEachSideChanged)
{
    // The expected rows stand in OURS' order, with an item added by THEIRS placed after the record
    // it follows there: Axe comes after Sword, ahead of Helm. Edits are matched to records and not
    // to row numbers, so Helm renumbered to 20 by THEIRS still receives the Def 6 that OURS gave
    // to No 2.
    struct Case
    {
        const char* name;
        diff::RecordTable ours, theirs;
        std::vector<Row> expected;
    } cases[] = {
        {"nothing changed", kBase, kBase, RowsOf(kBase)},
        {"THEIRS alone changed a field", kBase,
         Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}},
        {"OURS alone changed a field",
         Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}), kBase,
         {{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}},
        {"different fields of one item",
         Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Blade", "10", "3"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {{"1", "Blade", "12", "3"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}},
        {"the same change on both sides",
         Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}},
        {"each side added an item",
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"5", "Axe", "8", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {{"1", "Sword", "10", "0"}, {"5", "Axe", "8", "0"}, {"2", "Helm", "0", "5"},
          {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}}},
        {"both added the same item alike",
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}}),
         {{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}}},
        {"THEIRS removed an item OURS left alone", kBase,
         Items({{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}),
         {{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}},
        {"OURS removed, THEIRS changed another",
         Items({{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "2", "1"}}),
         {{"1", "Sword", "10", "0"}, {"3", "Ring", "2", "1"}}},
        {"both removed it", Items({{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}),
         {{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}},
        {"THEIRS renumbered an item OURS changed",
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "6"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"20", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {{"1", "Sword", "10", "0"}, {"20", "Helm", "0", "6"}, {"3", "Ring", "1", "1"}}},
        {"OURS sorted the rows, THEIRS changed one: OURS' order stays",
         Items({{"3", "Ring", "1", "1"}, {"2", "Helm", "0", "5"}, {"1", "Sword", "10", "0"}}),
         Items({{"1", "Sword", "11", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {{"3", "Ring", "1", "1"}, {"2", "Helm", "0", "5"}, {"1", "Sword", "11", "0"}}},
        {"THEIRS sorted the rows: OURS' order stays", kBase,
         Items({{"3", "Ring", "1", "1"}, {"2", "Helm", "0", "5"}, {"1", "Sword", "10", "0"}}),
         RowsOf(kBase)},
        {"THEIRS emptied the table", kBase, Items({}), {}},
    };
    for (const auto& c : cases) {
        const auto plan = diff::MergeTables(kBase, c.ours, c.theirs);
        // Rows alone wouldn't be enough: a conflict could leave OURS' value standing and still
        // match the expected rows. The list of conflicts must be empty as well.
        EXPECT_EQ(Conflicts(plan, kBase), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(RowsOf(plan.result), c.expected) << c.name;
    }
    // An empty base: all that either side has is new.
    const auto plan = diff::MergeTables(Items({}), Items({{"1", "A", "1", "1"}}),
                                        Items({{"2", "B", "2", "2"}}));
    // Neither row exists in the base, so neither counts as removed by the other side. OURS' row
    // comes first and THEIRS' addition follows it.
    EXPECT_EQ(RowsOf(plan.result), (std::vector<Row>{{"1", "A", "1", "1"}, {"2", "B", "2", "2"}}));
}

TEST(TableMerge, PlansOnlyTheEditsThatBringTheirsIntoOurs)
{
    // OURS raised Sword's Atk to 12 and added Cap. THEIRS set Sword's Def to 3, removed Helm and
    // added Axe, so a write, a removal and an addition are each needed once.
    const auto ours = Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"},
                             {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}});
    const auto theirs = Items({{"1", "Sword", "10", "3"}, {"3", "Ring", "1", "1"},
                               {"5", "Axe", "8", "0"}});
    const auto plan = diff::MergeTables(kBase, ours, theirs, Settle::None, diff::AddAt::End);
    // Sword differs from THEIRS in Atk as well, but that 12 is OURS' own change and stays. The
    // only write is Def, field 3 of row 0.
    ASSERT_EQ(plan.writes.size(), 1u);
    EXPECT_EQ(plan.writes[0].row, 0);
    EXPECT_EQ(plan.writes[0].field, 3);
    EXPECT_EQ(plan.writes[0].text, u"3");
    // Row 1 is Helm, counted in OURS as it stands before any edit.
    EXPECT_EQ(plan.removals, std::vector<int>{1});
    ASSERT_EQ(plan.additions.size(), 1u);
    // Row 3 is Cap, the last row of OURS, and the number still counts the removed Helm. Whoever
    // applies the plan must not shift the rows before placing the additions, or must adjust the
    // numbers.
    EXPECT_EQ(plan.additions[0].after, 3) << "at the end, as Add puts it";
    EXPECT_EQ(RowsOf(plan.result), (std::vector<Row>{{"1", "Sword", "12", "3"},
                                                     {"3", "Ring", "1", "1"},
                                                     {"4", "Cap", "0", "1"},
                                                     {"5", "Axe", "8", "0"}}));
    // Both sides differ from the base but agree with each other, so there is nothing to bring into
    // OURS.
    EXPECT_EQ(diff::MergeTables(kBase, ours, ours).Changes(), false);
}

TEST(TableMerge, ReportsEveryKindOfConflictFieldByField)
{
    // Each case gives the conflicts of the open merge and the rows after settling for either side.
    // Settling decides just the disputed fields: Sword's Atk becomes 12 or 15, while Def is 2 both
    // times because THEIRS alone changed it. In a renumbering conflict the key shown is the
    // base's, here 2, and not 7 or 8. For two additions the shared No 4 isn't listed, as only
    // fields that differ are in dispute.
    struct Case
    {
        const char* name;
        diff::RecordTable ours, theirs;
        std::vector<std::string> conflicts;
        std::vector<Row> takingOurs, takingTheirs;
    } cases[] = {
        {"one field, two values",
         Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "15", "2"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {"both changed 1 Atk:10/12/15"},
         {{"1", "Sword", "12", "2"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}},
         {{"1", "Sword", "15", "2"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}},
        {"two numbers for one item",
         Items({{"1", "Sword", "10", "0"}, {"7", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"8", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {"both changed 2 No:2/7/8"},
         {{"1", "Sword", "10", "0"}, {"7", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}},
         {{"1", "Sword", "10", "0"}, {"8", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}},
        {"OURS removed what THEIRS changed",
         Items({{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "6"}, {"3", "Ring", "1", "1"}}),
         {"removed/changed 2 Def:5//6"},
         {{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}},
         {{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "6"}, {"3", "Ring", "1", "1"}}},
        {"OURS changed what THEIRS removed",
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "1", "5"}, {"3", "Ring", "1", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}),
         {"changed/removed 2 Atk:0/1/"},
         {{"1", "Sword", "10", "0"}, {"2", "Helm", "1", "5"}, {"3", "Ring", "1", "1"}},
         {{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}},
        {"two additions with one No",
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}}),
         Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Hat", "0", "2"}}),
         {"both added 4 NameK:/Cap/Hat Def:/1/2"},
         {{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Cap", "0", "1"}},
         {{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}, {"4", "Hat", "0", "2"}}},
    };
    for (const auto& c : cases) {
        // The same input is merged three times. Without a settlement the plan must stay open; with
        // Settle::Ours or Settle::Theirs it must be closed and have the rows of that choice.
        const auto open = diff::MergeTables(kBase, c.ours, c.theirs);
        EXPECT_EQ(Conflicts(open, kBase), c.conflicts) << c.name;
        EXPECT_TRUE(open.Open()) << c.name;
        const auto ours = diff::MergeTables(kBase, c.ours, c.theirs, Settle::Ours);
        EXPECT_FALSE(ours.Open()) << c.name;
        EXPECT_EQ(RowsOf(ours.result), c.takingOurs) << c.name;
        const auto theirs = diff::MergeTables(kBase, c.ours, c.theirs, Settle::Theirs);
        EXPECT_FALSE(theirs.Open()) << c.name;
        // Settling for THEIRS can also bring back or drop a whole record: the Helm that OURS
        // removed returns between Sword and Ring, and the one that THEIRS removed goes.
        EXPECT_EQ(RowsOf(theirs.result), c.takingTheirs) << c.name;
    }
}

// THEIRS renumbers Helm from 2 to 9, while OURS gave 9 to a new Cap. These are two different
// items, so preferring one side's value for a field doesn't answer which of them may keep the No.
TEST(TableMerge, ARenumberingOntoANoTheOtherSideAddedIsNeverSettled)
{
    const auto ours = Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"},
                             {"3", "Ring", "1", "1"}, {"9", "Cap", "0", "1"}});
    const auto theirs = Items({{"1", "Sword", "10", "0"}, {"9", "Helm", "0", "5"},
                               {"3", "Ring", "1", "1"}});
    // The conflict must be reported alike under all three settings and keep the plan open. It
    // carries the contested key 9 and no fields.
    for (Settle settle : {Settle::None, Settle::Ours, Settle::Theirs}) {
        const auto plan = diff::MergeTables(kBase, ours, theirs, settle);
        EXPECT_EQ(Conflicts(plan, kBase), std::vector<std::string>{"key taken 9"});
        EXPECT_TRUE(plan.Open());
    }
}

TEST(TableMerge, PutsTheirAdditionsAfterTheRecordTheyFollowAndKeepsKeptRecordsBytes)
{
    // Gives each row a recognisable raw text made of its No and NameK, such as "raw 1Sword". It is
    // pushed in row order because raw runs parallel to rows: entry n belongs to row n.
    auto withRaw = [](diff::RecordTable table) {
        for (const auto& row : table.rows)
            table.raw.push_back("raw " + ToUtf8(row[0]) + ToUtf8(row[1]));
        return table;
    };
    const auto base = withRaw(kBase);
    const auto ours = withRaw(Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"},
                                     {"3", "Ring", "1", "1"}}));
    // Dagger stands before the first shared record and Hood between Helm and Ring, which covers an
    // addition with no predecessor and one with a predecessor. Ring's Def goes from 1 to 2, so
    // that record is written.
    const auto theirs = withRaw(Items({{"0", "Dagger", "1", "0"}, {"1", "Sword", "10", "0"},
                                       {"2", "Helm", "0", "5"}, {"25", "Hood", "0", "2"},
                                       {"3", "Ring", "1", "2"}}));
    const auto plan = diff::MergeTables(base, ours, theirs);
    // Without AddAt::End the additions take their place from THEIRS: Dagger goes to the top and
    // Hood directly behind Helm.
    EXPECT_EQ(RowsOf(plan.result),
              (std::vector<Row>{{"0", "Dagger", "1", "0"}, {"1", "Sword", "10", "0"},
                                {"2", "Helm", "0", "5"}, {"25", "Hood", "0", "2"},
                                {"3", "Ring", "1", "2"}}));
    // Untouched records keep their raw text and added ones bring THEIRS' along. Ring's is empty
    // because its old bytes would still hold Def 1, so they can't be reused after the write.
    EXPECT_EQ(plan.result.raw, (std::vector<std::string>{"raw 0Dagger", "raw 1Sword",
                                                         "raw 2Helm", "raw 25Hood", ""}))
        << "a written record is encoded again";
}

} // namespace
} // namespace velmora
