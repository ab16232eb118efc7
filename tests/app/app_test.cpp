// Start-up, the workbook commands and the close guard of the application on the sample.
#include "app_fixture.h"

#include "app/app_settings.h"
#include "app/excel_sheet_select.h"
#include "app/frame_resources.h"
#include "common/text.h"
#include "form/db_main_view.h"
#include "form/qt_text.h"
#include "preview/widget/char_viewer.h"
#include "session/editor_session.h"
#include "workbook/workbook_link.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <filesystem>

namespace velmora::app::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::ReadFile;
using velmora::test::WriteFile;

const Message kNoCharacterList{u"데이터 오류", u"등록된 캐릭터 리스트가 없습니다"};
const Message kSaveComplete{u"Complete", u"Save Complete"};

// Records whether the main window was already showing when each message came.
class WindowWatchingSink : public RecordingMessageSink
{
public:
    // Looks at the windows before it passes the message on, so windowShown[i] tells the state at
    // the moment messages[i] came. Any visible CMainFrame among the top-level widgets counts.
    void ShowMessage(std::u16string_view caption, std::u16string_view text,
                     MessageIcon icon) override
    {
        bool shown = false;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown = shown || (qobject_cast<CMainFrame*>(widget) && widget->isVisible());
        windowShown.push_back(shown);
        RecordingMessageSink::ShowMessage(caption, text, icon);
    }
    std::vector<bool> windowShown;
};

TEST_F(AppTest, WithoutTheCharacterListTheMessageComesBeforeTheWindow)
{
    std::filesystem::remove(Tool() / "CharList.vkls");
    WindowWatchingSink watching;
    // Built here and not by Start, which would hand over the plain recording sink. The fixture's
    // `app` stays null, so Stop does not close this window and the test does it itself.
    CVelmoraApp started(&dialogs, &watching);
    ASSERT_TRUE(started.InitInstance());
    EXPECT_EQ(watching.messages, std::vector<Message>{kNoCharacterList});
    EXPECT_EQ(watching.windowShown, std::vector<bool>{false});
    EXPECT_TRUE(started.MainFrame()->isVisible());
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it as it was set,
    // whether or not the window is modified, so the titles expected in these tests contain it.
    EXPECT_EQ(started.MainFrame()->windowTitle(), QStringLiteral("Velmora[*]"));
    started.MainFrame()->close();
}

TEST_F(AppTest, AFailedAutomationStartShowsStringOneHundredAndEnds)
{
    CVelmoraApp failing(&dialogs, &messages);
    // Replaces the automation start with one that fails. InitInstance then reports the error and
    // returns false before there is a main window, so there is nothing to close here.
    failing.initAutomation = [] { return false; };
    EXPECT_FALSE(failing.InitInstance());
    EXPECT_EQ(failing.MainFrame(), nullptr);
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{{u"Velmora",
                                     u"OLE를 초기화할 수 없습니다. OLE 라이브러리 버전이 올바른지 "
                                     u"확인하십시오.",
                                     MessageIcon::Error}}));
}

TEST_F(AppTest, CancellingTheFileDialogChangesNothing)
{
    Start();
    // A path no dialog gave, put in first so that a cancelled dialog which still stored something,
    // even an empty path, would show. `dialogs.paths` is empty, which counts as cancelled.
    WorkbookLink::Instance().SetRequestedPath(u"/earlier/choice.xlsx");
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(dialogs.pathAsks, 1);
    EXPECT_EQ(dialogs.modalRuns, 0);
    EXPECT_EQ(WorkbookLink::Instance().RequestedPath(), u"/earlier/choice.xlsx");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(AppTest, TheSheetDialogListsTheSheetsUnsortedWithNoneChosenAndOkWaiting)
{
    Start();
    dialogs.paths = {Workbook()};
    QStringList names;
    // These start as the opposite of what is expected (0 against -1, enabled against disabled,
    // unfocused against focused), so the checks fail if the dialog never ran.
    int chosen = 0;
    bool okEnabled = true, listFocused = false;
    QString okText, cancelText, caption;
    // Capturing locals by reference works because trigger() runs the command, and with it this
    // handler, before it returns. The handler only gathers values; they are checked once the
    // dialog is gone.
    dialogs.modal = [&](QDialog& dialog) {
        auto& select = dynamic_cast<CExcelSheetSelect&>(dialog);
        select.show();
        // Lets the events that follow show() arrive, as the focus is read below.
        QApplication::processEvents();
        for (int i = 0; i < select.SheetList()->count(); ++i)
            names.append(select.SheetList()->itemText(i));
        chosen = select.SheetList()->currentIndex();
        // OK waits for a sheet; the list, whose arrow keys choose one, has the focus.
        okEnabled = select.OkButton()->isEnabled();
        listFocused =
            select.SheetList()->hasFocus() || QApplication::focusWidget() == select.SheetList();
        okText = select.OkButton()->text();
        cancelText = select.CancelButton()->text();
        caption = select.windowTitle();
        select.reject();
        return select.result();
    };
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(names, (QStringList{"Items", "Images", "Notes"}));
    EXPECT_EQ(chosen, -1);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(listFocused);
    EXPECT_EQ(okText, QStringLiteral("확인"));
    EXPECT_EQ(cancelText, QStringLiteral("취소"));
    EXPECT_EQ(caption, QStringLiteral("Sheet Select"));
    // Cancelled after a new file: the workbook is open, the tables as they were.
    EXPECT_TRUE(WorkbookLink::Instance().HasWorkbook());
    EXPECT_EQ(WorkbookLink::Instance().RequestedPath(), Workbook().toStdU16String());
    // The sheet was never confirmed, so neither table was filled although the workbook itself is
    // open.
    EXPECT_EQ(Session().items.All().RowCount(), 0);
    EXPECT_EQ(Session().images.imageTable.RowCount(), 0);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(AppTest, OpenImportsTheChosenSheetAndTheSamePathIsNotOpenedAgain)
{
    Start();
    // One path for each of the three opens below. The first is confirmed without a sheet, the
    // second takes the first sheet, and the third meets an unsaved write.
    dialogs.paths = {Workbook(), Workbook(), Workbook()};
    AnswerSheet(-1); // OK without a choice: nothing imported
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(Session().items.All().RowCount(), 0);
    EXPECT_EQ(WorkbookLink::Instance().ChosenSheet(), 0);
    EXPECT_TRUE(messages.messages.empty());

    AnswerSheet(0);
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(Session().items.All().RowCount(), 40);
    EXPECT_TRUE(messages.messages.empty());
    // The link counts sheets from 1 and keeps 0 for none chosen, while the dialog's list counts
    // from 0: list position 0 becomes sheet 1.
    EXPECT_EQ(WorkbookLink::Instance().ChosenSheet(), 1);
    EXPECT_EQ(Session().images.imageTable.RowCount(), 6);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Items.xlsx[*] - Velmora"));
    EXPECT_FALSE(Frame().isWindowModified());

    // An unsaved write stays: the workbook was not opened anew.
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(2, 2, u"바뀐 이름"));
    // The write went straight to the link and not through the form, so the frame has not heard of
    // it and must be told to look again.
    Frame().UpdateTitle();
    EXPECT_TRUE(Frame().isWindowModified());
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_TRUE(WorkbookLink::Instance().HasUnsavedChanges());
    EXPECT_EQ(dialogs.unsavedAsks, 0);
    // The sheet was imported again from the open workbook, not from the file on disk, so the
    // unsaved text is in the table. WriteCell counts from 1 and sheet row 2 is the first item,
    // hence cell (2, 2) is table cell (0, 1).
    EXPECT_EQ(Session().items.All().Cell(0, 1), u"바뀐 이름");
}

// velmora WORKBOOK --item ROW shows that row of the All tab, as a double-click would.
TEST_F(AppTest, TheItemGivenAtStartIsShown)
{
    StartOptions options{Workbook(), QStringLiteral("1"), std::nullopt};
    // Counted from zero: 2 is the third row of the All tab.
    options.item = 2;
    Start(options);
    const ItemEditor& items = Session().items;
    EXPECT_EQ(items.selectedItemRow, 2);
    EXPECT_EQ(items.FieldText(int(ItemColumn::No)), items.All().Cell(2, int(ItemColumn::No)));
    // Two empty texts would also be equal, so the check above proves something only together with
    // this one.
    EXPECT_FALSE(items.FieldText(int(ItemColumn::No)).empty());
}

// Opening another file quits the host, and the open workbook's unsaved writes would go with it.
TEST_F(AppTest, OpeningAnotherWorkbookAsksAboutTheUnsavedOne)
{
    // Same content under another path: the command must see a different workbook, and its first
    // sheet can be imported just as well.
    std::filesystem::copy_file(Tool() / "Items.xlsx", Tool() / "Other.xlsx");
    const QString other = QString::fromStdString((Tool() / "Other.xlsx").string());
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    Session().characters.AddCharacter(); // not the workbook's: no reason to ask
    dialogs.paths = {other};
    AnswerSheet(0);
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(dialogs.unsavedAsks, 0);
    EXPECT_EQ(Session().commands.Listing().openedPath, other.toStdU16String());

    // This goes into Other.xlsx, the workbook open by now. From here on there is something to
    // lose, and the next open has to ask.
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(2, 2, u"mine"));
    dialogs.paths = {Workbook()};
    dialogs.unsaved = UnsavedAnswer::Cancel;
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(dialogs.unsavedAsks, 1);
    EXPECT_TRUE(dialogs.unsavedWhat.contains(QStringLiteral("엑셀")));
    // The added character is still unsaved, but opening another workbook does not endanger it, so
    // the question must not mention its file.
    EXPECT_FALSE(dialogs.unsavedWhat.contains(QStringLiteral("CharList.vkls")));
    EXPECT_EQ(Session().commands.Listing().openedPath, other.toStdU16String());
    EXPECT_TRUE(WorkbookLink::Instance().HasUnsavedChanges());

    dialogs.paths = {Workbook()};
    dialogs.unsaved = UnsavedAnswer::Save;
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(Session().commands.Listing().openedPath, Workbook().toStdU16String());
    // Other.xlsx began as a byte-for-byte copy of Items.xlsx, so a difference shows that the save
    // reached the disk before the other workbook was opened.
    EXPECT_NE(ReadFile(Tool() / "Other.xlsx"), ReadFile(Tool() / "Items.xlsx"));
}

TEST_F(AppTest, TheTitleFollowsTheFormsOperations)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Items.xlsx[*] - Velmora"));
    EXPECT_FALSE(Frame().isWindowModified());
    auto* form = qobject_cast<CDBMainView*>(Frame().View());
    ASSERT_NE(form, nullptr);
    // Run performs the operation and then lets the frame update its title. The same call made
    // directly on the session would need UpdateTitle after it, as in the other tests.
    form->Run([&] { Session().characters.AddCharacter(); });
    EXPECT_TRUE(Frame().isWindowModified());
    // "." is the tool folder, which the fixture made the working directory. The character list was
    // the only unsaved work, so saving it clears the mark.
    form->Run([&] { Session().SaveCharacters("."); });
    EXPECT_FALSE(Frame().isWindowModified());
}

TEST_F(AppTest, AWorkbookThatCannotBeOpenedShowsTheHostsReason)
{
    // An .xlsx file is a zip archive, so this text cannot be opened as a workbook by any engine.
    WriteFile(Tool() / "Broken.xlsx", "not a zip at all");
    Start();
    dialogs.paths = {QString::fromStdString((Tool() / "Broken.xlsx").string())};
    AnswerSheet(0);
    Frame().Action(cmd::kExcelOpen)->trigger();
    EXPECT_EQ(dialogs.modalRuns, 0); // no empty list to choose from
    ASSERT_EQ(messages.messages.size(), 1u);
    const std::string text = ToUtf8(messages.messages[0].text);
    EXPECT_NE(text.find("Broken.xlsx"), std::string::npos) << text;
    EXPECT_NE(text.find("("), std::string::npos) << text; // with the host's reason
    // The failed open must leave the tables as they were at the start, with no rows.
    EXPECT_EQ(Session().items.All().RowCount(), 0);
}

TEST_F(AppTest, UndoAndAnimDataReloadReachTheForm)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    // Through the form, which tells the frame what Undo can do now.
    auto* form = qobject_cast<CDBMainView*>(Frame().View());
    ASSERT_NE(form, nullptr);
    form->Run([&] {
        Session().items.OnItemDblClk(0);
        Session().items.DeleteItem();
    });
    ASSERT_EQ(Session().items.All().RowCount(), 39);
    Frame().Action(cmd::kUndo)->trigger();
    EXPECT_EQ(Session().items.All().RowCount(), 40);
    // The row count alone would also fit a row put back in the wrong place; 1001 is the number of
    // the deleted first item.
    EXPECT_EQ(Session().items.All().Cell(0, 0), u"1001");

    CCharViewer* preview = Frame().Preview();
    ASSERT_TRUE(preview->Preview().AnimationLoaded());
    // Kept in memory so that the file can be put back after the reload that must find it missing.
    const std::string list = ReadFile(Tool() / "AnimationList.vkal");
    std::filesystem::remove(Tool() / "AnimationList.vkal");
    Frame().Action(cmd::kAnimReload)->trigger();
    // A reload without the file drops the animations loaded before; keeping the old ones would
    // hide from the user that the list is gone.
    EXPECT_FALSE(preview->Preview().AnimationLoaded());
    WriteFile(Tool() / "AnimationList.vkal", list);
    Frame().Action(cmd::kAnimReload)->trigger();
    EXPECT_TRUE(preview->Preview().AnimationLoaded());
}

TEST_F(AppTest, SaveBeforeAnyOpenTellsNothing)
{
    Start();
    // With no workbook open there is nothing to save: the call returns false, but shows neither a
    // message nor the overwrite question.
    EXPECT_FALSE(Frame().OnExcelSave());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dialogs.overwriteAsks, 0);
}

TEST_F(AppTest, AnExportOfFormulasLeftStaleWarnsAndNamesTheEngineEntryOfTheViewMenu)
{
    Start({CopyWorkbook("items-mana-formula.xlsx"), QStringLiteral("1"), std::nullopt});
    // With Weight 30 the formula gives ROUND(30/2,0) = 15, but the stored result in the file still
    // belongs to the old weight. The export reads such a result, which is what the warning is
    // about.
    ApplyWeapon(1, ItemColumn::Weight, u"30"); // Mana is =ROUND(Weight/2,0)
    Frame().Action(cmd::kItemExtract)->trigger();
    // The export succeeds in spite of the stale formula, so the usual completion message comes
    // first and the warning follows it.
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0], kSaveComplete);
    const Message& warning = messages.messages[1];
    EXPECT_EQ(warning.icon, MessageIcon::Warning);
    EXPECT_NE(warning.text.find(u"not recalculated"), std::u16string::npos);
    // The way to the engine as the window's menus spell it.
    QAction* office = Frame().Action(cmd::kEngineLibreOffice);
    QMenu* engineMenu = nullptr;
    // An action can be shown in things other than menus. The cast gives null for those, and the
    // first menu found is kept.
    for (QObject* shownIn : office->associatedObjects())
        engineMenu = engineMenu ? engineMenu : qobject_cast<QMenu*>(shownIn);
    ASSERT_NE(engineMenu, nullptr);
    auto* viewMenu = qobject_cast<QMenu*>(engineMenu->parentWidget());
    ASSERT_NE(viewMenu, nullptr);
    // Put together from the live menu titles, so renaming a menu does not break the test, but a
    // warning that still spells the old name does.
    const QString way =
        QStringList{PlainCommandText(viewMenu->title()), PlainCommandText(engineMenu->title()),
                    PlainCommandText(office->text())}
            .join(QStringLiteral(" > "));
    EXPECT_TRUE(ToQString(warning.text).contains(way)) << way.toStdString();
}

TEST_F(AppTest, ItemExtractWithEmptyTablesWritesAnEmptyFile)
{
    Start();
    Frame().Action(cmd::kItemExtract)->trigger();
    // No rows give a file of no bytes, without any heading or end mark.
    EXPECT_EQ(ReadFile(Tool() / "ItemList.vkit"), "");
    EXPECT_EQ(messages.messages, std::vector<Message>{kSaveComplete});
}

TEST_F(AppTest, ASaveRefusedAfterTheFileChangedAsksToOverwriteOrKeep)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    ASSERT_EQ(Session().items.All().RowCount(), 40);
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(2, 2, u"mine"));
    // A different workbook put in place of the open one, as when another program saves it
    // meanwhile. The save can then no longer assume that the file is the one it opened.
    const std::string theirs = ReadFile(VELMORA_TEST_DATA_DIR "/items/items-openpyxl.xlsx");
    WriteFile(Tool() / "Items.xlsx", theirs);

    dialogs.overwrite = false;
    EXPECT_FALSE(Frame().OnExcelSave());
    EXPECT_EQ(dialogs.overwriteAsks, 1);
    // Answering no leaves both sides whole: the other program's file on disk, and the edit still
    // unsaved in the open workbook. No message follows, as the user made the choice.
    EXPECT_EQ(ReadFile(Tool() / "Items.xlsx"), theirs);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(Session().Unsaved().workbook);

    dialogs.overwrite = true;
    EXPECT_TRUE(Frame().OnExcelSave());
    // The earlier no was not remembered: the second save asks again, which makes two questions in
    // all.
    EXPECT_EQ(dialogs.overwriteAsks, 2);
    EXPECT_NE(ReadFile(Tool() / "Items.xlsx"), theirs);
    EXPECT_FALSE(Session().Unsaved().workbook);
    // A restart reads the file from disk, so the text found below was really written and is not
    // what the first application still held.
    Start({Workbook(), QStringLiteral("Items"), std::nullopt});
    EXPECT_EQ(Session().items.All().Cell(0, 1), u"mine");
}

TEST_F(AppTest, AWorkbookAnotherProgramHoldsAsksAndOpensReadOnlyOnYes)
{
    const auto lock = Tool() / ".~lock.Items.xlsx#";
    // The five fields of a lock entry, ended by ";". Host and profile are those of neither this
    // computer's office nor a Velmora process, so the lock counts as held and is not removed as
    // stale.
    const std::string others =
        "Other Designer,other,otherhost,22.12.2026 07:00,file:///home/other/.config;";
    WriteFile(lock, others);
    const std::string before = ReadFile(Tool() / "Items.xlsx");
    Start();
    dialogs.readOnly = false;
    // Refusing to open read-only makes the open fail with one message and leaves the tables empty.
    EXPECT_FALSE(Frame().OpenWorkbook(Workbook(), QStringLiteral("1")));
    EXPECT_EQ(dialogs.readOnlyAsks, 1);
    EXPECT_TRUE(dialogs.readOnlyReason.contains(QStringLiteral("Other Designer")));
    ASSERT_EQ(messages.messages.size(), 1u);
    // Cleared so that the single message counted further down can only come from the refused save.
    messages.messages.clear();
    EXPECT_EQ(Session().items.All().RowCount(), 0);

    dialogs.readOnly = true;
    EXPECT_TRUE(Frame().OpenWorkbook(Workbook(), QStringLiteral("1")));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Items.xlsx (읽기 전용)[*] - Velmora"));
    // A read-only workbook still takes edits in memory; it is the save that is refused.
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(2, 2, u"mine"));
    EXPECT_FALSE(Frame().OnExcelSave());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(ToUtf8(messages.messages[0].text)
                  .find("opened read-only, as another program holds "
                        "it (Other Designer"),
              std::string::npos)
        << ToUtf8(messages.messages[0].text);
    // The overwrite question is for a file changed on disk. Asking it here would offer a way round
    // the other program's lock.
    EXPECT_EQ(dialogs.overwriteAsks, 0);
    // The checks come after the window has closed, because closing must not write the workbook
    // either, nor remove a lock file that belongs to someone else.
    Stop();
    EXPECT_EQ(ReadFile(Tool() / "Items.xlsx"), before);
    EXPECT_EQ(ReadFile(lock), others);
}

TEST_F(AppTest, AnOpenWorkbookIsLockedForOtherProgramsUntilTheWindowLetsItGo)
{
    const auto lock = Tool() / ".~lock.Items.xlsx#";
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    ASSERT_EQ(Session().items.All().RowCount(), 40);
    // The lock the office reads, naming Velmora to the office's user.
    const std::string entry = ReadFile(lock);
    // The comma belongs to the pattern: it ends the first field, so the mark is at the end of the
    // user's name and not in a later field.
    EXPECT_NE(entry.find(" (Velmora),"), std::string::npos) << entry;
    EXPECT_EQ(entry.back(), ';');
    // Another workbook opened lets the first one go.
    const QString other = CopyWorkbook("items-mana-formula.xlsx");
    EXPECT_TRUE(Frame().OpenWorkbook(other, QStringLiteral("1")));
    EXPECT_FALSE(std::filesystem::exists(lock));
    const auto otherLock = std::filesystem::path(other.toStdString()).parent_path() /
                           ".~lock.items-mana-formula.xlsx#";
    EXPECT_TRUE(std::filesystem::exists(otherLock));
    // Closing the window is enough to remove the lock; the process itself goes on running.
    Stop();
    EXPECT_FALSE(std::filesystem::exists(otherLock));
}

TEST_F(AppTest, AFailedSaveShowsWhy)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    ASSERT_TRUE(WorkbookLink::Instance().WriteCell(2, 2, u"mine"));
    std::filesystem::remove(Tool() / "Items.xlsx");
    // A folder under the workbook's name cannot be replaced by a file, whatever rights the tests
    // run with. Taking away write permission would not stop a privileged user.
    std::filesystem::create_directory(Tool() / "Items.xlsx");
    // Should the save ask about the changed file, a no would end it without a message, and the
    // reason under test would never be shown.
    dialogs.overwrite = true;
    EXPECT_FALSE(Frame().OnExcelSave());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(ToUtf8(messages.messages[0].text).find("("), std::string::npos);
}

// One answer to the question about unsaved work and what must follow from it. The window stays
// only after Cancel, and CharList.vkls is written only after Save.
struct CloseCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char* name;
    UnsavedAnswer answer;
    bool windowStays;
    bool characterListWritten;
};

class CloseGuardTest : public AppTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(CloseGuardTest, AsksBeforeUnsavedWorkIsLost)
{
    const CloseCase& c = GetParam();
    const std::string before = ReadFile(Tool() / "CharList.vkls");
    Start();
    Session().characters.nameK = u"새 캐릭터";
    Session().characters.AddCharacter();
    // The character was added directly on the session, so the frame has to be told before its
    // title can show the change.
    Frame().UpdateTitle();
    EXPECT_TRUE(Frame().isWindowModified());

    dialogs.unsaved = c.answer;
    // close() returns false when the window refuses the close event, which is how Cancel shows
    // here.
    EXPECT_EQ(Frame().close(), !c.windowStays);
    EXPECT_EQ(dialogs.unsavedAsks, 1);
    EXPECT_TRUE(dialogs.unsavedWhat.contains(QStringLiteral("CharList.vkls")));
    // Frame() can still be used after the close: the application owns the window and destroys it
    // only when it is reset.
    EXPECT_EQ(Frame().isVisible(), c.windowStays);
    EXPECT_EQ(ReadFile(Tool() / "CharList.vkls") != before, c.characterListWritten);
    // The sample has 4 characters, so 5 means that the added one survived the cancelled close.
    // Otherwise the window is closed already, and resetting the application here spares Stop from
    // closing it a second time.
    if (c.windowStays)
        EXPECT_EQ(Session().characters.Characters().RowCount(), 5);
    else
        app.reset();
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseGuardTest,
                         ::testing::Values(CloseCase{"Save", UnsavedAnswer::Save, false, true},
                                           CloseCase{"Discard", UnsavedAnswer::Discard, false,
                                                     false},
                                           CloseCase{"Cancel", UnsavedAnswer::Cancel, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Save chosen on close but the workbook not saved: the window stays with the work in it.
TEST_F(AppTest, ASaveThatFailsOnCloseKeepsTheWindowAndTheWork)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    // Goes through the form's own operation, so the edit is both in the item table and written to
    // the open workbook. The checks at the end need both.
    ApplyWeapon(1, ItemColumn::NameE, u"Kept");
    ASSERT_TRUE(Session().Unsaved().workbook);
    // Where the workbook was, a folder: no save can replace it.
    std::filesystem::remove(Tool() / "Items.xlsx");
    std::filesystem::create_directory(Tool() / "Items.xlsx");
    dialogs.unsaved = UnsavedAnswer::Save;
    // Agrees to any overwrite question, so that the save fails in the writing itself and not
    // because the user said no.
    dialogs.overwrite = true;
    EXPECT_FALSE(Frame().close());
    EXPECT_EQ(dialogs.unsavedAsks, 1);
    EXPECT_TRUE(Frame().isVisible());
    // The link must still be running, because the unsaved writes live in the workbook it holds
    // open.
    EXPECT_TRUE(WorkbookLink::Instance().Started());
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_TRUE(Session().Unsaved().workbook);
    EXPECT_EQ(Session().items.All().Cell(1, int(ItemColumn::NameE)), u"Kept");
}

TEST_F(AppTest, WithNothingUnsavedTheWindowClosesWithoutAsking)
{
    // Opening and importing alone must not count as unsaved work; otherwise each look at a
    // workbook would end in a question.
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    EXPECT_TRUE(Frame().close());
    EXPECT_EQ(dialogs.unsavedAsks, 0);
    // Teardown quit the host and ended the link.
    EXPECT_FALSE(WorkbookLink::Instance().Started());
}

TEST_F(AppTest, SavingOnCloseWritesTheWorkbookWithTheImageTable)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    Session().images.OnImageInfoDblClk(0);
    // The edit fields begin after the table's first column: field 0 is column 1, where the new
    // name is looked up after the restart.
    Session().images.edits[0] = u"renamed.png";
    Session().images.ApplyImageInfo();
    dialogs.unsaved = UnsavedAnswer::Save;
    EXPECT_TRUE(Frame().close());
    EXPECT_EQ(dialogs.unsavedAsks, 1);
    // Read back by a new application, so the image table must have gone to disk with the save made
    // on closing.
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    EXPECT_EQ(Session().images.imageTable.Cell(0, 1), u"renamed.png");
}

TEST_F(AppTest, TheCommandLineOpensTheWorkbookAtTheSheetByNumberOrName)
{
    Start({Workbook(), QStringLiteral("Items"), std::nullopt});
    EXPECT_EQ(Session().items.All().RowCount(), 40);
    // A sheet that does not exist does not stop the start, which Start itself checks. The window
    // comes up with empty tables and one message that names the sheet.
    Start({Workbook(), QStringLiteral("Nowhere"), std::nullopt});
    EXPECT_EQ(Session().items.All().RowCount(), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(ToUtf8(messages.messages[0].text).find("Nowhere"), std::string::npos);
}

// Started from the desktop's menu or file manager, the working directory is the home folder or
// any other: the data files are those beside the workbook, or beside the one opened last.
TEST_F(AppTest, FromTheDesktopTheDataFilesAreReadInTheWorkbooksFolder)
{
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    // Starts from the given directory and returns the one the application ended up in. The
    // messages are cleared first, so a missing character list is counted for this start alone. The
    // starts build on one another: the settings in the scratch folder outlive each application, so
    // their order matters.
    const auto startIn = [&](const fs::path& cwd, const StartOptions& options) {
        fs::current_path(cwd);
        messages.messages.clear();
        Start(options);
        return fs::current_path();
    };
    // current_path() may give the directory with links resolved, while the scratch folder's path
    // may lead through one. Resolving the expected path makes the two comparable.
    const auto real = [](const fs::path& path) { return fs::canonical(path); };
    const auto characterListMissing = [&] {
        return std::count(messages.messages.begin(), messages.messages.end(), kNoCharacterList);
    };

    // Nothing opened yet, no workbook: the working directory stays.
    EXPECT_EQ(startIn(elsewhere, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}),
              real(elsewhere));
    // The message shows where the file was looked for: this folder has no CharList.vkls.
    EXPECT_EQ(characterListMissing(), 1);

    // Without the option the data files are the working directory's, as ever.
    EXPECT_EQ(
        startIn(dir.path(), {QStringLiteral("Tool/Items.xlsx"), QStringLiteral("1"), std::nullopt}),
        real(dir.path()));
    // The working directory is the parent of the tool folder, so the workbook opens by its
    // relative path while the character list, looked for in the parent, is missing.
    EXPECT_EQ(characterListMissing(), 1);
    EXPECT_EQ(Session().items.All().RowCount(), 40);

    // A workbook given relative to the working directory, and one given whole.
    for (const QString& workbook : {QStringLiteral("../Tool/Items.xlsx"), Workbook()}) {
        EXPECT_EQ(
            startIn(elsewhere, {workbook, QStringLiteral("1"), std::nullopt, std::nullopt, true}),
            real(Tool()));
        EXPECT_EQ(characterListMissing(), 0);
        EXPECT_EQ(Session().items.All().RowCount(), 40);
        EXPECT_EQ(Session().characters.Characters().RowCount(), 4);
        // Both forms end up as the same full path, which still names the file after the working
        // directory has moved.
        EXPECT_EQ(Session().commands.Listing().openedPath, Workbook().toStdU16String());
    }

    // From the menu, without a workbook: the folder of the one opened last.
    EXPECT_EQ(startIn(elsewhere, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}),
              real(Tool()));
    EXPECT_EQ(characterListMissing(), 0);
    EXPECT_EQ(Session().characters.Characters().RowCount(), 4);
    // Only the folder of the last workbook is taken over. The workbook itself is not opened again,
    // so there are no items, though the 4 characters are there.
    EXPECT_EQ(Session().items.All().RowCount(), 0);
}

TEST(CommandLine, ParsesTheWorkbookTheSheetAndTheScreenshot)
{
    // The expected result of one command line. With `valid` false the remaining fields are not
    // compared; the last three have defaults, so cases that do not use them can leave them out.
    struct Case
    {
        QStringList args;
        bool valid;
        std::optional<QString> workbook, sheet, screenshot;
        std::optional<int> item = std::nullopt;
        bool inWorkbookFolder = false;
        std::optional<QSize> size = std::nullopt;
    };
    // A sheet or an item needs a workbook to apply to, while a screenshot or a size may stand
    // alone. Options may come before or after the workbook, but a second workbook, an unknown
    // option or one without its value is refused, as are a negative row and a size such as 0x768.
    const Case cases[] = {
        {{}, true, {}, {}, {}},
        {{"Items.xlsx"}, true, "Items.xlsx", {}, {}},
        {{"Items.xlsx", "--sheet", "2"}, true, "Items.xlsx", "2", {}},
        {{"--sheet", "Items", "Items.xlsx"}, true, "Items.xlsx", "Items", {}},
        {{"--screenshot", "a.png", "Items.xlsx"}, true, "Items.xlsx", {}, "a.png"},
        {{"--sheet", "1"}, false, {}, {}, {}},
        {{"Items.xlsx", "--sheet"}, false, {}, {}, {}},
        {{"a.xlsx", "b.xlsx"}, false, {}, {}, {}},
        {{"--frobnicate"}, false, {}, {}, {}},
        {{"Items.xlsx", "--item", "3"}, true, "Items.xlsx", {}, {}, 3},
        {{"Items.xlsx", "--item", "-1"}, false, {}, {}, {}},
        {{"Items.xlsx", "--item", "x"}, false, {}, {}, {}},
        {{"--item", "0"}, false, {}, {}, {}},
        // As the desktop entry starts it: with the file manager's file, or none from the menu.
        {{"--in-workbook-folder", "/home/d/Tool/Items.xlsx"},
         true,
         "/home/d/Tool/Items.xlsx",
         {},
         {},
         std::nullopt,
         true},
        {{"--in-workbook-folder"}, true, {}, {}, {}, std::nullopt, true},
        {{"--size", "1366x768", "--screenshot", "a.png"},
         true,
         {},
         {},
         "a.png",
         std::nullopt,
         false,
         QSize(1366, 768)},
        {{"--size", "1366"}, false, {}, {}, {}},
        {{"--size", "0x768"}, false, {}, {}, {}},
        {{"--size"}, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto options = ParseCommandLine(c.args, error);
        // Ends the test at the first mismatch, since the checks below read the options. The
        // arguments are printed because the cases have no names.
        ASSERT_EQ(options.has_value(), c.valid) << c.args.join(' ').toStdString();
        if (!options) {
            // A refused command line must also say why.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(options->workbook, c.workbook);
        EXPECT_EQ(options->sheet, c.sheet);
        EXPECT_EQ(options->screenshot, c.screenshot);
        EXPECT_EQ(options->item, c.item);
        EXPECT_EQ(options->inWorkbookFolder, c.inWorkbookFolder);
        EXPECT_EQ(options->size, c.size);
    }
}

} // namespace
} // namespace velmora::app::test
