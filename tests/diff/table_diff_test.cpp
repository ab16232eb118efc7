/*
 * Compares pairs of small tables with diff::DiffTables and checks the result as lines of text.
 * Summary flattens a TableDiff into a fixed order: record changes first, then added and removed
 * columns, column reordering and the count of moved rows. An expected list therefore checks the
 * order as well as the content, and an empty list means no difference of these kinds. The tests
 * cover matching by key, by the remaining fields when the key changed, and by names first.
 */
#include "diff/table_diff.h"
#include "tables.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using diff::ChangeKind;
using test::Items;

// A change as "kind key: field old>new, …" (the key of the old side, or the new for additions).
std::vector<std::string> Summary(const diff::RecordTable& oldTable,
                                 const diff::RecordTable& newTable)
{
    const diff::TableDiff d = diff::DiffTables(oldTable, newTable);
    std::vector<std::string> lines;
    for (const auto& change : d.changes) {
        // Indexed by the numeric value of ChangeKind, so the names must stay in the order of its
        // enumerators.
        static const char* kNames[] = {"added", "removed", "changed", "renumbered"};
        std::string line = kNames[int(change.kind)];
        // An added record has a negative oldRow, so its key has to come from the new table;
        // reading the old one would index before its first row.
        line += " " + ToUtf8(change.oldRow >= 0 ? oldTable.Key(change.oldRow)
                                                : newTable.Key(change.newRow));
        // For added and removed records the key alone is printed. The field numbers of the others
        // are looked up in the new table, whose columns may stand in another order than the old
        // ones.
        if (change.kind == ChangeKind::Changed || change.kind == ChangeKind::Renumbered)
            for (const auto& f : change.fields)
                line += " " + ToUtf8(newTable.fields[f.field]) + ":" + ToUtf8(f.before) + ">" +
                        ToUtf8(f.after);
        lines.push_back(line);
    }
    for (int f : d.addedFields)
        lines.push_back("+column " + ToUtf8(newTable.fields[f]));
    for (int f : d.removedFields)
        lines.push_back("-column " + ToUtf8(oldTable.fields[f]));
    if (d.fieldsReordered)
        lines.push_back("columns reordered");
    // The count appears only when it isn't zero. Reversing three rows gives "moved 2", since one
    // of them can be taken as having stayed in place.
    if (d.movedRows)
        lines.push_back("moved " + std::to_string(d.movedRows));
    return lines;
}

TEST(TableDiff, TellsEveryKindOfChange)
{
    const auto base = Items({{"1", "Sword", "10", "0"}, {"2", "Helm", "0", "5"},
                             {"3", "Ring", "1", "1"}});
    // Each newTable is compared with base. A changed No counts as a renumbering only if the other
    // fields agree: 2 to 20 with Def still 5 is "renumbered", but with Def 6 it becomes one
    // addition and one removal.
    struct Case
    {
        const char* name;
        diff::RecordTable newTable;
        std::vector<std::string> expected;
    } cases[] = {
        {"equal", base, {}},
        {"a field", Items({{"1", "Sword", "12", "0"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {"changed 1 Atk:10>12"}},
        {"two fields of one item, the name among them",
         Items({{"1", "Blade", "10", "3"}, {"2", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {"changed 1 NameK:Sword>Blade Def:0>3"}},
        {"added at the end and in the middle",
         Items({{"1", "Sword", "10", "0"}, {"7", "Axe", "9", "0"}, {"2", "Helm", "0", "5"},
                {"3", "Ring", "1", "1"}, {"8", "Cap", "0", "1"}}),
         {"added 7", "added 8"}},
        {"removed", Items({{"1", "Sword", "10", "0"}, {"3", "Ring", "1", "1"}}), {"removed 2"}},
        {"renumbered: the No alone changed",
         Items({{"1", "Sword", "10", "0"}, {"20", "Helm", "0", "5"}, {"3", "Ring", "1", "1"}}),
         {"renumbered 2 No:2>20"}},
        {"a new No with other fields is another item",
         Items({{"1", "Sword", "10", "0"}, {"20", "Helm", "0", "6"}, {"3", "Ring", "1", "1"}}),
         {"added 20", "removed 2"}},
        {"rows moved by a sort: no item changed",
         Items({{"3", "Ring", "1", "1"}, {"2", "Helm", "0", "5"}, {"1", "Sword", "10", "0"}}),
         {"moved 2"}},
        {"sorted and one changed",
         Items({{"3", "Ring", "1", "1"}, {"2", "Helm", "0", "6"}, {"1", "Sword", "10", "0"}}),
         {"changed 2 Def:5>6", "moved 2"}},
        {"emptied", Items({}), {"removed 1", "removed 2", "removed 3"}},
        {"a column added and the others moved: told once, the items compared by name",
         Items({{"1", "10", "Sword", "0", "x"}, {"2", "0", "Helm", "5", ""}, {"3", "1", "Ring", "1", ""}},
               {"No", "Atk", "NameK", "Def", "Memo"}),
         {"+column Memo", "columns reordered"}},
        {"a column removed",
         Items({{"1", "Sword", "10"}, {"2", "Helm", "0"}, {"3", "Ring", "1"}}, {"No", "NameK", "Atk"}),
         {"-column Def"}},
    };
    for (const auto& c : cases) {
        // The case's name is printed on failure, as the loop would otherwise not tell which case
        // broke.
        EXPECT_EQ(Summary(base, c.newTable), c.expected) << c.name;
    }
    EXPECT_EQ(Summary(Items({}), Items({})), std::vector<std::string>{}) << "both empty";
    EXPECT_EQ(Summary(Items({}), Items({{"5", "New", "1", "1"}})),
              std::vector<std::string>{"added 5"});
}

TEST(TableDiff, MatchesRepeatedKeysInTheirOrder)
{
    // A No that stands twice (a mistake the check reports) pairs first with first.
    const auto oldTable = Items({{"1", "A", "1", "1"}, {"1", "B", "2", "2"}});
    // The rows pair as A with A and B with B, so the one difference is B's Atk, 2 to 3. Pairing
    // across would report names as changed too.
    EXPECT_EQ(Summary(oldTable, Items({{"1", "A", "1", "1"}, {"1", "B", "3", "2"}})),
              std::vector<std::string>{"changed 1 Atk:2>3"});
    // The first old row takes the single new one, which leaves the second without a partner, so it
    // is removed.
    EXPECT_EQ(Summary(oldTable, Items({{"1", "A", "1", "1"}})),
              std::vector<std::string>{"removed 1"});
}

TEST(TableDiff, KnowsACharacterByItsNamesWhenItsIdxChanged)
{
    auto characters = [](std::initializer_list<test::Row> rows) {
        auto table = Items(rows, {"Idx", "NameK", "NameE", "Weapon"});
        // Fields 1 and 2 are NameK and NameE. With identityFirst set they are matched before the
        // key, so a character is followed to its new Idx instead of being compared with whoever
        // now holds the old one.
        table.identityFields = {1, 2};
        table.identityFirst = true;
        return table;
    };
    const auto before = characters({{"0", "전사", "Warrior", "1001"}, {"1", "궁수", "Archer", "1005"}});
    const auto after = characters({{"0", "궁수", "Archer", "1006"}, {"1", "전사", "Warrior", "1001"}});
    // The Archer went from Idx 1 to 0 and also changed its weapon, so it is "changed", with Idx
    // among its fields. The Warrior differs in Idx alone and is "renumbered". Both lines show the
    // old Idx, and two swapped rows count as one move.
    EXPECT_EQ(Summary(before, after),
              (std::vector<std::string>{"changed 1 Idx:1>0 Weapon:1005>1006", "renumbered 0 Idx:0>1",
                                        "moved 1"}));
}

} // namespace
} // namespace velmora
