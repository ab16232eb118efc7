// Rows pasted from a spreadsheet into the item lists: read with or without their captions'
// line, then added as Add adds them (the No check, the row limit, one undo record a row), with
// the rows left out named and told why.
#include "items/item_paste.h"
#include "items/item_workbook.h"
#include "workbook/workbook_link.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

using C = ItemColumn;

// A tab-separated item row: No, NameK, Part, the rest zeros and the combos' first entries.
std::u16string Line(std::u16string_view no, std::u16string_view name, std::u16string_view part)
{
    // The five cells joined here fill the columns in front of ImgIdx, where the loop takes over,
    // so a line comes to kItemColumnCount cells with tabs between them and a newline to close it.
    std::u16string line = std::u16string(no) + u"\t" + std::u16string(name) + u"\tEn\t" +
                          std::u16string(part) + u"\t무기";
    for (int c = int(C::ImgIdx); c < kItemColumnCount; ++c)
        line += c == int(C::AtkType)    ? u"\t장검"
                : c == int(C::MoveType) ? u"\tLAND"
                : c == int(C::Magic)    ? u"\tNONE"
                                        : u"\t0";
    return line + u"\n";
}

std::u16string Captions()
{
    std::u16string line;
    for (int c = 0; c < kItemColumnCount; ++c)
        line += (c ? u"\t" : u"") + std::u16string(ItemColumnName(c));
    return line + u"\n";
}

TEST(PastedItems, TakeTwentyCellsARowWithOrWithoutTheCaptions)
{
    // Captions as a list shows them. A first line made of these counts as a heading, just as one
    // made of the ItemColumnName names does.
    const std::vector<std::u16string> listCaptions = {
        u"번호",  u"이름",    u"영문",     u"Part",     u"Type",   u"ImgIdx", u"Atk",
        u"Def",   u"Matk",    u"Mdef",     u"HP",       u"AtkSpd", u"Weight", u"MoveSpd",
        u"Range", u"AtkType", u"MoveType", u"CoolTime", u"Mana",   u"Magic"};
    std::u16string listLine;
    for (const auto& caption : listCaptions)
        listLine += (listLine.empty() ? u"" : u"\t") + caption;
    const struct
    {
        const char* what;
        std::u16string text;
        std::vector<int> lines;
        bool refused = false;
        bool pastMagic = false;
    } cases[] = {
        {"rows alone", Line(u"1", u"a", u"WEAPON") + Line(u"2", u"b", u"HEAD"), {1, 2}},
        {"under the column names", Captions() + Line(u"1", u"a", u"WEAPON"), {2}},
        {"under the list's captions", listLine + u"\n" + Line(u"1", u"a", u"WEAPON"), {2}},
        {"empty lines left out", u"\n" + Line(u"1", u"a", u"WEAPON") + u"\t\t\n", {2}},
        {"a short line", Line(u"1", u"a", u"WEAPON") + u"3\tshort\n", {}, true},
        {"no rows at all", Captions(), {}, true},
        {"one word", u"dagger", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PastedItems pasted = ReadPastedItems(c.text, listCaptions);
        // Each row read has its line number at the same position. One short line refuses the whole
        // text, so the good row ahead of it is not returned either.
        EXPECT_EQ(pasted.lines, c.lines);
        EXPECT_EQ(pasted.rows.size(), c.lines.size());
        EXPECT_EQ(pasted.refusal.empty(), !c.refused);
    }
    std::u16string wide = Line(u"1", u"a", u"WEAPON");
    // Inserting one place before the end puts the extra cell ahead of the newline, which makes it
    // cell 21 of the same line. The row is still read with its Magic cell intact; the flag tells
    // of the surplus.
    wide.insert(wide.size() - 1, u"\textra");
    const PastedItems pasted = ReadPastedItems(wide, listCaptions);
    EXPECT_TRUE(pasted.cellsPastMagic);
    ASSERT_EQ(pasted.rows.size(), 1u);
    EXPECT_EQ(pasted.rows[0][int(C::NameK)], u"a");
    EXPECT_EQ(pasted.rows[0][int(C::Magic)], u"NONE");
    EXPECT_FALSE(ReadPastedItems(Line(u"1", u"a", u"WEAPON") + u"\t\t\n", {}).cellsPastMagic);
}

class ItemPasteTest : public ItemWorkbookTest
{
protected:
    PastedItems Read(const std::u16string& text)
    {
        return ReadPastedItems(text, items().All().Columns());
    }
};

TEST_F(ItemPasteTest, AddsEachRowAsAddDoesAndLeavesOutTheNosTaken)
{
    // The workbook starts with Nos 101 and 201 in worksheet rows 2 and 3.
    OpenCopy("one-sheet.xlsx");
    const PastedItems pasted =
        Read(Captions() + Line(u"101", u"again", u"WEAPON") + Line(u"301", u"반지", u"RING") +
             Line(u"302", u"신발", u"FOOT") + Line(u"301", u"twice", u"RING"));
    ASSERT_EQ(pasted.rows.size(), 4u);
    const PastePlan plan = items().PlanPaste(pasted.rows);
    EXPECT_TRUE(plan.refusal.empty());
    // Indexes into pasted.rows, not line numbers: 301 and 302 are entries 1 and 2.
    EXPECT_EQ(plan.added, (std::vector<int>{1, 2}));
    ASSERT_EQ(plan.left.size(), 2u);
    EXPECT_EQ(plan.left[0].why, PasteLeftOut::NoTaken);
    EXPECT_EQ(plan.left[1].why, PasteLeftOut::NoTwice);
    EXPECT_EQ(DescribeLeftOut(plan, pasted).Text(),
              u"2행 (No 101): 같은 No의 아이템이 있습니다\n"
              u"5행 (No 301): 붙여 넣은 앞의 행에 같은 No가 있습니다");

    // PasteItems gets the rows and not the plan, so its count has to agree with what PlanPaste
    // foretold on the same tables.
    EXPECT_EQ(items().PasteItems(pasted.rows), 2);
    EXPECT_EQ(Nos(items().All()), (std::vector<std::u16string>{u"101", u"201", u"301", u"302"}));
    // SheetCell takes the column first, both counted from 1. The new items follow the last used
    // row in rows 4 and 5.
    EXPECT_EQ(SheetCell(1, 4), u"301");
    EXPECT_EQ(SheetCell(2, 5), u"신발");
    EXPECT_EQ(Nos(items().tables[int(ItemCategory::Ring)]), (std::vector<std::u16string>{u"301"}));
    // No box for the Nos left out: the question named them.
    EXPECT_TRUE(form->messages.messages.empty());
    EXPECT_EQ(form->messages.notes.back(), u"붙여 넣기: 아이템 2개 추가, 2행은 추가하지 않음");
    // One undo a row, the last first.
    ASSERT_EQ(items().itemUndoHistory.size(), 2u);
    items().UndoItem();
    EXPECT_EQ(Nos(items().All()), (std::vector<std::u16string>{u"101", u"201", u"301"}));
    EXPECT_EQ(SheetCell(1, 5), u"");
}

TEST_F(ItemPasteTest, RowsPastTheLastOneReadAreLeftOutTogether)
{
    const auto book = Copy("one-sheet.xlsx");
    Open(book);
    // The used range ends two rows before the last one read.
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(21, 2998, u"note"));
    std::u16string text;
    for (int i = 0; i < 6; ++i)
        text += Line(std::u16string(u"50") + char16_t(u'0' + i), u"n", u"ETC");
    const PastedItems pasted = Read(text);
    const PastePlan plan = items().PlanPaste(pasted.rows);
    EXPECT_EQ(plan.added, (std::vector<int>{0, 1}));
    ASSERT_EQ(plan.left.size(), 4u);
    EXPECT_EQ(DescribeLeftOut(plan, pasted).Text(), u"3–6행: 워크시트가 3000행을 넘게 됩니다");
    EXPECT_EQ(items().PasteItems(pasted.rows), 2);
    EXPECT_EQ(SheetCell(1, 3000), u"501");
    EXPECT_EQ(items().All().RowCount(), 4);
    // Named one by one up to a count, then how many more.
    PastePlan many;
    PastedItems rows;
    // Twelve lines left out with a limit of 3: three are named singly, although they share a
    // reason and a No, and the rest is counted, 12 - 3 = 9.
    for (int i = 0; i < 12; ++i) {
        rows.rows.push_back({});
        rows.rows.back()[0] = u"7";
        rows.lines.push_back(i + 1);
        many.left.push_back({i, PasteLeftOut::NoTaken});
    }
    const std::u16string told = DescribeLeftOut(many, rows, 3).Text();
    EXPECT_EQ(told, u"1행 (No 7): 같은 No의 아이템이 있습니다\n2행 (No 7): 같은 No의 아이템이 "
                    u"있습니다\n3행 (No 7): 같은 No의 아이템이 있습니다\n그 밖에 9행");
}

TEST_F(ItemPasteTest, NothingIsPastedWithoutTheWorkbooksItems)
{
    // A new form that has opened no workbook: the plan is refused as a whole, PasteItems returns
    // 0, and the last note says that nothing was pasted.
    form = std::make_unique<FormSession>();
    const PastedItems pasted = ReadPastedItems(Line(u"1", u"a", u"WEAPON"), {});
    EXPECT_FALSE(items().PlanPaste(pasted.rows).refusal.empty());
    EXPECT_EQ(items().PasteItems(pasted.rows), 0);
    EXPECT_EQ(items().All().RowCount(), 0);
    EXPECT_NE(form->messages.notes.back().find(u"붙여 넣지 않았습니다"), std::u16string::npos);
}

} // namespace
} // namespace velmora::test
