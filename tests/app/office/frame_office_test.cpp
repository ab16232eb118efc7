// The window on the LibreOffice host: .ods and .xls workbooks through the frame's commands, the
// engine setting, and a workbook another program holds locked. One office serves every case.
#include "app/app_fixture.h"

#include "app/app_settings.h"
#include "app/frame_resources.h"
#include "common/text.h"
#include "session/editor_session.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/workbook_link.h"

#include <QAction>
#include <QSettings>
#include <QStatusBar>

namespace velmora::app::test {
namespace {

using velmora::test::ReadFile;
using velmora::test::WriteFile;
using Rows = std::vector<std::vector<std::u16string>>;

// Drives the main window with workbooks that LibreOffice serves, and checks what ends up in the
// tables, in the file and in the window's title. Tables are flattened to rows of text so that
// whole workbooks compare by value. Answers to dialogs are set beforehand, while the questions
// asked and messages shown are recorded; the counts of questions run on through a test, even
// across restarts. Edits are proved by opening the file again, not by what the window still holds
// in memory.
Rows Contents(const TextTable& table)
{
    Rows rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.RowCells(r));
    return rows;
}

class OfficeFrameTest : public AppTest
{
protected:
    // Through the File menu: the open dialog gives path, the sheet dialog takes sheet 1.
    void OpenFromMenu(const QString& path)
    {
        // Both answers must be in place before the trigger, because the command asks for them
        // while it runs.
        dialogs.paths = {path};
        AnswerSheet(0);
        Frame().Action(cmd::kExcelOpen)->trigger();
    }
    // The item tables in their order, with the image table last, as one value that can be
    // compared.
    std::vector<Rows> Tabs()
    {
        std::vector<Rows> tabs;
        for (const ItemTable& table : Session().items.tables)
            tabs.push_back(Contents(table));
        tabs.push_back(Contents(Session().images.imageTable));
        return tabs;
    }
};

TEST_F(OfficeFrameTest, AnOdsWorkbookOpensThroughTheFrameWithTheTablesOfItsXlsx)
{
    Start({CopyWorkbook("items-libreoffice.xlsx"), QStringLiteral("1"), std::nullopt});
    // The .xlsx form of the workbook gives the expected tables, taken before the next open
    // replaces them.
    const std::vector<Rows> expected = Tabs();
    // Makes sure the comparison below is not between two empty workbooks.
    ASSERT_EQ(expected.front().size(), 40u);

    OpenFromMenu(CopyWorkbook("items-libreoffice.ods"));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(Tabs(), expected);
    // Qt keeps the [*] placeholder in the title it returns and shows an asterisk there only while
    // the window is modified.
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("items-libreoffice.ods[*] - Velmora"));
    // Just opened, the office's workbook holds nothing unsaved.
    EXPECT_FALSE(Frame().isWindowModified());
}

TEST_F(OfficeFrameTest, AfterApplyAndSaveTheUnsavedMarkClearsAndTheEditStaysInTheFormat)
{
    const QString path = CopyWorkbook("items-libreoffice.xls");
    Start({path, QStringLiteral("1"), std::nullopt});
    ASSERT_FALSE(Frame().isWindowModified());
    // This changes the open workbook but not yet the file, so the window and the link must both
    // report unsaved changes.
    ApplyWeapon(1, ItemColumn::Atk, u"77");
    EXPECT_TRUE(Frame().isWindowModified());
    EXPECT_TRUE(WorkbookLink::Instance().HasUnsavedChanges());

    Frame().Action(cmd::kExcelSave)->trigger();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(Frame().isWindowModified());
    EXPECT_FALSE(WorkbookLink::Instance().HasUnsavedChanges());
    // Closing asks nothing now.
    EXPECT_TRUE(Frame().close());
    EXPECT_EQ(dialogs.unsavedAsks, 0);

    // Looks at the bytes and not at the extension: a save that wrote another format under the .xls
    // name would fail here.
    EXPECT_EQ(SniffWorkbookContent(path.toStdString()), WorkbookContent::Ole2);
    Start({path, QStringLiteral("1"), std::nullopt});
    // Shown gives the table of the selected tab, so the weapon tab has to be chosen before the
    // cell is read.
    Session().items.OnItemTabChanged(int(ItemCategory::Weapon));
    EXPECT_EQ(Session().items.Shown().Cell(1, int(ItemColumn::Atk)), u"77");
}

TEST_F(OfficeFrameTest, ASaveRefusedAfterTheFileChangedAsksAndOverwritesOnYes)
{
    const QString path = CopyWorkbook("items-libreoffice.ods");
    Start({path, QStringLiteral("1"), std::nullopt});
    ApplyWeapon(1, ItemColumn::Atk, u"77");
    const std::string theirs = ReadFile(VELMORA_TEST_DATA_DIR "/workbook/items-password.ods");
    // Replaces the file behind the open window's back, which is what makes the save below stop and
    // ask.
    WriteFile(path.toStdString(), theirs);

    dialogs.overwrite = false;
    // A declined overwrite makes the save return false without an error message. The other content
    // stays on disk and the edit stays unsaved in the window, so the user can try again.
    EXPECT_FALSE(Frame().OnExcelSave());
    EXPECT_EQ(dialogs.overwriteAsks, 1);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(ReadFile(path.toStdString()), theirs);
    EXPECT_TRUE(Frame().isWindowModified());

    dialogs.overwrite = true;
    EXPECT_TRUE(Frame().OnExcelSave());
    // The count includes the declined question, so two means that the second save asked once more.
    EXPECT_EQ(dialogs.overwriteAsks, 2);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(Frame().isWindowModified());
    EXPECT_EQ(SniffWorkbookContent(path.toStdString()), WorkbookContent::OpenDocument);
    // Reading the file again shows that the window's workbook replaced the other content, edit
    // included.
    Start({path, QStringLiteral("1"), std::nullopt});
    Session().items.OnItemTabChanged(int(ItemCategory::Weapon));
    EXPECT_EQ(Session().items.Shown().Cell(1, int(ItemColumn::Atk)), u"77");
}

TEST_F(OfficeFrameTest, TheEngineSettingSurvivesARestartAndSendsAnXlsxToTheOffice)
{
    Start();
    EXPECT_TRUE(Frame().Action(cmd::kEngineAutomatic)->isChecked());
    Frame().Action(cmd::kEngineLibreOffice)->trigger();
    // The setting is written on the trigger, not when the window closes.
    EXPECT_EQ(QSettings().value("WorkbookEngine").toString(), QStringLiteral("libreoffice"));
    EXPECT_TRUE(Frame().statusBar()->currentMessage().contains(QStringLiteral("다음에 여는")));
    // Ending the window here means that the engine found after the next start comes from the
    // stored setting.
    Stop();

    Start();
    EXPECT_EQ(GetWorkbookEngine(), WorkbookEngine::LibreOffice);
    EXPECT_TRUE(Frame().Action(cmd::kEngineLibreOffice)->isChecked());
    EXPECT_FALSE(Frame().Action(cmd::kEngineAutomatic)->isChecked());
    // Mana is =ROUND(Weight/2,0): the office recalculates it after the Apply, and an export
    // has nothing to warn about.
    const QString path = CopyWorkbook("items-mana-formula.xlsx");
    OpenFromMenu(path);
    ApplyWeapon(1, ItemColumn::Weight, u"30");
    // 30 / 2 = 15, although only Weight was applied.
    EXPECT_EQ(Session().items.Shown().Cell(1, int(ItemColumn::Mana)), u"15");
    Frame().Action(cmd::kItemExtract)->trigger();
    // Exactly one message, so the export reported success and added no warning.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, u"Save Complete");

    // Back to automatic, the same workbook opened again goes to the built-in host, which
    // leaves Mana as the file holds it.
    Frame().Action(cmd::kEngineAutomatic)->trigger();
    EXPECT_EQ(GetWorkbookEngine(), WorkbookEngine::Automatic);
    OpenFromMenu(path);
    // The Weight edit was never saved, so opening another workbook has to ask about it first.
    EXPECT_EQ(dialogs.unsavedAsks, 1); // the office's edits were discarded
    ApplyWeapon(1, ItemColumn::Weight, u"30");
    // With the same Weight of 30 the cell keeps its stored 3 where the office gave 15, which tells
    // the two hosts apart.
    EXPECT_EQ(Session().items.Shown().Cell(1, int(ItemColumn::Mana)), u"3");
}

TEST_F(OfficeFrameTest, ALockedWorkbookAsksAndOpensReadOnlyOnlyOnYes)
{
    // The copy gets a fixed name because the lock file's name is built from it.
    const QString path = CopyWorkbook("items-libreoffice.xls", "locked.xls");
    // LibreOffice marks a document as in use with a file beside it named .~lock.<name>#.
    const auto lock = Tool() / ".~lock.locked.xls#";
    // The first field is the name of the lock's holder, which the question to the user has to
    // mention.
    WriteFile(lock, "Other Designer,other,otherhost,22.12.2026 07:00,file:///home/other/.config;");
    const std::string before = ReadFile(path.toStdString());
    Start();

    dialogs.readOnly = false;
    EXPECT_FALSE(Frame().OpenWorkbook(path, QStringLiteral("1")));
    EXPECT_EQ(dialogs.readOnlyAsks, 1);
    EXPECT_TRUE(dialogs.readOnlyReason.contains(QStringLiteral("Other Designer")));
    // Declined, it did not open, and says why as any workbook that does not.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(ToUtf8(messages.messages[0].text).find("locked by another program"),
              std::string::npos);
    // Emptied so that the later count of one covers the refused save alone.
    messages.messages.clear();
    EXPECT_EQ(Session().items.All().RowCount(), 0);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Velmora[*]"));

    dialogs.readOnly = true;
    EXPECT_TRUE(Frame().OpenWorkbook(path, QStringLiteral("1")));
    EXPECT_EQ(dialogs.readOnlyAsks, 2);
    EXPECT_EQ(Session().items.All().RowCount(), 40);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("locked.xls (읽기 전용)[*] - Velmora"));
    // A read-only workbook still accepts edits in memory; it is the save that gets refused.
    ApplyWeapon(1, ItemColumn::Atk, u"77");
    EXPECT_FALSE(Frame().OnExcelSave());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(ToUtf8(messages.messages[0].text).find("opened read-only"), std::string::npos);
    // The refusal comes without the overwrite question, as no answer to it could allow this save.
    EXPECT_EQ(dialogs.overwriteAsks, 0);
    Stop();
    // Compared after the stop, so that closing the workbook is covered too: neither the file nor
    // the other program's lock may be touched.
    EXPECT_EQ(ReadFile(path.toStdString()), before);
    EXPECT_TRUE(std::filesystem::exists(lock));

    // The agreement held for that open only: the next one asks again.
    Start();
    dialogs.readOnly = false;
    EXPECT_FALSE(Frame().OpenWorkbook(path, QStringLiteral("1")));
    EXPECT_EQ(dialogs.readOnlyAsks, 3);
}

} // namespace
} // namespace velmora::app::test
