// What the session knows of unsaved work: each question turns true with a real change and false
// again with the command that writes that file, and a failed write leaves it true.
#include "item_workbook.h"

#include "common/text.h"
#include "workbook/workbook_link.h"

namespace velmora::test {
namespace {

using C = ItemCategory;

class EditorSessionTest : public ItemWorkbookTest
{
protected:
    EditorSession& core() { return form->core; }
};

TEST_F(EditorSessionTest, NothingIsUnsavedBeforeAnyWorkOrRightAfterTheImport)
{
    form = std::make_unique<FormSession>();
    EXPECT_FALSE(core().WorkbookChanged());
    EXPECT_FALSE(core().CharactersChanged());
    EXPECT_FALSE(core().ImagesChanged());
    const auto path = Copy("items-openpyxl.xlsx");
    core().commands.StartExcelOpen(FromUtf8(path.string()));
    ASSERT_TRUE(core().ImportSheet(0));
    EXPECT_FALSE(core().WorkbookChanged());
    EXPECT_FALSE(core().ImagesChanged());
    // Selecting and switching tabs change no file.
    Pick(C::Ring, 1);
    Pick(C::All, 3);
    EXPECT_FALSE(core().WorkbookChanged());
}

TEST_F(EditorSessionTest, AnItemEditIsUnsavedUntilTheWorkbookIsSaved)
{
    OpenCopy("items-openpyxl.xlsx");
    Pick(C::All, 1);
    items().SetFieldText(int(ItemColumn::Atk), u"77");
    items().ApplyItem();
    EXPECT_TRUE(core().WorkbookChanged());
    ASSERT_TRUE(core().SaveWorkbook());
    EXPECT_FALSE(core().WorkbookChanged());
    // Delete then Undo brings the saved rows back.
    Pick(C::All, 4);
    items().DeleteItem();
    EXPECT_TRUE(core().WorkbookChanged());
    items().UndoItem();
    EXPECT_FALSE(core().WorkbookChanged());
}

TEST_F(EditorSessionTest, TheImageTableIsUnsavedForTheWorkbookAndForItsExportApart)
{
    OpenCopy("items-openpyxl.xlsx");
    form->images.OnImageInfoDblClk(1);
    form->images.edits[2] = u"99";
    form->images.ApplyImageInfo();
    EXPECT_TRUE(core().WorkbookChanged());
    EXPECT_TRUE(core().ImagesChanged());
    ASSERT_TRUE(core().ExportImages(dir / "AnimationList.vkal"));
    EXPECT_FALSE(core().ImagesChanged());
    EXPECT_TRUE(core().WorkbookChanged());
    // A failed export keeps the change unsaved.
    form->images.AddImageInfo();
    EXPECT_FALSE(core().ExportImages(dir / "no-such-folder" / "AnimationList.vkal"));
    EXPECT_TRUE(core().ImagesChanged());
}

TEST_F(EditorSessionTest, ACharacterChangeIsUnsavedUntilTheListIsSaved)
{
    OpenCopy("items-openpyxl.xlsx");
    WriteFile(dir / "CharList.vkls", ReadFile(DataPath("fixtures/CharList.vkls")));
    ASSERT_TRUE(core().LoadCharacters(dir.path()));
    EXPECT_FALSE(core().CharactersChanged());
    core().characters.ShowCharacter(0);
    core().characters.nameK = u"기사";
    core().characters.ApplyCharacter();
    EXPECT_TRUE(core().CharactersChanged());
    ASSERT_TRUE(core().SaveCharacters(dir.path()));
    EXPECT_FALSE(core().CharactersChanged());
}

} // namespace
} // namespace velmora::test
