/*
 * Checks what reaches the workbook and the extract once items and images have been edited. A
 * typical test opens a scratch copy, picks a row, types over a field and applies, saves through
 * the form's commands, then opens the copy again and compares it with rows noted before. The form
 * and the direct worksheet reads share one process-wide WorkbookLink with one current sheet. Other
 * tests follow the link's unsaved state, refused saves, and the extract, which needs no workbook.
 */
#include "item_workbook.h"

#include "common/text.h"
#include "workbook/workbook_link.h"

namespace velmora::test {
namespace {

using C = ItemCategory;
using WriteBackTest = ItemWorkbookTest;

// SheetRows reads whatever sheet is current, so this selects the wanted one (numbered from 1),
// reads it and selects the former one again; otherwise later reads in the test would land on the
// wrong worksheet.
Rows SheetRowsOf(std::int32_t sheet)
{
    WorkbookLink& link = WorkbookLink::Instance();
    const std::int32_t current = link.CurrentSheet();
    EXPECT_TRUE(link.SelectSheet(sheet));
    Rows rows = SheetRows();
    link.SelectSheet(current);
    return rows;
}

TEST_F(WriteBackTest, TheSaveWritesTheImageTableOverWorksheetTwoAndClearsWhatIsLeft)
{
    const auto path = OpenCopy("items-openpyxl.xlsx");
    ImageInfoEditor& images = form->images;
    images.OnImageInfoDblClk(1);
    images.edits[0] = u"helm_2f.png";
    images.ApplyImageInfo();
    // Row 3 goes before row 0: the other way round, the first delete would move the rows up and 3
    // would name a different one.
    images.OnImageInfoDblClk(3);
    images.DeleteImageInfo();
    images.OnImageInfoDblClk(0);
    images.DeleteImageInfo();
    const Rows expected = TableRows(images.imageTable);
    // Captions plus four of the six images. The edited row has moved up to stand right under the
    // captions, and the last row carries index 3, its position after the deletes.
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(expected[1][1], u"helm_2f.png");
    EXPECT_EQ(expected[4][0], u"3");

    ASSERT_TRUE(form->commands.ExcelSave());
    EXPECT_EQ(WorkbookLink::Instance().CurrentSheet(), 1); // the item worksheet again
    Open(path);
    EXPECT_TRUE(SameRows(TableRows(form->images.imageTable), expected));
    // The compare covers the sheet's whole used range, so a row left from the former, longer table
    // would show.
    EXPECT_TRUE(SameRows(SheetRowsOf(2), expected));
    EXPECT_TRUE(SameRows(SheetRows(), ReadTsv(DataPath("items/items-openpyxl.tsv"))));
}

TEST_F(WriteBackTest, SavingKeepsWhatNoEditTouched)
{
    const auto path = OpenCopy("items-libreoffice.xlsx");
    const Rows notes = SheetRowsOf(3);
    const Rows before = SheetRows();
    Pick(C::Ring, 0); // worksheet row 27
    items().SetFieldText(int(ItemColumn::Def), u"8");
    items().ApplyItem();
    ASSERT_TRUE(form->commands.ExcelSave());
    Open(path);
    Rows after = SheetRows();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[26][int(ItemColumn::Def)], u"8");
    // Puts the old value back into the copy so that one compare covers the rest of the sheet.
    // Index 26 is worksheet row 27.
    after[26][int(ItemColumn::Def)] = before[26][int(ItemColumn::Def)];
    // The formula column V (Atk+Def) of the edited row is the host's to recalculate.
    after[26][21] = before[26][21];
    EXPECT_TRUE(SameRows(after, before));
    EXPECT_TRUE(SameRows(SheetRowsOf(3), notes));
}

TEST_F(WriteBackTest, TheLinkTellsUnsavedWritesUntilTheSaveSucceeds)
{
    WorkbookLink& link = WorkbookLink::Instance();
    OpenCopy("items-libreoffice.xlsx");
    EXPECT_FALSE(link.HasUnsavedChanges());
    Pick(C::Ring, 0);
    items().SetFieldText(int(ItemColumn::Def), u"8");
    items().ApplyItem();
    EXPECT_TRUE(link.HasUnsavedChanges());
    ASSERT_TRUE(form->commands.ExcelSave());
    EXPECT_FALSE(link.HasUnsavedChanges());
    EXPECT_FALSE(link.SaveFoundFileChanged());
    link.Quit();
    EXPECT_FALSE(link.HasUnsavedChanges());
}

// What the close guard asks about: the session's three questions, and for the workbook also
// the host's own writes that the tables no longer show.
TEST_F(WriteBackTest, UnsavedWorkCountsWritesTheTablesNoLongerShow)
{
    auto unsaved = [&] {
        const EditorSession::UnsavedWork u = form->core.Unsaved();
        return std::vector<bool>{u.workbook, u.characters, u.images, u.Any()};
    };
    form = std::make_unique<FormSession>();
    form->commands.StartExcelOpen(FromUtf8(Copy("items-libreoffice.xlsx").string()));
    ASSERT_TRUE(form->core.ImportSheet(0));
    EXPECT_EQ(unsaved(), (std::vector<bool>{false, false, false, false}));
    // Delete and Undo bring the rows back, but the sheet was rewritten (its formulas as values).
    Pick(C::All, 4);
    items().DeleteItem();
    items().UndoItem();
    EXPECT_FALSE(form->core.WorkbookChanged());
    EXPECT_EQ(unsaved(), (std::vector<bool>{true, false, false, true}));
    ASSERT_TRUE(form->core.SaveWorkbook());
    EXPECT_EQ(unsaved(), (std::vector<bool>{false, false, false, false}));

    form->characters.AddCharacter();
    form->images.AddImageInfo();
    EXPECT_EQ(unsaved(), (std::vector<bool>{true, true, true, true}));
}

// Someone else saved the workbook while it was open: the save refuses and says why, and only
// an explicit overwrite replaces their version.
TEST_F(WriteBackTest, ASaveOverAFileChangedOnDiskIsRefusedUnlessOverwriting)
{
    WorkbookLink& link = WorkbookLink::Instance();
    const auto path = OpenCopy("items-libreoffice.xlsx");
    Pick(C::Ring, 0);
    items().SetFieldText(int(ItemColumn::Def), u"8");
    items().ApplyItem();
    // The bytes of a different workbook play the other person's version; they must still be there
    // after the refused save.
    const std::string theirs = ReadFile(DataPath("items/items-openpyxl.xlsx"));
    WriteFile(path, theirs);

    EXPECT_FALSE(form->commands.ExcelSave());
    EXPECT_TRUE(link.SaveFoundFileChanged());
    EXPECT_NE(ToUtf8(link.TakeLastError()).find("changed on disk"), std::string::npos);
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_TRUE(link.HasUnsavedChanges());

    ASSERT_TRUE(link.Save(true));
    EXPECT_FALSE(link.SaveFoundFileChanged());
    EXPECT_FALSE(link.HasUnsavedChanges());
    Open(path);
    EXPECT_EQ(SheetCell(int(ItemColumn::Def) + 1, 27), u"8");

    // A save that fails for another reason is no conflict.
    std::filesystem::remove(path);
    Pick(C::Ring, 0);
    items().SetFieldText(int(ItemColumn::Def), u"9");
    items().ApplyItem();
    // A directory under the workbook's name makes the write fail even with overwriting allowed.
    // The file has to be removed first, or the directory could not be made.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(link.Save(true));
    EXPECT_FALSE(link.SaveFoundFileChanged());
}

TEST_F(WriteBackTest, BeforeAnyWorkbookTheSaveWritesNothingAndFails)
{
    form = std::make_unique<FormSession>();
    // Gives the save something to write, yet with no workbook open it returns false and raises no
    // message box.
    form->images.AddImageInfo();
    EXPECT_FALSE(form->commands.ExcelSave());
    EXPECT_TRUE(form->messages.messages.empty());
}

TEST_F(WriteBackTest, TheExtractWritesTheAllTableOnly)
{
    OpenCopy("items-openpyxl.xlsx");
    Pick(C::All, 26); // 7002
    items().DeleteItem();
    ASSERT_EQ(Nos(items().tables[int(C::Ring)]).size(), 4u);
    ASSERT_TRUE(form->commands.ItemExtract(dir / "ItemList.vkit"));
    const std::string bytes = ReadFile(dir / "ItemList.vkit");
    // 40 items less the deleted one, at 576 bytes a record. The Ring table still holds four rows,
    // and none of them may add a record.
    ASSERT_EQ(bytes.size(), 39u * 576u);
    // 7002 is 0x1B5A, stored low byte first as 5A 1B 00 00. The length 4 is passed because the
    // literal contains zero bytes, at which a plain string would end.
    for (std::size_t r = 0; r < 39; ++r)
        EXPECT_NE(bytes.substr(r * 576, 4), std::string("\x5A\x1B\0\0", 4)) << r; // 7002
    EXPECT_EQ(bytes.substr(26 * 576, 4), std::string("\x5B\x1B\0\0", 4));         // 7003 moved up
    EXPECT_EQ(form->messages.messages, (std::vector<Message>{{u"Complete", u"Save Complete"}}));
}

TEST_F(WriteBackTest, TheExtractOfEmptyTablesIsAnEmptyFile)
{
    form = std::make_unique<FormSession>();
    // No rows give no records, so the file comes out with 0 bytes and the extract still counts as
    // a success.
    ASSERT_TRUE(form->commands.ItemExtract(dir / "ItemList.vkit"));
    EXPECT_EQ(ReadFile(dir / "ItemList.vkit"), "");
    EXPECT_EQ(form->messages.messages, (std::vector<Message>{{u"Complete", u"Save Complete"}}));
}

} // namespace
} // namespace velmora::test
