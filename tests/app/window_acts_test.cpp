// A designer's day in the window, through its widgets: an action hits the row the designer
// sees, nothing stale is written, every delete can be undone, and the window says what it did
// and why it did not.
#include "app_fixture.h"

#include "app/about_dlg.h"
#include "app/excel_sheet_select.h"
#include "app/frame_resources.h"
#include "characters/character_stats.h"
#include "common/text.h"
#include "form/check_panel.h"
#include "form/db_main_view.h"
#include "form/form_bindings.h"
#include "session/editor_session.h"
#include "workbook/workbook_link.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTest>

namespace velmora::app::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::ReadFile;
using velmora::test::RewriteZip;
using velmora::test::WriteFile;

// Ids of the controls under test. Get turns each into an object name, 1003 into "ctl1003", so they
// have to agree with the names the form gives its widgets.
constexpr int kAllList = 1003;
constexpr int kWeaponList = 1001;
constexpr int kNoEdit = 1015;
constexpr int kNameEEdit = 1036;
constexpr int kApply = 1062;
constexpr int kAdd = 1063;
constexpr int kDelete = 1064;
constexpr int kCharNameKEdit = 1098;
constexpr int kCharApply = 1077;
constexpr int kCharDelete = 1079;
constexpr int kWeaponIndexEdit = 1057;
constexpr int kWeaponCombo = 1055;
constexpr int kEtcIndexEdit = 1085;
constexpr int kEtcCombo = 1075;
constexpr int kImageFileEdit = 1103;
constexpr int kImageDelete = 1110;
constexpr int kImageExport = 1112;
constexpr int kCharSave = 1092;

// Works the form through its widgets and reads the outcome back from list models, edit fields and
// the status pane. The helpers look widgets up on each call, so they stay usable after a second
// Start in the same test.
class WindowTest : public AppTest
{
protected:
    void StartOnSample() { Start({Workbook(), QStringLiteral("1"), std::nullopt}); }

    // Both the name and the type T have to match, or findChild gives null. EXPECT is used because
    // a fatal ASSERT cannot stand in a function that returns a value; the missing id is reported
    // and null is still returned.
    template <class T> T* Get(int id)
    {
        T* control = Frame().findChild<T*>(QStringLiteral("ctl%1").arg(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    QTableView* List(int id) { return Get<QTableView>(id); }
    // Scrolls first, because a row outside the visible part has no point that can be clicked. The
    // result is the centre of the row's first cell in viewport coordinates, so clicks on it have
    // to go to the viewport, not to the view.
    QPoint RowPoint(int listId, int row)
    {
        QTableView* list = List(listId);
        list->scrollTo(list->model()->index(row, 0));
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    // A single click highlights the row without picking it: the edit fields keep what they showed.
    void ClickRow(int listId, int row)
    {
        QTest::mouseClick(List(listId)->viewport(), Qt::LeftButton, {}, RowPoint(listId, row));
    }
    // A double click picks the row and fills the edit fields from it. It begins with a single
    // click, as a user's does, and both go to the same point.
    void DoubleClick(int listId, int row)
    {
        const QPoint at = RowPoint(listId, row);
        QTest::mouseClick(List(listId)->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(List(listId)->viewport(), Qt::LeftButton, {}, at);
    }
    void Click(int buttonId) { QTest::mouseClick(Get<QPushButton>(buttonId), Qt::LeftButton); }
    // The callers pass an ItemCategory as the tab's index, so the tabs have to stand in the order
    // of that enum.
    void ClickTab(int tab)
    {
        QTabBar* bar = Get<DialogTabControl>(kTabControlId)->TabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    }
    // Clears the field before inserting, so the new text does not join the old. Unlike setText(),
    // insert() respects a validator, so a text the field refuses does not get in.
    void Type(int editId, const QString& text)
    {
        QLineEdit* edit = Get<QLineEdit>(editId);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        edit->insert(text);
    }
    QString Field(int editId) { return Get<QLineEdit>(editId)->text(); }
    QString Status() { return Frame().MessagePane()->text(); }
    QString Cell(int listId, int row, int column)
    {
        auto* model = List(listId)->model();
        return model->data(model->index(row, column)).toString();
    }
    int Rows(int listId) { return List(listId)->model()->rowCount(); }
    // The All row whose No is no, or -1.
    int AllRowOf(const QString& no)
    {
        // Searches from the top and stops at the first match: for a No that stands twice, such as
        // 1001 in the sample, this is the upper row.
        for (int r = 0; r < Rows(kAllList); ++r)
            if (Cell(kAllList, r, 0) == no)
                return r;
        return -1;
    }
    QStringList Column(int listId, int column)
    {
        QStringList cells;
        for (int r = 0; r < Rows(listId); ++r)
            cells.append(Cell(listId, r, column));
        return cells;
    }
    CCheckPanel& Panel() { return *Frame().findChild<CCheckPanel*>(); }
    void Trigger(int id)
    {
        QAction* action = Frame().Action(id);
        // Triggering a disabled action does nothing, so the check names the cause here instead of
        // leaving a later comparison to fail. The ASSERT leaves this helper, not the test that
        // called it.
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
};

TEST_F(WindowTest, DeleteRemovesTheHighlightedItemNotThePickedOneAndSaysWhat)
{
    StartOnSample();
    ClickTab(int(ItemCategory::Weapon));
    DoubleClick(kWeaponList, 1);
    ASSERT_EQ(Field(kNoEdit), "1002");
    // Row 1, No 1002, stays picked in the fields while the highlight moves to row 2, No 1003. The
    // two now differ, which is what shows that Delete follows the highlight.
    ClickRow(kWeaponList, 2);
    Click(kDelete);
    EXPECT_EQ(AllRowOf("1003"), -1);
    EXPECT_NE(AllRowOf("1002"), -1);
    EXPECT_EQ(Status(), QStringLiteral("삭제: 1003 거인의 대검"));
    // Nothing is picked after a Delete: an Apply cannot write the fields into a moved row.
    EXPECT_EQ(Field(kNoEdit), "");
    EXPECT_EQ(Session().items.selectedItemRow, -1);

    // On All the highlighted row goes too, whatever was picked.
    ClickTab(int(ItemCategory::All));
    // Rows are looked up by No, because the first delete moved the rows below 1003 up by one.
    const int picked = AllRowOf("1005");
    const int highlighted = AllRowOf("1007");
    DoubleClick(kAllList, picked);
    ClickRow(kAllList, highlighted);
    Click(kDelete);
    EXPECT_EQ(AllRowOf("1007"), -1);
    EXPECT_NE(AllRowOf("1005"), -1);
    EXPECT_EQ(Status(), QStringLiteral("삭제: 1007 견습생 지팡이"));

    // Nothing highlighted, nothing deleted, and the status bar says why.
    const int rows = Rows(kAllList);
    // Had the list moved its highlight to the next row after the delete, a second click on Delete
    // would remove an item nobody chose.
    ASSERT_TRUE(List(kAllList)->selectionModel()->selectedRows().isEmpty());
    Click(kDelete);
    EXPECT_EQ(Rows(kAllList), rows);
    EXPECT_EQ(Status(), QStringLiteral("삭제하지 않았습니다: 목록에서 선택한 아이템이 없습니다."));
    // An Apply with nothing picked says why as well.
    Click(kApply);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("적용하지 않았습니다: 고른 아이템이 없습니다")))
        << Status().toStdString();
}

TEST_F(WindowTest, AnAddPastTheLastRowReadSaysWhy)
{
    ASSERT_TRUE(fs::exists(Tool() / "Items.xlsx"));
    StartOnSample();
    // Fills the last row the import reads, 3000 by the message below, so that no row is left for
    // an Add to use.
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(1, WorkbookLink::kMaxRows, u"9999"));
    // The cell has to be in the file before the second start, which imports the workbook afresh.
    ASSERT_TRUE(Frame().OnExcelSave());
    StartOnSample();
    const int rows = Rows(kAllList);
    Type(kNoEdit, "9100");
    Click(kAdd);
    EXPECT_EQ(Rows(kAllList), rows);
    EXPECT_EQ(Status(), QStringLiteral("추가하지 않았습니다: 워크시트가 3000행까지 쓰여 "
                                       "있습니다. 3000행이 읽는 마지막 행입니다."));
}

TEST_F(WindowTest, TheImageDeleteRemovesTheHighlightedRowAndTheCheckShowsTheImgIdxItMoved)
{
    StartOnSample();
    // Row 1 is picked and row 3 highlighted, so the list that remains tells which of the two was
    // deleted.
    DoubleClick(kImageListId, 1);
    ClickRow(kImageListId, 3);
    Click(kImageDelete);
    // Row 3 is gone and the rows after it moved up: boots_4f.bmp from 4 to 3, staff_6f.tga from 5
    // to 4.
    EXPECT_EQ(Column(kImageListId, 1), QStringList({"sword_4f.png", "helm_2f.bmp", "armor_3f.tga",
                                                    "boots_4f.bmp", "staff_6f.tga"}));
    EXPECT_EQ(Field(kImageFileEdit), "");
    EXPECT_EQ(Session().images.selectedImageRow, -1);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("이미지 삭제: 3 ring_1f.png")))
        << Status().toStdString();

    // Items whose ImgIdx named rows 3 to 5 now name another image or none.
    Panel().show();
    Panel().Recheck();
    // Number of findings for each ImgIdx value, split by severity; whatever is not a warning is
    // counted as an error.
    std::map<int, int> warnedByImgIdx, errorsByImgIdx;
    for (const CheckFinding& f : Panel().Findings())
        if (f.source == CheckSource::Items && f.column == int(ItemColumn::ImgIdx)) {
            // A finding's row is also the row in the All list, so the item's ImgIdx can be read
            // from there.
            const int imgIdx = Cell(kAllList, f.row, int(ItemColumn::ImgIdx)).toInt();
            ++(f.severity == CheckSeverity::Warning ? warnedByImgIdx : errorsByImgIdx)[imgIdx];
        }
    // The delete leaves the items' ImgIdx as it was. An item with 3 now gets boots and one with 4
    // gets staff, each a warning; 5 is past the last row, an error. One finding is expected for
    // each such item, and comparing whole maps rules out findings for other values.
    const int ringItems = int(Column(kAllList, int(ItemColumn::ImgIdx)).count("3"));
    const int bootItems = int(Column(kAllList, int(ItemColumn::ImgIdx)).count("4"));
    const int staffItems = int(Column(kAllList, int(ItemColumn::ImgIdx)).count("5"));
    EXPECT_EQ(warnedByImgIdx, (std::map<int, int>{{3, ringItems}, {4, bootItems}}));
    EXPECT_EQ(errorsByImgIdx, (std::map<int, int>{{5, staffItems}}));
}

TEST_F(WindowTest, AfterACharacterDeleteNothingIsPickedAndApplyWritesNothing)
{
    StartOnSample();
    DoubleClick(kCharacterListId, 1);
    ASSERT_EQ(Field(kCharNameKEdit), QStringLiteral("궁수"));
    Click(kCharDelete);
    EXPECT_EQ(Column(kCharacterListId, 1), QStringList({"전사", "마법사", "도적"}));
    // Column 0 is numbered afresh after the delete, so it runs from 0 to 2 without a gap.
    EXPECT_EQ(Column(kCharacterListId, 0), QStringList({"0", "1", "2"}));
    EXPECT_EQ(Field(kCharNameKEdit), "");
    EXPECT_EQ(Field(kWeaponIndexEdit), "");
    EXPECT_EQ(Session().characters.selectedCharacterRow, -1);
    EXPECT_EQ(Status(), QStringLiteral("캐릭터 삭제: 궁수"));
    // With nothing picked, Apply must not fall back on the row that moved into the deleted one's
    // place: the names stay and the status gives the refusal.
    Click(kCharApply);
    EXPECT_EQ(Column(kCharacterListId, 1), QStringList({"전사", "마법사", "도적"}));
    EXPECT_TRUE(Status().startsWith(QStringLiteral("캐릭터를 적용하지 않았습니다")))
        << Status().toStdString();
    // The delete left no highlighted character either, so a second click removes nothing.
    Click(kCharDelete);
    EXPECT_EQ(Rows(kCharacterListId), 3);
    EXPECT_TRUE(Status().startsWith(QStringLiteral("캐릭터를 삭제하지 않았습니다")))
        << Status().toStdString();
}

// One history in the order things were done, whichever list they were done in.
TEST_F(WindowTest, UndoAndRedoTakeBackItemImageAndCharacterEditsInTheOrderMade)
{
    StartOnSample();
    // Taken before the first edit, as the state that the undos have to bring back.
    const QStringList characters = Column(kCharacterListId, 1);
    const QStringList images = Column(kImageListId, 1);
    ClickTab(int(ItemCategory::All));
    DoubleClick(kAllList, 1);
    Type(kNameEEdit, "Renamed");
    // The first of three steps: an Apply on item 1002, then the deletion of image 2, then that of
    // character 0. The undos below run through them backwards.
    Click(kApply);
    DoubleClick(kImageListId, 2);
    Click(kImageDelete);
    DoubleClick(kCharacterListId, 0);
    Click(kCharDelete);
    ASSERT_EQ(Rows(kCharacterListId), 3);

    QAction* undo = Frame().Action(cmd::kUndo);
    QAction* redo = Frame().Action(cmd::kRedo);
    // The menu text names the step the next undo would take back, so it has to change with each
    // step. The two action objects stay the same throughout.
    EXPECT_EQ(undo->text(), QStringLiteral("실행 취소: 캐릭터 삭제 전사(&U)\tCtrl+Z"));
    Trigger(cmd::kUndo);
    EXPECT_EQ(Column(kCharacterListId, 1), characters);
    EXPECT_EQ(Column(kCharacterListId, 0), QStringList({"0", "1", "2", "3"}));
    // Still five images: one undo takes back one step, not the delete made before it.
    EXPECT_EQ(Rows(kImageListId), 5);
    EXPECT_EQ(undo->text(), QStringLiteral("실행 취소: 이미지 삭제 2 armor_3f.tga(&U)\tCtrl+Z"));
    EXPECT_EQ(redo->text(), QStringLiteral("다시 실행: 캐릭터 삭제 전사(&R)\tCtrl+Y"));
    EXPECT_EQ(Status(), QStringLiteral("실행 취소: 캐릭터 삭제 전사"));
    Trigger(cmd::kUndo);
    EXPECT_EQ(Column(kImageListId, 1), images);
    // The rename is the oldest step and is still in place while the image is already back.
    EXPECT_EQ(Cell(kAllList, 1, int(ItemColumn::NameE)), "Renamed");
    EXPECT_EQ(undo->text(), QStringLiteral("실행 취소: 적용 1002(&U)\tCtrl+Z"));
    Trigger(cmd::kUndo);
    EXPECT_EQ(Cell(kAllList, 1, int(ItemColumn::NameE)), "Steel Longsword");
    // Three undos empty the history, so the import at the start is not a step that can be undone.
    EXPECT_FALSE(undo->isEnabled());

    // Redo runs forwards in the order the edits were made and ends in the state before the first
    // undo, after which nothing is left to redo.
    Trigger(cmd::kRedo);
    Trigger(cmd::kRedo);
    Trigger(cmd::kRedo);
    EXPECT_EQ(Cell(kAllList, 1, int(ItemColumn::NameE)), "Renamed");
    EXPECT_EQ(Rows(kImageListId), 5);
    EXPECT_EQ(Column(kCharacterListId, 1), QStringList({"궁수", "마법사", "도적"}));
    EXPECT_FALSE(redo->isEnabled());
}

TEST_F(WindowTest, AnImportEmptiesTheItemFieldsAndThePick)
{
    StartOnSample();
    DoubleClick(kAllList, 1);
    ASSERT_EQ(Field(kNoEdit), "1002");
    // The same workbook again, as another one would be.
    ASSERT_TRUE(Frame().OpenWorkbook(Workbook(), QStringLiteral("1")));
    EXPECT_EQ(Field(kNoEdit), "");
    EXPECT_EQ(Field(kNameEEdit), "");
    EXPECT_EQ(Session().items.selectedItemRow, -1);
    // The fields and the pick were emptied by the import, so this Apply has no row to write to and
    // the workbook stays without unsaved changes.
    Click(kApply);
    EXPECT_FALSE(WorkbookLink::Instance().HasUnsavedChanges());
}

// Sheet rows 2 and 38 both hold No 1001.
TEST_F(WindowTest, AnItemIsShownAndAppliedAsTheRowPickedAlsoWhenItsNoStandsTwice)
{
    StartOnSample();
    // List rows count from 0 and the sheet has a header in row 1, so sheet row 38 is list row 36
    // and sheet row 2 is list row 0.
    const int rusty = 36;
    ASSERT_EQ(Cell(kAllList, rusty, int(ItemColumn::NameE)), "Rusty Dagger");
    Panel().show();
    Panel().Recheck();
    // Looks for the duplicate finding that belongs to the lower of the two rows; its index in
    // Findings() is what ShowFinding takes.
    int finding = -1;
    for (std::size_t i = 0; i < Panel().Findings().size(); ++i)
        if (Panel().Findings()[i].kind == CheckKind::DuplicateNo &&
            Panel().Findings()[i].row == rusty)
            finding = int(i);
    ASSERT_GE(finding, 0);
    ASSERT_TRUE(Panel().ShowFinding(finding));
    // Looking the item up by its No would have found row 0, the Old Dagger; the fields have to
    // come from the finding's own row.
    EXPECT_EQ(Field(kNameEEdit), "Rusty Dagger");
    Type(kNoEdit, "1099");
    Click(kApply);
    // The new No goes to row 36 alone, and row 0 keeps both its No and its name, as the checks
    // below show.
    EXPECT_EQ(Cell(kAllList, rusty, 0), "1099");
    EXPECT_EQ(Cell(kAllList, rusty, int(ItemColumn::NameE)), "Rusty Dagger");
    EXPECT_EQ(Cell(kAllList, 0, 0), "1001");
    EXPECT_EQ(Cell(kAllList, 0, int(ItemColumn::NameE)), "Old Dagger");

    // On a category tab too: Weapon row 8 is the second 1001.
    ClickTab(int(ItemCategory::Weapon));
    DoubleClick(kWeaponList, 0);
    EXPECT_EQ(Field(kNameEEdit), "Old Dagger");
}

TEST_F(WindowTest, AnEquipmentListClosedWithEscapeChangesNothing)
{
    StartOnSample();
    DoubleClick(kCharacterListId, 0);
    ASSERT_EQ(Field(kWeaponIndexEdit), "1002");
    // Typed by hand and not yet applied, so the field differs from the character's stored 1002.
    Type(kWeaponIndexEdit, "1005");
    QComboBox* combo = Get<QComboBox>(kWeaponCombo);
    combo->showPopup();
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    // Lets events still queued by the closing popup run before the field is read, so a late change
    // by the combo box would show.
    QApplication::processEvents();
    EXPECT_EQ(Field(kWeaponIndexEdit), "1005");
    Click(kCharApply);
    // The equipment slots begin at column 3, the weapon's being the first. The cell shows that
    // Apply took the typed No and not the entry of the combo box.
    EXPECT_EQ(Cell(kCharacterListId, 0, 3), "1005");
}

// Rogue's Etc slot holds 9999, the No of no item.
TEST_F(WindowTest, ASlotNamingNoItemShowsNoEntryAndCountsNothing)
{
    StartOnSample();
    DoubleClick(kCharacterListId, 0);
    // The first character's slot does show an entry, so the -1 further down proves that the entry
    // was cleared and not merely never set.
    ASSERT_GE(Get<QComboBox>(kEtcCombo)->currentIndex(), 0);
    DoubleClick(kCharacterListId, 3);
    EXPECT_EQ(Field(kEtcIndexEdit), "9999");
    EXPECT_EQ(Get<QComboBox>(kEtcCombo)->currentIndex(), -1);
    // The name worn in each slot, found independently of the form. A slot whose No matches no item
    // keeps an empty name.
    SlotNames names;
    const ItemTables& tables = Session().items.tables;
    for (int k = 0; k < kEquipmentSlotCount; ++k) {
        const ItemTable& table = TableOf(tables, SlotCategory(EquipmentSlot(k)));
        // Character row 3 holds its slots from column 3 on: slot k is read from column 3 + k.
        const std::u16string no = Session().characters.Characters().Cell(3, 3 + k);
        // A No that stands twice shows its lower row, as the slot's list chooses it.
        for (int r = 0; r < table.RowCount(); ++r)
            if (table.Cell(r, 0) == no)
                names[std::size_t(k)] = table.Cell(r, int(ItemColumn::NameK));
    }
    // Makes sure that the sample still has the case under test, a slot with a No that names
    // nothing.
    ASSERT_TRUE(names[std::size_t(EquipmentSlot::Etc)].empty());
    // The expected values come from the function itself, so the test covers how the form finds the
    // names and shows the result, not the arithmetic.
    const auto expected = ComputeCharacterStats(tables, names);
    for (int i = 0; i < kStatRowCount; ++i)
        EXPECT_EQ(Cell(kStatListId, i, 1).toStdU16String(), expected[std::size_t(i)]) << i;
}

TEST_F(WindowTest, TheSheetDialogsOkWaitsForASheetAndACancelLeavesNoStaleTables)
{
    StartOnSample();
    // The same content under another name, so the title and the status can tell which workbook is
    // open.
    fs::copy_file(Tool() / "Items.xlsx", Tool() / "Other.xlsx");
    const QString other = QString::fromStdString((Tool() / "Other.xlsx").string());
    // Both flags start with the value the test rejects, so it fails if the dialog never comes up.
    bool okAtFirst = true, okOnceChosen = false;
    // Works the dialog in place of a user and returns its result. The cast to a reference throws
    // if a different dialog arrives.
    dialogs.modal = [&](QDialog& dialog) {
        auto& select = dynamic_cast<CExcelSheetSelect&>(dialog);
        select.show();
        okAtFirst = select.OkButton()->isEnabled();
        // Choosing a sheet is what enables OK. The choice is then given up with Cancel, so the
        // workbook is open but nothing has been imported from it.
        select.SheetList()->setCurrentIndex(0);
        okOnceChosen = select.OkButton()->isEnabled();
        QTest::mouseClick(select.CancelButton(), Qt::LeftButton);
        return select.result();
    };
    dialogs.paths = {other};
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(okOnceChosen);
    // The tables of the workbook no longer open are gone; the title names the one that is.
    EXPECT_EQ(Rows(kAllList), 0);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Other.xlsx[*] - Velmora"));
    EXPECT_TRUE(Status().contains(QStringLiteral("Other.xlsx"))) << Status().toStdString();
    Type(kNoEdit, "9100");
    Click(kAdd);
    EXPECT_EQ(Status(), QStringLiteral("추가하지 않았습니다: 열린 엑셀 파일에서 가져온 아이템이 "
                                       "없습니다."));
    // The refused Add must not have touched the newly opened workbook.
    EXPECT_FALSE(WorkbookLink::Instance().HasUnsavedChanges());
}

TEST_F(WindowTest, AWorksheetThatCannotBeReadIsToldWithTheImportsReason)
{
    const fs::path bad = Tool() / "Bad.xlsx";
    RewriteZip(Tool() / "Items.xlsx", bad,
               [](const std::string& name, const std::string& bytes) -> std::optional<std::string> {
                   // The other parts of the archive are passed on unchanged, so the file still
                   // opens as a workbook and the failure comes from the worksheet.
                   if (name != "xl/worksheets/sheet1.xml")
                       return bytes;
                   // Half of the bytes, so the XML breaks off before its closing tags.
                   return bytes.substr(0, bytes.size() / 2);
               });
    Start({QString::fromStdString(bad.string()), QStringLiteral("1"), std::nullopt});
    ASSERT_FALSE(Session().items.ImportFailure().empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    const std::u16string& text = messages.messages[0].text;
    // One message has to hold both the import's own reason and the sheet's name. The file is
    // called Bad.xlsx, so "Items" does not come from the file name.
    EXPECT_NE(text.find(Session().items.ImportFailure()), std::u16string::npos) << ToUtf8(text);
    EXPECT_NE(text.find(u"Items"), std::u16string::npos) << ToUtf8(text);
}

// In the window's own message box.
TEST_F(BoxesTest, AFailedExportNamesTheFileAndTheSystemsReason)
{
    StartWithBoxes(settings::InterfaceLanguage::Korean, {Workbook(), QStringLiteral("1"), {}});
    auto* form = qobject_cast<CDBMainView*>(Frame().View());
    // Each case has the output file, the status text expected when writing it fails, and the steps
    // that start the write.
    const struct
    {
        const char* file;
        const char* status;
        std::function<void()> run;
    } cases[] = {
        {"ItemList.vkit", "추출하지 않았습니다: ItemList.vkit",
         [&] { Frame().Action(cmd::kItemExtract)->trigger(); }},
        {"AnimationList.vkal", "익스포트하지 않았습니다: AnimationList.vkal",
         [&] { QTest::mouseClick(form->Get<QPushButton>(kImageExport), Qt::LeftButton); }},
        {"CharList.vkls", "저장하지 않았습니다: CharList.vkls",
         [&] {
             // The list changed on disk: the window asks first.
             form->Run([&] {
                 // The first call is answered with a question and writes nothing; the second
                 // passes true as the confirmation and goes on to the failure under test.
                 const SaveResult asked = Session().SaveCharacters(".");
                 ASSERT_EQ(asked.status, SaveStatus::NeedsConfirmation);
                 Session().SaveCharacters(".", true);
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove(Tool() / c.file);
        // A directory with the output's name cannot be replaced by a file, which makes the write
        // fail regardless of the user's permissions.
        fs::create_directory(Tool() / c.file);
        // Drops the boxes of the previous case, so the last one below belongs to this run.
        boxes.clear();
        c.run();
        ASSERT_FALSE(boxes.isEmpty());
        const QString& shown = boxes.back();
        EXPECT_TRUE(
            shown.startsWith(QStringLiteral("데이터 오류\n등록된 캐릭터 리스트가 없습니다")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.file))) << shown.toStdString();
        // Why, in the interface's language.
        EXPECT_TRUE(shown.contains(QStringLiteral("바꿀 수 없습니다: 일반 파일이 아닙니다")))
            << shown.toStdString();
        // The failed write has to leave what stood in its way where it was.
        EXPECT_TRUE(fs::is_directory(Tool() / c.file));
        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
    }
}

TEST_F(WindowTest, TheStatusBarTellsWhatTheSaveAndTheExtractDid)
{
    StartOnSample();
    EXPECT_EQ(Status(), QStringLiteral("가져옴: Items.xlsx, Items 시트, 아이템 40개"));
    Type(kNoEdit, "9100");
    // Adds one item to the 40 imported, so the save and the extract both have to report 41.
    Click(kAdd);
    Trigger(cmd::kExcelSave);
    EXPECT_EQ(Status(), QStringLiteral("저장함: Items.xlsx, 아이템 41개"));
    Trigger(cmd::kItemExtract);
    EXPECT_EQ(Status(), QStringLiteral("추출: ItemList.vkit, 41개"));
}

// Start-up messages say in which file and of which entry.
TEST_F(WindowTest, ATextureListIdTwiceIsToldWithTheFileAndTheId)
{
    // Written before Start, because the list is read at start-up. The two entries share an id and
    // differ in the file they name.
    WriteFile(dir.path() / "Data/TextureList.txt",
              "#Begin T_ONE one.png 16 16\n#Begin T_ONE two.png 16 16\n#ParseEnd\n");
    Start();
    bool told = false;
    for (const Message& m : messages.messages) {
        // Caption and text are joined, since either may hold the file name. All three parts have
        // to stand in the same message; spread over several they do not count.
        const std::u16string all = m.caption + u" " + m.text;
        told = told || (all.find(u"TextureList.txt") != std::u16string::npos &&
                        all.find(u"T_ONE") != std::u16string::npos &&
                        all.find(u"ID값이 겹칩니다") != std::u16string::npos);
    }
    EXPECT_TRUE(told);
}

TEST_F(WindowTest, TheAboutBoxShowsTheVersionTheCommandLineGives)
{
    Start();
    const auto cli = velmora::test::RunCli({"--version"}, Tool());
    ASSERT_EQ(cli.status, 0);
    // Takes the last word of the output, with the line end trimmed first: "name 1.2" gives "1.2".
    const QString version = QString::fromStdString(cli.out).trimmed().section(u' ', -1);
    // An empty version would make the last check pass on the bare label.
    ASSERT_FALSE(version.isEmpty());
    CAboutDlg about(&Frame());
    QStringList texts;
    // The texts of all labels are gathered, so the test does not depend on which label shows the
    // version.
    for (QLabel* label : about.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("버전 ") + version))
        << texts.join(u'\n').toStdString() << " / " << version.toStdString();
}

} // namespace
} // namespace velmora::app::test
