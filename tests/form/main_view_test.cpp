// The main form driven through its widgets: start-up, the lists and their models, every
// notification routed to its core operation, the Enter key, and the messages.
#include "form/form_fixture.h"

#include "common/text.h"
#include "form/form_bindings.h"
#include "items/item_table.h"
#include "workbook/workbook_link.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Reads the worksheet itself, past the form. Columns and rows count from 1 and row 1 holds the
// column names, so row r, column c of the All list is worksheet column c + 1, row r + 2: list row
// 1, column 6 is SheetCell(7, 3). That holds while the list mirrors the sheet in order.
std::u16string SheetCell(std::uint32_t column, std::uint32_t row)
{
    std::u16string text;
    EXPECT_TRUE(WorkbookLink::Instance().ReadCell(column, row, text));
    return text;
}

QTabBar* Tabs(CDBMainView& view)
{
    return view.Get<DialogTabControl>(kTabControlId)->TabBar();
}

TEST_F(FormTest, StartsWithoutACharacterListByTellingSoAndAnEmptyList)
{
    TempDir other;
    const fs::path folder = MakeGameFolder(other.path(), false);
    // Built by hand instead of through Start, which would also show the window, while this test
    // checks the state before that.
    view = std::make_unique<CDBMainView>(WorkbookLink::Instance(), &messages, folder);
    view->OnInitialUpdate();
    // Before the frame shows the window.
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{{u"데이터 오류", u"등록된 캐릭터 리스트가 없습니다"}}));
    EXPECT_EQ(Rows(kCharacterListId), 0);
    EXPECT_EQ(List(kCharacterListId)->model()->columnCount(), 11);
    // The summary has its 13 rows even with no character to sum up.
    EXPECT_EQ(Rows(kStatListId), 13);
}

TEST_F(FormTest, StartUpMakesTheTabsListsSummaryAndPreview)
{
    Start(tool);
    EXPECT_TRUE(messages.messages.empty());
    QTabBar* tabs = Tabs(*view);
    ASSERT_EQ(tabs->count(), 9);
    const char* captions[] = {"All",  "Weapon", "Helmet", "Body", "Pants",
                              "Hand", "Foot",   "Ring",   "Etc"};
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(tabs->tabText(t), captions[t]);
    EXPECT_EQ(tabs->focusPolicy(), Qt::NoFocus);
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(List(kItemListIds[c])->isVisible(), c == 0) << c;
        // Without a workbook the item lists have no columns.
        EXPECT_EQ(List(kItemListIds[c])->model()->columnCount(), 0);
    }
    QTableView* characters = List(kCharacterListId);
    EXPECT_TRUE(characters->isVisible());
    EXPECT_TRUE(characters->showGrid());
    EXPECT_EQ(Rows(kCharacterListId), 4);
    EXPECT_EQ(Cell(kCharacterListId, 2, 1), "마법사");
    // The list's own widths, or what its captions and cells need.
    EXPECT_GE(characters->columnWidth(0), 40);
    EXPECT_GE(characters->columnWidth(3), 65);
    EXPECT_EQ(characters->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(Cell(kStatListId, 1, 0), "공격력");
    EXPECT_TRUE(view->Preview()->IsFrameTimerActive());
    EXPECT_TRUE(view->Preview()->Preview().AnimationLoaded());
    EXPECT_EQ(view->Preview()->geometry(),
              view->Controls().units.Rect(*MainFormTemplate().Control(kPreviewId)));
    EXPECT_EQ(Combo(1052)->count(), int(ComboItems(ItemColumn::Part).size()));
    EXPECT_EQ(Combo(1052)->currentIndex(), -1);
    EXPECT_EQ(view->Session().items.fields[int(ItemColumn::Part)].chosen, -1);
    EXPECT_EQ(Combo(1055)->count(), 0);
}

TEST_F(FormTest, BeforeAnyImportACharacterFillsOnlyItsEdits)
{
    Start(tool);
    DoubleClick(kCharacterListId, 1);
    EXPECT_EQ(Edit(1098)->text(), "궁수");
    EXPECT_EQ(Edit(1096)->text(), "Archer");
    EXPECT_EQ(Edit(1057)->text(), "1005");
    EXPECT_EQ(Combo(1055)->count(), 0);
    EXPECT_EQ(Combo(1055)->currentIndex(), -1);
    // The slot edit shows 1005, but with no items to look it up in, the attack value stays 0.
    EXPECT_EQ(Cell(kStatListId, 1, 1), "0");
}

TEST_F(FormTest, TheImportFillsEveryListAndTheEquipmentCombos)
{
    Start(tool);
    Import();
    QTableView* all = List(1003);
    EXPECT_EQ(Rows(1003), 40);
    EXPECT_EQ(all->model()->columnCount(), 20);
    EXPECT_EQ(all->model()->headerData(1, Qt::Horizontal).toString(), "NameK");
    EXPECT_TRUE(all->showGrid());
    EXPECT_EQ(all->model()->data(all->model()->index(0, 0), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(Rows(1001), 9);
    EXPECT_EQ(Rows(kImageListId), 6);
    EXPECT_EQ(Cell(kImageListId, 5, 1), "staff_6f.tga");
    EXPECT_EQ(Combo(1055)->count(), 9);
    EXPECT_EQ(Combo(1055)->itemText(8), "녹슨 단검");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FormTest, ATextItsColumnCutsShortShowsWholeWhereThePointerRests)
{
    Start(tool);
    Import();
    QTableView* all = List(1003);
    // A hidden tooltip fades out, still visible with its text for a while: the cell that fits
    // is asked first.
    auto tipAt = [all](int row, int column) {
        const QRect cell = all->visualRect(all->model()->index(row, column));
        QHelpEvent event(QEvent::ToolTip, cell.center(),
                         all->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(all->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Columns the designer made narrower than their texts.
    all->horizontalHeader()->resizeSection(2, 30);
    all->horizontalHeader()->resizeSection(16, 20);
    EXPECT_EQ(tipAt(0, 0), QString());    // No, "1001", fits
    EXPECT_EQ(tipAt(0, 2), "Old Dagger"); // NameE, wider than its 30 pixels
    // A column name cut short is whole in its tooltip.
    EXPECT_EQ(all->model()->headerData(16, Qt::Horizontal, Qt::ToolTipRole).toString(), "MoveType");
}

TEST_F(FormTest, AnImportThatFailsSaysWhy)
{
    Start(tool);
    view->Session().commands.StartExcelOpen(FromUtf8((tool / "missing.xlsx").string()));
    EXPECT_FALSE(view->FinishExcelOpen(0));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, u"엑셀 열기");
    // The fixed part is searched for, since the reason given with it depends on what went wrong.
    EXPECT_NE(messages.messages[0].text.find(u"열 수 없습니다: "), std::u16string::npos)
        << ToUtf8(messages.messages[0].text);
    EXPECT_EQ(Rows(1003), 0);

    // A workbook that opens, with no sheet chosen: nothing imported, nothing said.
    messages.messages.clear();
    view->Session().commands.StartExcelOpen(FromUtf8((tool / "Items.xlsx").string()));
    EXPECT_FALSE(view->FinishExcelOpen(-1));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(Rows(1003), 0);
    // A sheet past the last one cannot be selected.
    EXPECT_FALSE(view->FinishExcelOpen(7));
    ASSERT_EQ(messages.messages.size(), 1u);
    // rfind with position 0 looks at the start alone, so a result of 0 means the text begins with
    // these words.
    EXPECT_EQ(messages.messages[0].text.rfind(u"워크시트를 선택할 수 없어", 0), 0u);
    EXPECT_EQ(Rows(1003), 0);
}

TEST_F(FormTest, DoubleClickAndEnterFillTheItemFieldsAndThePreview)
{
    Start(tool);
    Import();
    // The list id 1003 and the item No 1003 in row 2 coincide by chance; the id is that of the All
    // list.
    DoubleClick(1003, 2); // 1003 거인의 대검
    EXPECT_EQ(Edit(1015)->text(), "1003");
    EXPECT_EQ(Edit(1035)->text(), "거인의 대검");
    EXPECT_EQ(Edit(1036)->text(), "Giant's Greatsword");
    EXPECT_EQ(Edit(1036)->cursorPosition(), 0); // wider than its edit: seen from its start
    EXPECT_EQ(Combo(1052)->currentText(), "WEAPON");
    EXPECT_EQ(Combo(1019)->currentText(), "대검");
    EXPECT_EQ(Edit(1046)->text(), "-2");
    EXPECT_EQ(view->Session().items.selectedItemRow, 2);

    // Enter on several selected rows acts on the first in list order.
    ClickRow(1003, 12);
    // Row 12 is clicked before row 8, so an Enter that took the row clicked first would show
    // another item than 2002.
    QTest::mouseClick(List(1003)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      List(1003)->visualRect(List(1003)->model()->index(8, 0)).center());
    EXPECT_TRUE(view->Session().items.All().IsSelected(8));
    EXPECT_TRUE(view->Session().items.All().IsSelected(12));
    PressEnter(List(1003));
    EXPECT_EQ(Edit(1015)->text(), "2002");
    EXPECT_EQ(view->Session().items.selectedItemRow, 8);
    EXPECT_EQ(view->Preview()->Preview().CurrentImage(), 1);

    // Below the rows: row -1, empty edits, every combo on its last item, image 0.
    DoubleClick(1003, -1);
    EXPECT_EQ(view->Session().items.selectedItemRow, -1);
    EXPECT_EQ(Edit(1015)->text(), "");
    EXPECT_EQ(Combo(1052)->currentIndex(), Combo(1052)->count() - 1);
    EXPECT_EQ(view->Preview()->Preview().CurrentImage(), 0);
    EXPECT_TRUE(List(1003)->selectionModel()->selectedRows().isEmpty());
}

TEST_F(FormTest, TheViewsSelectionIsTheTablesSelection)
{
    Start(tool);
    Import();
    ClickRow(1003, 4);
    TextTable& all = view->Session().items.tables[0];
    EXPECT_EQ(all.FirstSelectedRow(), 4);
    // Shift extends from the anchor row 4 to row 6, so row 5 is selected without having been
    // clicked.
    QTest::mouseClick(List(1003)->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      List(1003)->visualRect(List(1003)->model()->index(6, 0)).center());
    EXPECT_TRUE(all.IsSelected(5));
    EXPECT_TRUE(all.IsSelected(6));
    // An operation that selects in the table shows in the view.
    view->Run([&] { all.SelectOnly({1, 3}); });
    // The change went through Run, after which the view shows what the table holds: rows 1 and 3
    // replace the range 4 to 6.
    const auto rows = List(1003)->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(List(1003)->selectionModel()->isRowSelected(3));
    EXPECT_FALSE(List(1003)->selectionModel()->isRowSelected(4));
}

TEST_F(FormTest, ATabSwitchShowsThatListRebuiltFromTheWorksheet)
{
    Start(tool);
    Import();
    // A Part changed in the worksheet behind the form's back reaches Ring at its rebuild.
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(4, 2, u"RING"));
    // Column 4 is Part and worksheet row 2 is the first item, 1001. The write above bypasses the
    // form, so it shows in the Ring list because the tab switch reads the sheet again.
    ClickTab(7);
    EXPECT_EQ(view->Session().items.currentTab, 7);
    EXPECT_TRUE(List(1008)->isVisible());
    EXPECT_FALSE(List(1003)->isVisible());
    // The five rings 7001 to 7005 and the altered 1001, which comes first as the rows keep
    // worksheet order; 7001 therefore moves to row 1.
    EXPECT_EQ(Rows(1008), 6);
    EXPECT_EQ(Cell(1008, 0, 0), "1001");
    DoubleClick(1008, 1);
    EXPECT_EQ(Edit(1015)->text(), "7001");
}

TEST_F(FormTest, ApplyAddDeleteAndUndoThroughTheButtonsReachTheWorksheet)
{
    Start(tool);
    Import();
    DoubleClick(1003, 1); // 1002, worksheet row 3
    Type(1039, "77");
    Click(1062);
    EXPECT_EQ(SheetCell(7, 3), u"77");
    EXPECT_EQ(Cell(1003, 1, 6), "77");

    Type(1015, "1099");
    Click(1063);
    EXPECT_EQ(SheetCell(1, 42), u"1099");
    EXPECT_EQ(Rows(1003), 41);

    DoubleClick(1003, 0);
    Click(1064);
    EXPECT_EQ(Rows(1003), 40);
    EXPECT_EQ(SheetCell(1, 2), u"1002");

    view->Undo(); // the Delete
    EXPECT_EQ(Rows(1003), 41);
    EXPECT_EQ(SheetCell(1, 2), u"1001");
    EXPECT_EQ(Cell(1003, 0, 0), "1001");
    EXPECT_TRUE(messages.messages.empty());

    // A duplicate No is told and nothing is written.
    DoubleClick(1003, 3);
    Type(1015, "1001");
    Click(1062);
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{{u"No오류", u"같은 No가 있습니다.", MessageIcon::Warning}}));
    EXPECT_EQ(SheetCell(1, 5), u"1004");
}

TEST_F(FormTest, AnAddedRowIsScrolledIntoViewAndAnAddThatAddsNothingScrollsNothing)
{
    Start(tool);
    Import();
    // A row scrolled out of sight still has a rectangle, but one outside the viewport, so testing
    // its centre tells whether it shows.
    auto lastRowShows = [this](int listId) {
        QTableView* list = List(listId);
        const QRect last = list->visualRect(list->model()->index(Rows(listId) - 1, 0));
        return list->viewport()->rect().contains(last.center());
    };
    DoubleClick(1003, 1); // 1002
    // The last row must be out of view beforehand, or the check after the Add would prove nothing.
    ASSERT_FALSE(lastRowShows(1003));
    // Its No is taken: told, and no row is added.
    Click(1063);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(Rows(1003), 40);
    EXPECT_FALSE(lastRowShows(1003));

    Type(1015, "1099");
    Click(1063);
    EXPECT_EQ(Rows(1003), 41);
    EXPECT_TRUE(lastRowShows(1003));

    // The same in the image list; the row picked stays picked.
    DoubleClick(kImageListId, 0);
    ASSERT_FALSE(lastRowShows(kImageListId));
    Click(1111);
    EXPECT_EQ(Rows(kImageListId), 7);
    EXPECT_TRUE(lastRowShows(kImageListId));
    EXPECT_EQ(view->Session().images.selectedImageRow, 0);
}

// A cell that is no entry of its combo box shows greyed with no entry chosen, and is written
// back as it stands until the user picks an entry.
TEST_F(FormTest, ACellThatIsNoEntryOfItsComboStaysUntilAnEntryIsPicked)
{
    Start(tool);
    Import();
    WorkbookLink& link = WorkbookLink::Instance();
    // Columns 5 and 20 in worksheet row 3 are the Type and Magic of list row 1. Importing the same
    // open workbook again brings them into the form.
    ASSERT_TRUE(link.WriteCell(5, 3, u"SWORD")); // 1002's Type
    ASSERT_TRUE(link.WriteCell(20, 3, u"fire")); // and Magic
    ASSERT_TRUE(view->FinishExcelOpen(0));
    DoubleClick(1003, 1);
    const struct
    {
        int id;
        ItemColumn column;
        const char* text;
    } shown[] = {{1053, ItemColumn::Type, "SWORD"}, {1050, ItemColumn::Magic, "fire"}};
    for (const auto& c : shown) {
        // The foreign text stands in the placeholder, which QComboBox draws when the index is -1,
        // so it shows without becoming an entry.
        EXPECT_EQ(Combo(c.id)->currentIndex(), -1) << c.id;
        EXPECT_EQ(Combo(c.id)->placeholderText(), c.text) << c.id;
        // The entries stay the box's own.
        EXPECT_EQ(Combo(c.id)->count(), int(ComboItems(c.column).size())) << c.id;
    }
    Type(1039, "77");
    // An Apply with index -1 must leave the cell's own text, not an empty one, in the sheet.
    Click(1062);
    EXPECT_EQ(SheetCell(7, 3), u"77");
    EXPECT_EQ(SheetCell(5, 3), u"SWORD");
    EXPECT_EQ(SheetCell(20, 3), u"fire");
    EXPECT_EQ(Combo(1053)->placeholderText(), "SWORD");

    PickFromList(1053, 4);
    Click(1062);
    EXPECT_EQ(SheetCell(5, 3), u"판금");
    // Picking in one box frees that box alone: Type is replaced while Magic keeps its text.
    EXPECT_EQ(SheetCell(20, 3), u"fire");
    EXPECT_EQ(Combo(1053)->currentText(), "판금");
    EXPECT_EQ(Combo(1053)->placeholderText(), "");

    // Beside the rows every box shows its last entry, and an Add writes it.
    DoubleClick(1003, 1);
    // Row 1 was loaded just before so that the Magic box holds fire in its placeholder; the click
    // below the rows has to clear that as well as choose the last entry.
    DoubleClick(1003, -1);
    EXPECT_EQ(Combo(1050)->currentText(), "WIND");
    EXPECT_EQ(Combo(1050)->placeholderText(), "");
    Type(1015, "1099");
    Click(1063);
    EXPECT_EQ(SheetCell(5, 42), u"기타");
    EXPECT_EQ(SheetCell(20, 42), u"WIND");
}

TEST_F(FormTest, ControlsKeepWhatWasTypedThroughARefreshAndTheFieldsRoundTrip)
{
    Start(tool);
    Import();
    DoubleClick(1003, 2);
    const QString longText(300, QChar(u'가'));
    Type(1035, longText);
    Type(1113, "12");
    Type(1085, "8003");
    Combo(1053)->setCurrentIndex(0);
    Combo(1055)->setCurrentIndex(3);
    // Values typed or chosen must have reached the core's fields by now, or a refresh from them
    // would put the old ones back.
    view->Refresh();
    EXPECT_EQ(Edit(1035)->text(), longText);
    EXPECT_EQ(Edit(1113)->text(), "12");
    EXPECT_EQ(Edit(1085)->text(), "8003");
    EXPECT_EQ(Combo(1053)->currentIndex(), 0);
    EXPECT_EQ(Combo(1055)->currentIndex(), 3);
    // The field keeps the text as typed.
    EXPECT_EQ(view->Session().items.fields[1].text.size(), 300u);
}

TEST_F(FormTest, EnterInAnEditOrComboDoesNothingOfItsOwnAndClicksAFocusedButton)
{
    Start(tool);
    Import();
    DoubleClick(1003, 2);
    // Counts the operations that report a change: the two Enters on the edit and the combo must
    // add none, the button one.
    QSignalSpy changed(view.get(), &CDBMainView::Changed);
    Type(1035, "새 이름");
    PressEnter(Edit(1035));
    PressEnter(Combo(1052));
    EXPECT_EQ(changed.count(), 0);
    // On a focused button the platform's dialog keys click it.
    PressEnter(view->Get<QPushButton>(1092));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(messages.messages, (std::vector<Message>{{u"Complete", u"Save Complete"}}));
    EXPECT_EQ(Cell(1003, 2, 1), "거인의 대검");
    EXPECT_EQ(Edit(1035)->text(), "새 이름");
    // List row 2 is worksheet row 4: the new name is in the edit alone, since no Apply was made.
    EXPECT_EQ(SheetCell(2, 4), u"거인의 대검");
}

TEST_F(FormTest, ACharacterIsShownChosenAppliedAddedDeletedAndSaved)
{
    Start(tool);
    Import();
    PressEnter(List(kCharacterListId)); // nothing selected: the edits empty
    EXPECT_EQ(view->Session().characters.selectedCharacterRow, -1);
    EXPECT_EQ(Edit(1098)->text(), "");

    ClickRow(kCharacterListId, 2);
    PressEnter(List(kCharacterListId));
    EXPECT_EQ(Edit(1098)->text(), "마법사");
    EXPECT_EQ(Combo(1055)->currentText(), "화염의 지팡이");

    const QString attackBefore = Cell(kStatListId, 1, 1);
    // A pick from the list is one operation; a list closed without one is none.
    QSignalSpy changed(view.get(), &CDBMainView::Changed);
    PickFromList(1055, 1); // 강철 장검, 1002
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Edit(1057)->text(), "1002");
    Combo(1055)->showPopup();
    QTest::keyClick(Combo(1055)->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Edit(1057)->text(), "1002");
    // The summary follows the slot: the list shows what the core summed.
    EXPECT_NE(Cell(kStatListId, 1, 1), attackBefore);
    EXPECT_EQ(Cell(kStatListId, 1, 1).toStdU16String(),
              view->Session().characters.Stats().Cell(1, 1));

    // A keyboard choice on the closed box is the selection alone.
    Combo(1055)->setFocus();
    QTest::keyClick(Combo(1055), Qt::Key_Down);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(Edit(1057)->text(), "1003");
    QTest::keyClick(Combo(1055), Qt::Key_Up);

    Click(1077);
    EXPECT_EQ(Cell(kCharacterListId, 2, 3), "1002");
    Type(1098, "기사");
    Click(1078);
    EXPECT_EQ(Rows(kCharacterListId), 5);
    EXPECT_EQ(Cell(kCharacterListId, 4, 1), "기사");
    DoubleClick(kCharacterListId, 0);
    Click(1079);
    EXPECT_EQ(Rows(kCharacterListId), 4);
    EXPECT_EQ(Cell(kCharacterListId, 0, 1), "궁수");
    Click(1092);
    EXPECT_EQ(messages.messages, (std::vector<Message>{{u"Complete", u"Save Complete"}}));
    EXPECT_EQ(ReadFile(tool / "CharList.vkls").size(), 4u * 292u);
}

TEST_F(FormTest, CharListSaveAsksBeforeReplacingAListChangedOnDisk)
{
    Start(tool);
    // As long as one record but with other content, so it stands for a list written from elsewhere
    // after this form had loaded its own.
    const std::string other(292, 'x');
    WriteFile(tool / "CharList.vkls", other);
    // The refusal has to come first: once the answer true has replaced the file, it no longer
    // holds the foreign content.
    for (const bool answer : {false, true}) {
        messages.messages.clear();
        messages.confirmAnswer = answer;
        Click(1092);
        ASSERT_FALSE(messages.messages.empty());
        EXPECT_EQ(messages.messages.front().caption, u"CharListSave") << answer;
        // Both answers in one check: the file equals the foreign content after a no and differs
        // from it after a yes.
        EXPECT_EQ(ReadFile(tool / "CharList.vkls") == other, !answer) << answer;
    }
    EXPECT_EQ(ReadFile(tool / "CharList.vkls").size(), 4u * 292u);
}

TEST_F(FormTest, ImageInfoIsAppliedAddedDeletedAndExported)
{
    Start(tool);
    Import();
    DoubleClick(kImageListId, 1);
    EXPECT_EQ(Edit(1103)->text(), "helm_2f.bmp");
    EXPECT_EQ(Edit(1117)->text(), "40");
    Type(1113, "66");
    Click(1109);
    EXPECT_EQ(Cell(kImageListId, 1, 3), "66");
    Type(1103, "new.png");
    Click(1111);
    EXPECT_EQ(Rows(kImageListId), 7);
    EXPECT_EQ(Cell(kImageListId, 6, 1), "new.png");
    DoubleClick(kImageListId, 0);
    Click(1110);
    EXPECT_EQ(Rows(kImageListId), 6);
    // The index column is renumbered: helm_2f.bmp stood in row 1 and now shows 0 in the first row.
    EXPECT_EQ(Cell(kImageListId, 0, 0), "0");
    EXPECT_EQ(Cell(kImageListId, 0, 1), "helm_2f.bmp");
    Click(1112);
    EXPECT_EQ(messages.messages.back().text, u"이미지 인덱스 익스포트 완료");
    EXPECT_EQ(ReadFile(tool / "AnimationList.vkal").size() % 144, 0u);
    // Six images are left, 6 + 1 added - 1 deleted, at 144 bytes each: 864 bytes.
    EXPECT_EQ(ReadFile(tool / "AnimationList.vkal").size(), 6u * 144u);
    // The preview reads the new list on the menu command.
    view->ReloadAnimData();
    EXPECT_TRUE(view->Preview()->Preview().AnimationLoaded());
}

TEST_F(FormTest, TheFormScrollsOnlyWhenItsWindowIsSmallerThanTheLayoutsMinimum)
{
    Start(tool);
    const QSize minimum = view->Controls().units.MinimumSize(MainFormTemplate());
    view->resize(minimum + QSize(40, 30));
    QApplication::processEvents();
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view->verticalScrollBar()->isVisible());
    EXPECT_EQ(view->widget()->size(), minimum + QSize(40, 30));
    view->resize(400, 300);
    QApplication::processEvents();
    EXPECT_TRUE(view->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    EXPECT_EQ(view->widget()->size(), minimum);
}

} // namespace
} // namespace velmora::test
