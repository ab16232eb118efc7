#include "item_workbook.h"

#include "common/text.h"
#include "workbook/workbook_link.h"

namespace velmora::test {
namespace {

using C = ItemCategory;

// The openpyxl workbook's item rows by category, in worksheet order.
const std::array<std::vector<std::u16string>, kItemCategoryCount> kImportedNos = {{
    {},
    {u"1001", u"1002", u"1003", u"1004", u"1005", u"1006", u"1007", u"1008", u"1001"},
    {u"2001", u"2002", u"2003", u"2004", u"2005"},
    {u"3001", u"3002", u"3003", u"3004", u"3005"},
    {u"4001", u"4002", u"4003", u"4004"},
    {u"5001", u"5002", u"5003"},
    {u"6001", u"6002", u"6003"},
    {u"7001", u"7002", u"7003", u"7004", u"7005"},
    // "etc", the empty Part and "SHIELD" land here on import
    {u"8001", u"8002", u"8003", u"9001", u"9002", u"9003"},
}};

struct WorkbookCase
{
    const char* file;
    int columns; // the LibreOffice copy adds an empty U and the formula column V
};

// By file: the default printer puts the bytes, a pointer among them, into every ctest name.
void PrintTo(const WorkbookCase& c, std::ostream* out)
{
    *out << c.file;
}

class ImportTest : public ItemWorkbookTest, public ::testing::WithParamInterface<WorkbookCase>
{
};

TEST_P(ImportTest, FillsTheNineTablesTheImageTableAndTheEquipmentChoices)
{
    OpenCopy(GetParam().file);
    const Rows expected = ReadTsv(DataPath("items/items-openpyxl.tsv"));
    const ItemTable& all = items().All();
    ASSERT_EQ(all.ColumnCount(), GetParam().columns);
    ASSERT_EQ(all.RowCount(), 40);
    for (int r = 0; r <= 40; ++r) {
        auto row = TableRows(all)[std::size_t(r)];
        row.resize(kItemColumnCount);
        EXPECT_EQ(row, expected[std::size_t(r)]) << "row " << r;
    }
    for (int c = 1; c < kItemCategoryCount; ++c) {
        EXPECT_EQ(Nos(items().tables[c]), kImportedNos[c]) << "category " << c;
        EXPECT_EQ(items().categoryRowCount[c], int(kImportedNos[c].size()));
        EXPECT_EQ(items().tables[c].Columns(), all.Columns());
    }
    // Entry k of a box is NameK of category row k.
    const auto& combos = form->characters.combos;
    EXPECT_EQ(combos[0].entries.size(), 9u);
    EXPECT_EQ(combos[0].entries[8], u"녹슨 단검");
    EXPECT_EQ(combos[7].entries[4], u"이름 없는 돌");

    // Worksheet 2 through its last used row; the item worksheet is current again.
    EXPECT_EQ(TableRows(form->images.imageTable),
              (Rows{{u"Index", u"FileName", u"FrameNums", u"Width", u"Height"},
                    {u"0", u"sword_4f.png", u"4", u"128", u"40"},
                    {u"1", u"helm_2f.bmp", u"2", u"64", u"40"},
                    {u"2", u"armor_3f.tga", u"3", u"96", u"40"},
                    {u"3", u"ring_1f.png", u"1", u"32", u"32"},
                    {u"4", u"boots_4f.bmp", u"4", u"128", u"40"},
                    {u"5", u"staff_6f.tga", u"6", u"192", u"40"}}));
    EXPECT_EQ(WorkbookLink::Instance().CurrentSheet(), 1);
    EXPECT_EQ(WorkbookLink::Instance().ChosenSheet(), 1);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, ImportTest,
                         ::testing::Values(WorkbookCase{"items-openpyxl.xlsx", 20},
                                           WorkbookCase{"items-libreoffice.xlsx", 22}));

using TabTest = ItemWorkbookTest;

TEST_F(TabTest, ShowingACategoryRebuildsItFromTheWorksheetByItsExactKey)
{
    OpenCopy("items-openpyxl.xlsx");
    Pick(C::Etc, -1);
    EXPECT_EQ(items().currentTab, int(C::Etc));
    // "etc", the empty Part and "SHIELD" are no "ETC"; they stay in All.
    EXPECT_EQ(Nos(items().tables[int(C::Etc)]),
              (std::vector<std::u16string>{u"8001", u"8002", u"8003"}));
    EXPECT_EQ(items().categoryRowCount[int(C::Etc)], 3);
    EXPECT_EQ(items().All().RowCount(), 40);
    // The other counts stay as the import left them.
    EXPECT_EQ(items().categoryRowCount[int(C::Weapon)], 9);
}

TEST_F(TabTest, ShowingAllRebuildsNothing)
{
    OpenCopy("items-openpyxl.xlsx");
    items().tables[0].SetCell(0, 1, u"edited in memory");
    items().tables[int(C::Etc)].DeleteAllRows();
    Pick(C::All, -1);
    EXPECT_EQ(items().All().Cell(0, 1), u"edited in memory");
    EXPECT_EQ(items().tables[int(C::Etc)].RowCount(), 0);
}

using ReimportTest = ItemWorkbookTest;

TEST_F(ReimportTest, ASecondWorkbookReplacesColumnsRowsImagesAndTheUndoHistory)
{
    OpenCopy("items-libreoffice.xlsx");
    Pick(C::Ring, 0);
    items().SetFieldText(int(ItemColumn::Atk), u"77");
    items().ApplyItem();
    ASSERT_EQ(items().itemUndoHistory.size(), 1u);
    ASSERT_EQ(items().selectedItemRow, 0);

    const auto other = Copy("one-sheet.xlsx");
    ASSERT_TRUE(form->commands.ExcelOpen(FromUtf8(other.string()), 0));
    EXPECT_EQ(items().All().ColumnCount(), 20);
    EXPECT_EQ(Nos(items().All()), (std::vector<std::u16string>{u"101", u"201"}));
    // A record of the old rows must not be applied to the new ones.
    EXPECT_TRUE(items().itemUndoHistory.empty());
    items().UndoItem();
    EXPECT_TRUE(SameRows(SheetRows(), ReadTsv(DataPath("items/one-sheet.tsv"))));
    // The tab stays; the pick and the fields go, or an Apply would write the old workbook's
    // item into this one's row of that number.
    EXPECT_EQ(items().currentTab, int(C::Ring));
    EXPECT_EQ(items().selectedItemRow, -1);
    EXPECT_EQ(items().FieldText(int(ItemColumn::Atk)), u"");
    EXPECT_EQ(items().FieldText(int(ItemColumn::No)), u"");
}

using OpenTest = ItemWorkbookTest;

TEST_F(OpenTest, NoSheetChosenImportsNothingAndLeavesTheTablesAsTheyWere)
{
    OpenCopy("items-libreoffice.xlsx");
    const Rows before = TableRows(items().All());
    const auto other = Copy("items-openpyxl.xlsx", "other.xlsx");
    // OK on an empty list or without a choice; a position the list does not have.
    for (int choice : {-1, 7}) {
        EXPECT_FALSE(form->commands.ExcelOpen(FromUtf8(other.string()), choice)) << choice;
        EXPECT_TRUE(SameRows(TableRows(items().All()), before));
        EXPECT_EQ(form->images.imageTable.RowCount(), 6);
    }
    // The tables belong to the workbook opened before: nothing of them reaches this one.
    Pick(ItemCategory::Ring, 0);
    items().SetFieldText(int(ItemColumn::NameE), u"Written into the wrong workbook");
    items().ApplyItem();
    items().AddItem();
    items().DeleteItem();
    form->images.OnImageInfoDblClk(0);
    form->images.DeleteImageInfo();
    form->commands.ExcelSave();
    Open(other);
    EXPECT_TRUE(SameRows(TableRows(items().All()), ReadTsv(DataPath("items/items-openpyxl.tsv"))));
    EXPECT_EQ(form->images.imageTable.RowCount(), 6);
}

TEST_F(OpenTest, AWorkbookWithoutASecondWorksheetGivesAnEmptyImageTable)
{
    OpenCopy("one-sheet.xlsx");
    EXPECT_FALSE(items().ImageTableRead());
    EXPECT_EQ(form->images.imageTable.ColumnCount(), 0);
    EXPECT_EQ(form->images.imageTable.RowCount(), 0);
    // Nothing goes over the item rows at the save.
    Pick(C::All, 0);
    items().SetFieldText(int(ItemColumn::NameE), u"Edited");
    items().ApplyItem();
    form->images.AddImageInfo();
    EXPECT_TRUE(form->commands.ExcelSave());
    Open(dir / "one-sheet.xlsx");
    EXPECT_EQ(items().All().Cell(0, int(ItemColumn::NameE)), u"Edited");
    EXPECT_EQ(items().All().Cell(1, int(ItemColumn::No)), u"201");
}

TEST_F(OpenTest, TheImageSheetChosenAsItemSheetIsNotReadTwice)
{
    OpenCopy("items-openpyxl.xlsx", 1);
    EXPECT_FALSE(items().ImageTableRead());
    EXPECT_EQ(form->images.imageTable.RowCount(), 0);
    ASSERT_EQ(items().All().RowCount(), 6);
    Pick(C::All, 2);
    items().SetFieldText(int(ItemColumn::NameK), u"plate.tga");
    items().ApplyItem();
    EXPECT_TRUE(form->commands.ExcelSave());
    Open(dir / "items-openpyxl.xlsx", 1);
    EXPECT_EQ(items().All().Cell(2, int(ItemColumn::NameK)), u"plate.tga");
}

TEST_F(OpenTest, AWorksheetWithoutAReadableUsedRangeImportsNoColumnsAndNoRows)
{
    const auto path = Copy("items-openpyxl.xlsx");
    Open(path, 2); // Notes: A1:A5
    for (std::uint32_t r = 2; r <= 5; ++r)
        WorkbookLink::Instance().WriteCell(1, r, u"");
    ASSERT_EQ(UsedEnd(), (std::pair<std::uint32_t, std::uint32_t>{0, 0})); // $A$1 alone
    items().ImportItemHeader(form->images.imageTable);
    items().ImportItemRows();
    EXPECT_EQ(items().All().ColumnCount(), 0);
    EXPECT_EQ(items().All().RowCount(), 0);
    // Add has no row below the used range to write into, and row 1 stays.
    const std::u16string header = SheetCell(1, 1);
    items().SetFieldText(int(ItemColumn::No), u"1");
    items().AddItem();
    EXPECT_EQ(SheetCell(1, 1), header);
    EXPECT_EQ(SheetCell(1, 2), u"");
    EXPECT_TRUE(items().itemUndoHistory.empty());
}

// A workbook from one writer with one part damaged as a hostile or broken file would have it.
struct Damage
{
    const char* name;
    const char* part;
    std::string (*edit)(std::string);
    const char* reason;
};

const Damage kDamages[] = {
    {"cut in half", "xl/worksheets/sheet1.xml",
     [](std::string x) { return x.substr(0, x.size() / 2); }, "well-formed"},
    {"document type", "xl/worksheets/sheet1.xml",
     [](std::string x) { return x.insert(x.find("<worksheet"), "<!DOCTYPE worksheet>"); },
     "document type"},
    {"cells out of order", "xl/worksheets/sheet1.xml",
     [](std::string x) { return x.replace(x.find("r=\"B3\""), 6, "r=\"A3\""); }, "out of order"},
    {"checksum", "xl/worksheets/sheet1.xml", nullptr, "checksum"},
    {"image sheet cut", "xl/worksheets/sheet2.xml",
     [](std::string x) { return x.substr(0, x.size() / 2); }, "well-formed"},
};

class DamagedTest : public ItemWorkbookTest, public ::testing::WithParamInterface<Damage>
{
protected:
    std::filesystem::path Damaged()
    {
        const Damage& d = GetParam();
        auto path = dir / "damaged.xlsx";
        RewriteZip(
            DataPath("workbook/writers/xlsxwriter.xlsx"), path,
            [&](const std::string& name, const std::string& bytes) -> std::optional<std::string> {
                return name == d.part && d.edit ? d.edit(bytes) : bytes;
            },
            {d.part});
        if (!d.edit) {
            // A stored part with one byte changed: only its checksum tells.
            std::string zip = ReadFile(path);
            zip[zip.find("<sheetData>") + 40] ^= 1;
            WriteFile(path, zip);
        }
        return path;
    }
};

void PrintTo(const Damage& d, std::ostream* out)
{
    *out << d.name;
}

TEST_P(DamagedTest, ASheetThatCannotBeReadIsAFailedImportNotAnEmptyTable)
{
    const Damage& d = GetParam();
    const auto path = Damaged();
    const bool imageSheet = std::string(d.part) == "xl/worksheets/sheet2.xml";
    WriteFile(dir / "ItemList.vkit", "good");
    form = std::make_unique<FormSession>();
    EXPECT_EQ(form->commands.ExcelOpen(FromUtf8(path.string()), 0), imageSheet);
    const std::u16string failure =
        imageSheet ? items().ImageImportFailure() : items().ImportFailure();
    EXPECT_TRUE(ToUtf8(failure).find(d.reason) != std::string::npos) << ToUtf8(failure);
    // Nothing read in part is saved over the sheets.
    const std::string before = ReadFile(path);
    form->commands.ExcelSave();
    EXPECT_EQ(ReadFile(path), before);
    if (imageSheet) {
        EXPECT_EQ(form->images.imageTable.RowCount(), 0);
        EXPECT_FALSE(items().ImageTableRead());
        EXPECT_EQ(items().All().RowCount(), 5);
        EXPECT_TRUE(items().ImportFailure().empty());
        return;
    }
    for (const ItemTable& table : items().tables) {
        EXPECT_EQ(table.RowCount(), 0);
        EXPECT_EQ(table.ColumnCount(), 0);
    }
    // Nothing is exported from it, and the file that was there stays.
    form->messages.messages.clear();
    EXPECT_FALSE(form->commands.ItemExtract(dir / "ItemList.vkit"));
    EXPECT_EQ(ReadFile(dir / "ItemList.vkit"), "good");
    ASSERT_EQ(form->messages.messages.size(), 1u);
    EXPECT_TRUE(ToUtf8(form->messages.messages[0].text).find(d.reason) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Parts, DamagedTest, ::testing::ValuesIn(kDamages));

TEST_F(OpenTest, AWorkbookThatLacksItsSharedStringsIsNotOpened)
{
    const auto path = dir / "no-strings.xlsx";
    RewriteZip(DataPath("workbook/writers/xlsxwriter.xlsx"), path,
               [](const std::string& name, const std::string& bytes) -> std::optional<std::string> {
                   if (name == "xl/sharedStrings.xml")
                       return std::nullopt;
                   return bytes;
               });
    form = std::make_unique<FormSession>();
    const SheetListing& listing = form->commands.StartExcelOpen(FromUtf8(path.string()));
    EXPECT_TRUE(listing.names.empty());
    EXPECT_NE(ToUtf8(listing.openError).find("shared strings"), std::string::npos)
        << ToUtf8(listing.openError);
}

} // namespace
} // namespace velmora::test
