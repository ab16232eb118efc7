// The item operations over workbooks of five writers: an Apply of an untouched row, a Delete
// and its Undo, and a save of the image table change no value or type the designer did not.
#include "item_workbook.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"
#include "workbook/workbook_link.h"

namespace velmora::test {
namespace {

using C = ItemCategory;

// Each cell of a sheet as its type and text, read by the host itself.
std::vector<std::pair<int, std::u16string>> Values(const std::filesystem::path& book,
                                                   std::size_t sheet)
{
    std::string error;
    auto workbook = xlsx::Workbook::Open(book, error);
    EXPECT_TRUE(workbook) << error;
    std::vector<std::pair<int, std::u16string>> values;
    for (std::uint32_t row = 1; workbook && row <= 8; ++row) {
        for (std::uint32_t column = 1; column <= 24; ++column) {
            automation::Variant value;
            EXPECT_TRUE(workbook->GetValue(sheet, row, column, value, error)) << error;
            std::u16string text;
            automation::VariantToText(&value, text, kCellTextMax);
            values.emplace_back(value.vt, text);
            automation::VariantClear(&value);
        }
    }
    return values;
}

// The item worksheet's XML as saved.
std::string SheetPart(const std::filesystem::path& book)
{
    std::string xml;
    TempDir scratch;
    RewriteZip(
        book, scratch / "copy.zip",
        [&](const std::string& name, const std::string& bytes) -> std::optional<std::string> {
            if (name == "xl/worksheets/sheet1.xml")
                xml = bytes;
            return bytes;
        });
    return xml;
}

class WriterTest : public ItemWorkbookTest, public ::testing::WithParamInterface<const char*>
{
protected:
    std::filesystem::path CopyWriter()
    {
        auto path = dir / "items.xlsx";
        std::filesystem::copy_file(DataPath(std::string("workbook/writers/") + GetParam()), path);
        return path;
    }
};

TEST_P(WriterTest, ASaveWithoutEditsWritesNothing)
{
    const auto book = CopyWriter();
    const std::string before = ReadFile(book);
    Open(book);
    ASSERT_TRUE(form->commands.ExcelSave());
    EXPECT_EQ(ReadFile(book), before);
}

TEST_P(WriterTest, ApplyDeleteUndoAndSaveKeepEveryValueWithItsType)
{
    const auto book = CopyWriter();
    const auto items = Values(book, 0), images = Values(book, 1);
    Open(book);
    ASSERT_EQ(form->items.All().RowCount(), 5);
    // Worksheet row 3: its long name comes whole into the table and the field.
    EXPECT_EQ(form->items.All().Cell(1, int(ItemColumn::NameE)).size(), 391u);
    Pick(C::All, 1);
    EXPECT_EQ(form->items.FieldText(int(ItemColumn::NameE)).size(), 391u);
    form->items.ApplyItem();
    // Of the applied row, its formula stays.
    ASSERT_TRUE(form->commands.ExcelSave()) << ToUtf8(WorkbookLink::Instance().TakeLastError());
    EXPECT_NE(SheetPart(book).find("G3+H3</f>"), std::string::npos) << GetParam();
    Pick(C::All, 0);
    form->items.DeleteItem();
    form->items.UndoItem();
    ASSERT_TRUE(form->commands.ExcelSave()) << ToUtf8(WorkbookLink::Instance().TakeLastError());
    form.reset();
    WorkbookLink::Instance().Quit();
    for (auto [sheet, before] : {std::pair(0, &items), std::pair(1, &images)}) {
        const auto after = Values(book, sheet);
        ASSERT_EQ(after.size(), before->size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            // The Apply writes its combo boxes' choices, which none of these texts is among.
            if (sheet == 0 && i / 24 == 2 && IsComboColumn(int(i % 24)))
                continue;
            EXPECT_EQ(after[i].first, (*before)[i].first)
                << GetParam() << " sheet " << sheet << " cell " << i;
            EXPECT_EQ(ToUtf8(after[i].second), ToUtf8((*before)[i].second))
                << GetParam() << " sheet " << sheet << " cell " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WriterTest,
                         ::testing::Values("libreoffice.xlsx", "openpyxl.xlsx", "xlsxwriter.xlsx",
                                           "exceljs.xlsx", "sheetjs.xlsx"));

} // namespace
} // namespace velmora::test
