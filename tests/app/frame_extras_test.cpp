// What the frame offers beyond menu 128: Redo and the texts of Undo and Redo, the check panel,
// "최근 파일", Ctrl+O, Ctrl+S and F1, and a workbook dropped on the window.
#include "app_fixture.h"

#include "app/about_dlg.h"
#include "app/edit_commands.h"
#include "app/frame_extras.h"
#include "app/frame_resources.h"
#include "app/recent_files.h"
#include "common/text.h"
#include "form/check_panel.h"
#include "form/db_main_view.h"
#include "session/editor_session.h"
#include "workbook/workbook_link.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace velmora::app::test {
namespace {

namespace fs = std::filesystem;

// The accessors look their objects up in the frame at each call, so they still give the right one
// after Stop and Start have replaced the window; a pointer kept across a restart has to be fetched
// again. Edits go into the session through the form, keys and drops reach the frame as Qt events,
// and the tests then read the menus, the panels and the dialogs and messages the fixture recorded.
class FrameExtrasTest : public AppTest
{
protected:
    FrameExtras& Extras() { return *Frame().findChild<FrameExtras*>(); }
    CDBMainView& Form() { return *qobject_cast<CDBMainView*>(Frame().View()); }
    QAction* Undo() { return Frame().Action(cmd::kUndo); }
    QAction* Redo() { return Frame().Action(cmd::kRedo); }
    // The item of All row `row` shown in the fields, with NameE changed and applied.
    void ApplyNameE(int row, std::u16string_view nameE)
    {
        // The order matters: the double-click loads the row's item into the fields, which would
        // overwrite a NameE set earlier, and ApplyItem then stores the fields as they stand. Rows
        // count from 0, so in the sample row 1 is item 1002 and row 2 is item 1003.
        Form().Run([&] {
            Session().items.OnItemDblClk(row);
            Session().items.fields[std::size_t(ItemColumn::NameE)].text = std::u16string(nameE);
            Session().items.ApplyItem();
        });
    }
    QString WorkbookCopy(const std::string& name)
    {
        // An earlier copy of the same name is replaced, not an error. The copy has the sample's
        // sheets and items, so it can be opened on "1" or "Images" alike.
        fs::copy_file(Tool() / "Items.xlsx", Tool() / name, fs::copy_options::overwrite_existing);
        return QString::fromStdString((Tool() / name).string());
    }
    void Drop(QMimeData& data)
    {
        // The enter event comes first, as in a real drag, and its acceptance is what dropAccepted
        // keeps. The drop is sent even after a refusal, so a test of refused data also shows that
        // the drop itself opens nothing. Both events point to data, which has to outlive the call.
        const QPoint at = Frame().rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &enter);
        dropAccepted = enter.isAccepted();
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Frame(), &drop);
        // Lets work the drop may have queued run before the caller looks at the result.
        QApplication::processEvents();
    }

    // A key on the window with no control focused, as its shortcuts see it.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A shortcut fires in the active window, so the wait comes before the key. If it fails,
        // ASSERT leaves just this helper and the calling test goes on.
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        // Focus is dropped because a line edit may answer Ctrl+Z with its own undo, which would
        // hide what the frame does with the key.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(&Frame(), key, modifiers);
    }

    bool dropAccepted = false;
};

TEST(EditCommandTexts, SayWhatUndoAndRedoWouldDoOrStayPlain)
{
    // A step is set between the command's name and its mnemonic, after a colon; an empty step
    // leaves the plain text. An ampersand in the step is doubled, A&B to A&&B, or the menu would
    // take the B as a mnemonic. What follows the tab is the key shown beside the entry.
    const struct
    {
        MessageText step;
        QString undo, redo;
    } cases[] = {
        {{}, "실행 취소(&U)\tCtrl+Z", "다시 실행(&R)\tCtrl+Y"},
        {MessageText(u"%1 %2").Arg(Ui(u"적용")).Arg(u"1001"), "실행 취소: 적용 1001(&U)\tCtrl+Z",
         "다시 실행: 적용 1001(&R)\tCtrl+Y"},
        {Ui(u"캐릭터 삭제 %1").Arg(u"궁수"), "실행 취소: 캐릭터 삭제 궁수(&U)\tCtrl+Z",
         "다시 실행: 캐릭터 삭제 궁수(&R)\tCtrl+Y"},
        {Ui(u"추가"), "실행 취소: 추가(&U)\tCtrl+Z", "다시 실행: 추가(&R)\tCtrl+Y"},
        {MessageText(u"%1 %2").Arg(Ui(u"추가")).Arg(u"A&B"), "실행 취소: 추가 A&&B(&U)\tCtrl+Z",
         "다시 실행: 추가 A&&B(&R)\tCtrl+Y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UndoCommandText(c.step), c.undo);
        EXPECT_EQ(RedoCommandText(c.step), c.redo);
    }
}

TEST_F(FrameExtrasTest, UndoAndRedoAreEnabledOnlyWithSomethingToDoAndSayWhat)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    EXPECT_FALSE(Undo()->isEnabled());
    EXPECT_FALSE(Redo()->isEnabled());
    EXPECT_EQ(Undo()->text(), "실행 취소(&U)\tCtrl+Z");

    ApplyNameE(2, u"Edited Sword");
    EXPECT_TRUE(Undo()->isEnabled());
    EXPECT_EQ(Undo()->text(), "실행 취소: 적용 1003(&U)\tCtrl+Z");
    EXPECT_FALSE(Redo()->isEnabled());
    // The second step goes on top of the first, so Undo now names the delete and the two are taken
    // back in the opposite order.
    Form().Run([&] {
        Session().items.OnItemDblClk(1);
        Session().items.DeleteItem();
    });
    EXPECT_EQ(Undo()->text(), "실행 취소: 삭제 1002(&U)\tCtrl+Z");

    // The menu entries and their keys (Ctrl+Z, then Ctrl+Y and Ctrl+Shift+Z) run them.
    Undo()->trigger();
    // The deleted item is back in its old row, which moves 1003 from row 1 to row 2 again; the
    // checks on Cell(2, 2) below rely on that.
    EXPECT_EQ(Session().items.All().Cell(1, 0), u"1002");
    EXPECT_EQ(Undo()->text(), "실행 취소: 적용 1003(&U)\tCtrl+Z");
    EXPECT_TRUE(Redo()->isEnabled());
    EXPECT_EQ(Redo()->text(), "다시 실행: 삭제 1002(&R)\tCtrl+Y");
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Session().items.All().Cell(2, 2), u"Giant's Greatsword");
    EXPECT_FALSE(Undo()->isEnabled());
    EXPECT_EQ(Redo()->text(), "다시 실행: 적용 1003(&R)\tCtrl+Y");

    Press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Session().items.All().Cell(2, 2), u"Edited Sword");
    // A redo has to reach the workbook's sheet as well as the All list, or the two would disagree.
    std::u16string sheetCell;
    ASSERT_TRUE(WorkbookLink::Instance().ReadCell(3, 4, sheetCell));
    EXPECT_EQ(sheetCell, u"Edited Sword");
    Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Session().items.All().Cell(1, 0), u"1003");
    EXPECT_FALSE(Redo()->isEnabled());
    EXPECT_EQ(Redo()->text(), "다시 실행(&R)\tCtrl+Y");
    EXPECT_EQ(Undo()->text(), "실행 취소: 삭제 1002(&U)\tCtrl+Z");

    // A new edit forgets what was undone.
    Undo()->trigger();
    // Makes sure there is something to forget; otherwise the disabled Redo after the edit would
    // prove nothing.
    ASSERT_TRUE(Redo()->isEnabled());
    ApplyNameE(3, u"Edited Spear");
    EXPECT_FALSE(Redo()->isEnabled());
}

// The accelerator table comes first: in a field, Ctrl+Z and Ctrl+Y are the item's Undo and
// Redo while they have something to do, and the field's own otherwise.
TEST_F(FrameExtrasTest, InAFieldTheKeysUndoTheItemWhileThereIsAnItemEditToUndo)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    auto* nameE = Form().Get<QLineEdit>(1036);
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    nameE->setFocus();
    // With no item edit to undo, Ctrl+Z falls to the line edit, whose own undo takes the five
    // typed letters back in one step.
    QTest::keyClicks(nameE, "typed");
    QTest::keyClick(nameE, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(nameE->text(), "");

    // Now there is an item edit, so the same key in the same field undoes the delete: 39 rows go
    // back to 40, and Ctrl+Y makes them 39 again.
    Form().Run([&] {
        Session().items.OnItemDblClk(1);
        Session().items.DeleteItem();
    });
    ASSERT_EQ(Session().items.All().RowCount(), 39);
    nameE->setFocus();
    QTest::keyClick(nameE, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Session().items.All().RowCount(), 40);
    QTest::keyClick(nameE, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Session().items.All().RowCount(), 39);
}

TEST_F(FrameExtrasTest, TheCheckPanelDocksHiddenShowsFromTheViewMenuAndKeepsUp)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    CCheckPanel* panel = Extras().CheckPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "CheckPanel");
    EXPECT_EQ(panel->accessibleName(), QStringLiteral("데이터 검사"));
    EXPECT_EQ(Frame().dockWidgetArea(panel), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(panel->isVisible());

    QAction* toggle = Frame().findChild<QAction*>("viewCheckPanel");
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    EXPECT_TRUE(panel->isVisible());
    // The sample game: 1001 twice, and two character slots naming no item.
    ASSERT_EQ(panel->Findings().size(), 3u);
    EXPECT_EQ(panel->Findings()[0].kind, CheckKind::DuplicateNo);

    // After a frame command too: the Delete of the second 1001 and its Undo.
    Form().Run([&] {
        // Row 36 is the second 1001. Without it the duplicate finding goes and the two character
        // slots remain, so 3 becomes 2.
        Session().items.OnItemDblClk(36);
        Session().items.DeleteItem();
    });
    EXPECT_EQ(panel->Findings().size(), 2u);
    // Undo runs from the frame and not through the form's Run here, so the panel has to be
    // refreshed on this way as well.
    Undo()->trigger();
    EXPECT_EQ(panel->Findings().size(), 3u);

    // The panel is where the user left it after a restart.
    Stop();
    Start();
    EXPECT_TRUE(Extras().CheckPanel()->isVisible());
    // Looked up again because the earlier toggle and panel belonged to the window that was
    // stopped.
    Frame().findChild<QAction*>("viewCheckPanel")->trigger();
    EXPECT_FALSE(Extras().CheckPanel()->isVisible());
}

TEST_F(FrameExtrasTest, RecentFilesKeepTheLastEightWithTheirSheetsAcrossRestarts)
{
    Start();
    CRecentFilesMenu* recent = Extras().RecentFiles();
    EXPECT_FALSE(recent->menuAction()->isEnabled());
    std::vector<QString> books;
    for (int i = 1; i <= 9; ++i)
        books.push_back(WorkbookCopy("Book" + std::to_string(i) + ".xlsx"));
    // Nine books are one more than the list keeps, so after this loop it runs from Book9 down to
    // Book2. Opening Book4 again on sheet "1" moves its entry to the front with the new sheet and
    // adds no second one: Book4, Book9, Book8, Book7, Book6, Book5, Book3, Book2.
    for (const QString& book : books)
        ASSERT_TRUE(Frame().OpenWorkbook(book, QStringLiteral("Images")));
    ASSERT_TRUE(Frame().OpenWorkbook(books[3], QStringLiteral("1")));

    const auto list = recent->Workbooks();
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list[0], (settings::RecentWorkbook{books[3], "Items"}));
    EXPECT_EQ(list[1], (settings::RecentWorkbook{books[8], "Images"}));
    EXPECT_EQ(list[7], (settings::RecentWorkbook{books[1], "Images"}));
    // No menu is opened here, so the signal is sent by hand for the entries to be filled in from
    // the list.
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 8);
    EXPECT_EQ(recent->actions()[0]->text(), "&1 Book4.xlsx (Items)");
    EXPECT_EQ(recent->actions()[1]->text(), "&2 Book9.xlsx (Images)");

    // After a restart an entry opens its workbook on its sheet, without the sheet dialog.
    Stop();
    Start();
    recent = Extras().RecentFiles();
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 8);
    recent->actions()[1]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.modalRuns, 0);
    EXPECT_EQ(Session().commands.Listing().openedPath, books[8].toStdU16String());
    EXPECT_EQ(WorkbookLink::Instance().ChosenSheet(), 2);
    EXPECT_EQ(recent->Workbooks().front().path, books[8]);
}

// The desktop's list is shared with every other program: their entries stay, and a list that
// cannot be read is left as it is.
TEST_F(FrameExtrasTest, AnImportedWorkbookIsNotedInTheDesktopsRecentDocuments)
{
    const fs::path xbel = DataHome() / "recently-used.xbel";
    const std::string others =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/"
        "desktop-bookmarks\" xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">"
        "<bookmark href=\"file:///home/d/notes.txt\" added=\"2026-01-01T00:00:00Z\" "
        "modified=\"2026-01-01T00:00:00Z\" visited=\"2026-01-01T00:00:00Z\"><info><metadata "
        "owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
        "<bookmark:applications><bookmark:application name=\"Text Editor\" exec=\"&apos;edit "
        "%u&apos;\" modified=\"2026-01-01T00:00:00Z\" count=\"1\"/></bookmark:applications>"
        "</metadata></info></bookmark></xbel>\n";
    fs::create_directories(DataHome());
    velmora::test::WriteFile(xbel, others);
    // A name a URI must escape.
    const QString book = WorkbookCopy("아이템 표.xlsx");
    // Start imports the book once and OpenWorkbook does so again, so a second bookmark for the
    // same href would show below.
    Start({book, QStringLiteral("1"), std::nullopt});
    ASSERT_TRUE(Frame().OpenWorkbook(book, QStringLiteral("1")));
    const std::string href = "href=\"" + QUrl::fromLocalFile(book).toEncoded().toStdString() + "\"";
    std::string listed = velmora::test::ReadFile(xbel);
    // Once, however often it was opened, with its type and Velmora as its program.
    std::size_t at = listed.find(href);
    ASSERT_NE(at, std::string::npos) << listed;
    EXPECT_EQ(listed.find(href, at + 1), std::string::npos);
    // Cuts the text from the href to the end of its bookmark, so that a type or program found in
    // another entry cannot satisfy the checks.
    const std::string entry = listed.substr(at, listed.find("</bookmark>", at) - at);
    EXPECT_NE(entry.find("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
              std::string::npos)
        << entry;
    // The command line as the desktop bookmark files keep it, quoted for the shell.
    EXPECT_NE(entry.find("name=\"Velmora\" exec=\"&apos;velmora --in-workbook-folder %f&apos;\""),
              std::string::npos)
        << entry;
    EXPECT_NE(listed.find("href=\"file:///home/d/notes.txt\""), std::string::npos);
    EXPECT_NE(listed.find("name=\"Text Editor\""), std::string::npos);

    // A list that is no bookmark file: untouched, and the window goes on without a word.
    const std::string damaged = "<xbel version=\"1.0\"><bookmark href=";
    // The text breaks off inside a tag, so it cannot be parsed; the equality below shows that it
    // was neither repaired nor replaced.
    velmora::test::WriteFile(xbel, damaged);
    messages.messages.clear();
    ASSERT_TRUE(Frame().OpenWorkbook(Workbook(), QStringLiteral("1")));
    EXPECT_EQ(velmora::test::ReadFile(xbel), damaged);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(Extras().RecentFiles()->Workbooks().front().path, Workbook());
}

TEST_F(FrameExtrasTest, ARecentWorkbookThatIsGoneIsToldAndLeavesTheList)
{
    const QString gone = WorkbookCopy("Gone.xlsx");
    // Two starts fill the list in order: Gone.xlsx is noted first and then pushed to second place
    // by the sample, so before[1] is the missing one.
    Start({gone, QStringLiteral("1"), std::nullopt});
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    fs::remove(gone.toStdString());
    messages.messages.clear();
    const auto before = Extras().RecentFiles()->Workbooks();
    ASSERT_EQ(before.size(), 2);
    EXPECT_FALSE(Extras().OpenRecent(before[1]));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, u"최근 파일");
    EXPECT_NE(ToUtf8(messages.messages[0].text).find("Gone.xlsx"), std::string::npos);
    EXPECT_EQ(Extras().RecentFiles()->Workbooks(), QList{before[0]});
    // The workbook open stays as it was.
    EXPECT_EQ(Session().commands.Listing().openedPath, Workbook().toStdU16String());
    EXPECT_EQ(Session().items.All().RowCount(), 40);
}

TEST_F(FrameExtrasTest, CtrlOCtrlSAndF1RunOpenSaveAndAboutFromTheirMenuEntries)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    // On the menu's own entries, which show them.
    EXPECT_EQ(Frame().Action(cmd::kExcelOpen)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(Frame().Action(cmd::kExcelSave)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(Frame().Action(cmd::kAbout)->shortcut(), QKeySequence(QStringLiteral("F1")));

    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.pathAsks, 1);

    // Gives Save something to do. The window's modified mark and the workbook's own unsaved state
    // are checked apart, as both have to be cleared.
    ApplyNameE(2, u"Saved Sword");
    ASSERT_TRUE(Frame().isWindowModified());
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Frame().isWindowModified());
    EXPECT_FALSE(WorkbookLink::Instance().HasUnsavedChanges());

    QString shown;
    // Takes the place of the modal run: it notes the dialog's class and answers at once, so the
    // test does not wait for a user.
    dialogs.modal = [&](QDialog& dialog) {
        shown = dialog.metaObject()->className();
        return int(QDialog::Accepted);
    };
    Press(Qt::Key_F1);
    EXPECT_EQ(dialogs.modalRuns, 1);
    EXPECT_EQ(shown, CAboutDlg::staticMetaObject.className());
}

TEST_F(FrameExtrasTest, AWorkbookDroppedOnTheWindowOpensThroughTheSheetDialog)
{
    Start();
    const QString book = WorkbookCopy("Dropped.xlsx");

    // Both files are valid workbooks, so their number alone is the reason for the refusal. The
    // folder after them is a single local path, refused for not being a file.
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(book), QUrl::fromLocalFile(Workbook())});
    Drop(two);
    EXPECT_FALSE(dropAccepted);
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(QString::fromStdString(Tool().string()))});
    Drop(folder);
    EXPECT_FALSE(dropAccepted);
    EXPECT_EQ(dialogs.modalRuns, 0);

    // The answer has to be ready before the drop, as the sheet dialog runs inside it. The first
    // sheet holds the 40 items counted at the end.
    AnswerSheet(0);
    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(book)});
    Drop(one);
    EXPECT_TRUE(dropAccepted);
    EXPECT_EQ(dialogs.modalRuns, 1);
    EXPECT_EQ(Session().commands.Listing().openedPath, book.toStdU16String());
    EXPECT_EQ(Session().items.All().RowCount(), 40);
}

} // namespace
} // namespace velmora::app::test
