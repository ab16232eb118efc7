// The frame's bars, looks, settings, dialogs and screenshot.
#include "app_fixture.h"

#include "app/about_dlg.h"
#include "app/app_settings.h"
#include "app/customize_dlg.h"
#include "app/frame_resources.h"
#include "app/looks.h"
#include "preview/widget/char_viewer.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <set>

namespace velmora::app::test {
namespace {

// Every entry of a menu as "text" lines, submenus indented, separators as "-".
void Describe(const QMenu* menu, const QString& indent, QStringList& out)
{
    // Reads the entries as they stand: aboutToShow is not emitted, so the toolbars submenu, which
    // is filled when it opens, is listed with nothing below it. A submenu's own line ends in " >"
    // and its entries follow two spaces deeper.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            out.append(indent + "-");
        else if (action->menu()) {
            out.append(indent + action->text() + " >");
            Describe(action->menu(), indent + "  ", out);
        } else
            out.append(indent + action->text());
    }
}

TEST_F(AppTest, TheMenuBarHoldsMenu128WithEveryTextMnemonicAndShortcutText)
{
    Start();
    // The bar's own entries are written here in the form Describe gives submenus, so the whole bar
    // can be compared as one flat list.
    QStringList menus;
    for (QAction* top : Frame().menuBar()->actions()) {
        menus.append(top->text() + " >");
        Describe(top->menu(), "  ", menus);
    }
    // Order, separators and texts all count, so a menu change has to be made here too. A key after
    // a tab is part of the text; the entries for Open, Save and About have none because their keys
    // are set as shortcuts on the actions.
    const QStringList expected{
        "파일(&F) >",
        "  엑셀 열기(&O)",
        "  엑셀 저장(&S)",
        "  아이템 추출(&I)",
        "  Anim Data ReLoad(&R)",
        "  -",
        "  최근 파일(&F) >",
        "  -",
        "  끝내기(&X)",
        "편집(&E) >",
        "  실행 취소(&U)\tCtrl+Z",
        "  다시 실행(&R)\tCtrl+Y",
        "  -",
        "  잘라내기(&T)\tCtrl+X",
        "  복사(&C)\tCtrl+C",
        "  붙여넣기(&P)\tCtrl+V",
        "  -",
        "  찾기(&F)...\tCtrl+F",
        "보기(&V) >",
        "  도구 모음 및 도킹 창(&T) >",
        "  상태 표시줄(&S)",
        "  데이터 검사(&C)",
        "  변경 내용(&D)",
        "  응용 프로그램 모양(&A) >",
        "    Windows 2000(&2)",
        "    Office XP(&X)",
        "    Windows XP(&W)",
        "    Office 2003(&3)",
        "    Visual Studio.NET 2005(&5)",
        "    Office 2007(&7) >",
        "      파랑 스타일(&B)",
        "      검정 스타일(&L)",
        "      은색 스타일(&S)",
        "      바다색 스타일(&A)",
        "  엑셀 엔진(&E) >",
        "    자동(&A)",
        "    내장(&B)",
        "    LibreOffice(&L)",
        "  언어(&G) >",
        "    한국어",
        "    English",
        "도움말(&H) >",
        "  Velmora 정보(&A)...",
    };
    EXPECT_EQ(menus, expected);
}

// The key after the one '&' that is no "&&", upper-cased; none when the text has none.
QChar Mnemonic(const QString& text)
{
    // Stops before the last character, as an '&' there would have no key after it. In "A&&B(&U)"
    // the first '&' is followed by another, so both are stepped over and the search goes on to U;
    // without the extra step the second '&' would give B.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

// Within each menu (the bar's own row too) no two entries share a mnemonic.
void ExpectDistinctMnemonics(const QString& where, const QList<QAction*>& entries)
{
    // A fresh map for each call, so a key is compared within one menu and may be used again in a
    // submenu.
    std::map<QChar, QString> taken;
    for (QAction* entry : entries) {
        if (entry->isSeparator())
            continue;
        const QChar key = Mnemonic(entry->text());
        if (!key.isNull()) {
            // emplace keeps the first holder of a key and says whether the new one was added, so
            // on a clash the message can name the earlier entry as well.
            const auto [at, fresh] = taken.emplace(key, entry->text());
            EXPECT_TRUE(fresh) << where.toStdString() << ": " << at->second.toStdString() << " and "
                               << entry->text().toStdString();
        }
        if (QMenu* menu = entry->menu()) {
            // Fills the menus that are built on opening; without it their entries would go
            // unchecked.
            emit menu->aboutToShow();
            ExpectDistinctMnemonics(where + " > " + entry->text(), menu->actions());
        }
    }
}

TEST_F(AppTest, MenusShowEveryWorkingShortcutAndNoTwoEntriesOfAMenuShareAMnemonic)
{
    for (const auto language :
         {settings::InterfaceLanguage::Korean, settings::InterfaceLanguage::English}) {
        SCOPED_TRACE(int(language));
        settings::SetInterfaceLanguage(language);
        Start();
        ExpectDistinctMnemonics(QStringLiteral("menu bar"), Frame().menuBar()->actions());
        // A key that runs something stands beside an entry of a menu.
        for (QAction* action : Frame().findChildren<QAction*>()) {
            // Disabled commands keep their keys but run nothing, so they may be without a menu
            // entry, as F6 is.
            if (action->shortcuts().isEmpty() || !action->isEnabled())
                continue;
            bool inMenu = false;
            // An action lists the widgets it was added to, toolbars among them; one menu is
            // enough.
            for (QObject* shownIn : action->associatedObjects())
                inMenu = inMenu || qobject_cast<QMenu*>(shownIn);
            EXPECT_TRUE(inMenu) << action->objectName().toStdString() << " "
                                << action->shortcut().toString().toStdString();
        }
        EXPECT_EQ(Frame().Action(cmd::kExcelOpen)->shortcut(), QKeySequence(QKeySequence::Open));
        EXPECT_EQ(Frame().Action(cmd::kExcelSave)->shortcut(), QKeySequence(QKeySequence::Save));
        EXPECT_EQ(Frame().Action(cmd::kAbout)->shortcut(),
                  QKeySequence(QKeySequence::HelpContents));
        // The search field's key, which the form itself takes.
        bool find = false;
        // Ctrl+F is text after a tab here and no shortcut of a frame action, so the loop above
        // cannot see it and the texts are searched instead.
        for (QAction* top : Frame().menuBar()->actions())
            for (QAction* entry : top->menu()->actions())
                find = find || entry->text().endsWith(QStringLiteral("\tCtrl+F"));
        EXPECT_TRUE(find);
    }
    // Put back for the tests that follow, which compare Korean texts.
    settings::SetInterfaceLanguage(settings::InterfaceLanguage::Korean);
}

TEST(PlainCommandText, DropsTheMnemonicTheEllipsisAndTheShortcutText)
{
    // A mnemonic in parentheses goes together with them, while a bare '&' goes alone and its
    // letter stays: "&Plain" gives "Plain".
    const std::pair<QString, QString> cases[] = {
        {"잘라내기(&T)\tCtrl+X", "잘라내기"},
        {"Velmora 정보(&A)...", "Velmora 정보"},
        {"Anim Data ReLoad(&R)", "Anim Data ReLoad"},
        {"&Plain", "Plain"},
        {"사용자 지정...", "사용자 지정"},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(PlainCommandText(text), plain) << text.toStdString();
}

TEST(WorkbookFileFilter, ListsEveryFormatTheHostsOpenAsExcelFileThenAllFiles)
{
    const QStringList entries = WorkbookFileFilter().split(QStringLiteral(";;"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("Excel File ("))) << entries[0].toStdString();
    // Split at spaces and parentheses, so a pattern has to match as a whole; a plain search for
    // *.xls would be satisfied by *.xlsx.
    for (const char* pattern : {"*.xlsx", "*.xlsm", "*.xls", "*.ods"})
        EXPECT_TRUE(entries[0].split(QRegularExpression(QStringLiteral("[ ()]"))).contains(pattern))
            << pattern;
    EXPECT_EQ(entries[1], QStringLiteral("모든 파일 (*)"));
}

TEST_F(AppTest, AcceleratorsAndWhichCommandsAreEnabled)
{
    Start();
    struct Case
    {
        int id;
        QStringList keys;
        bool enabled;
    };
    // The keys are compared as an ordered list, since the first one is the action's main shortcut,
    // the one a menu shows. A disabled command still carries its keys.
    const Case cases[] = {
        // Nothing to undo or redo yet.
        {cmd::kUndo, {"Ctrl+Z", "Alt+Backspace"}, false},
        {cmd::kRedo, {"Ctrl+Y", "Ctrl+Shift+Z"}, false},
        {cmd::kCopy, {"Ctrl+C", "Ctrl+Ins"}, false},
        {cmd::kPaste, {"Ctrl+V", "Shift+Ins"}, false},
        {cmd::kCut, {"Ctrl+X", "Shift+Del"}, false},
        {cmd::kNextPane, {"F6"}, false},
        {cmd::kPrevPane, {"Shift+F6"}, false},
        {cmd::kNew, {}, false},
        // The standard keys, on the entries that show them.
        {cmd::kExcelOpen, {"Ctrl+O"}, true},
        {cmd::kExcelSave, {"Ctrl+S"}, true},
        {cmd::kAbout, {"F1"}, true},
    };
    for (const Case& c : cases) {
        QAction* action = Frame().Action(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        QStringList keys;
        for (const QKeySequence& key : action->shortcuts())
            keys.append(key.toString(QKeySequence::PortableText));
        EXPECT_EQ(keys, c.keys) << c.id;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.id;
    }
}

TEST_F(AppTest, TheStatusBarShowsAPromptWhileAnEntryIsHighlightedAndReadyOtherwise)
{
    Start();
    QStatusBar* bar = Frame().statusBar();
    EXPECT_EQ(Frame().MessagePane()->text(), QStringLiteral("준비"));
    const std::pair<int, QString> prompts[] = {
        {cmd::kExcelOpen, "엑셀 파일을 읽어옵니다."},
        {cmd::kExcelSave, "엑셀 파일을 저장합니다."},
        {cmd::kItemExtract, "아이템 데이터를 추출 합니다."},
    };
    for (const auto& [id, prompt] : prompts) {
        // Sends the frame the event that highlighting the entry would, so no menu has to be
        // opened.
        Frame().Action(id)->showStatusText(&Frame());
        EXPECT_EQ(bar->currentMessage(), prompt) << id;
    }
    // An empty prompt has to clear the last one; otherwise the text of the command before would
    // stay.
    Frame().Action(cmd::kExit)->showStatusText(&Frame()); // no prompt of its own
    EXPECT_EQ(bar->currentMessage(), QString());
    QStringList panes;
    for (QLabel* label : bar->findChildren<QLabel*>())
        if (label->objectName().startsWith("pane"))
            panes.append(label->text());
    EXPECT_EQ(panes, (QStringList{"CAP", "NUM", "SCRL"}));

    QAction* statusBarAction = Frame().Action(cmd::kViewStatusBar);
    EXPECT_TRUE(statusBarAction->isChecked());
    statusBarAction->trigger();
    EXPECT_FALSE(bar->isVisible());
    statusBarAction->trigger();
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(AppTest, TheStandardToolbarDocksAnywhereAndOnlyAboutWorks)
{
    Start();
    QToolBar* toolbar = Frame().StandardToolbar();
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("표준"));
    EXPECT_EQ(toolbar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_TRUE(toolbar->isFloatable());
    EXPECT_EQ(toolbar->iconSize(), QSize(16, 16));
    QStringList buttons;
    // Writes a button as its command id, with a plus when it is enabled, so one comparison covers
    // order, grouping and state; 57664 with its plus is About.
    for (QAction* action : toolbar->actions()) {
        if (action->isSeparator()) {
            buttons.append("-");
            continue;
        }
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        buttons.append(QString::number(action->data().toInt()) + (action->isEnabled() ? "+" : ""));
    }
    EXPECT_EQ(buttons, (QStringList{"57600", "-", "57635", "57634", "57637", "-", "57664+"}));

    // View → toolbars lists the bars and the customise entry.
    QMenu* menu = Frame().findChild<QMenu*>("menu59392");
    ASSERT_NE(menu, nullptr);
    // The entries are made when the menu is about to show, so the signal is sent by hand first.
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(entries, (QStringList{"표준", "-", "사용자 지정..."}));
    // Qt hands the caller a new menu to own, so it is held in a unique_ptr. The entry is looked
    // for by command id, not by text.
    std::unique_ptr<QMenu> popup(Frame().createPopupMenu());
    bool customise = false;
    for (QAction* action : popup->actions())
        customise = customise || action->data().toInt() == cmd::kCustomize;
    EXPECT_TRUE(customise);
}

TEST_F(AppTest, TheAboutBoxShowsTheIconNameVersionAndOk)
{
    Start();
    QString caption, text;
    bool icon = false, okDefault = false;
    // Runs in place of the modal dialog and reads it while it is still alive; the results go into
    // locals that are checked after the command returns.
    dialogs.modal = [&](QDialog& dialog) {
        caption = dialog.windowTitle();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                icon = true;
            else if (!label->text().isEmpty()) {
                text = label->text();
                // A screen reader reads the same.
                EXPECT_EQ(label->accessibleName(), text);
            }
        }
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            okDefault = button->text() == QStringLiteral("확인") && button->isDefault();
        return int(QDialog::Accepted);
    };
    Frame().Action(cmd::kAbout)->trigger();
    EXPECT_EQ(dialogs.modalRuns, 1);
    EXPECT_EQ(caption, QStringLiteral("Velmora 정보"));
    // The build's version, as velmora-cli --version gives it.
    EXPECT_EQ(text, QStringLiteral("Velmora, 버전 " VELMORA_VERSION));
    EXPECT_TRUE(icon);
    EXPECT_TRUE(okDefault);
}

TEST_F(AppTest, ALookIsStoredAndMarkedAfterARestart)
{
    Start();
    EXPECT_EQ(Frame().Look(), kDefaultLook);
    EXPECT_TRUE(Frame().Action(kDefaultLook)->isChecked());
    const QColor vs2005 = QApplication::palette().color(QPalette::Window);

    Frame().Action(cmd::kLookOffice2007Silver)->trigger();
    // The look is stored under its command id as soon as it is chosen, not when the window closes.
    EXPECT_EQ(QSettings().value("ApplicationLook").toInt(), 217);
    EXPECT_NE(QApplication::palette().color(QPalette::Window), vs2005);

    Start();
    EXPECT_EQ(Frame().Look(), 217);
    // Exactly one mark is allowed: the default look's has to go when another is restored.
    int checked = 0;
    for (const LookEntry& look : Looks())
        checked += Frame().Action(look.id)->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(Frame().Action(217)->isChecked());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), StyleOfLook(217).window);
}

TEST(Looks, EachLookHasAPaletteOfItsOwnAndWindows2000IsPlainGrey)
{
    // A set keeps equal colours once, so its size matches the number of looks just when no two
    // share a window colour.
    std::set<QRgb> windows;
    for (const LookEntry& look : Looks())
        windows.insert(StyleOfLook(look.id).window.rgb());
    EXPECT_EQ(windows.size(), Looks().size());
    const LookStyle classic = StyleOfLook(cmd::kLookWindows2000);
    EXPECT_EQ(classic.styleName, QStringLiteral("Windows"));
    EXPECT_EQ(classic.window.red(), classic.window.green() + 4);
    // An unknown id is Office 2007 in the colour chosen last.
    ApplyLook(cmd::kLookOffice2007Aqua);
    // 999 is no look's id. Aqua has just been applied and so is the last Office 2007 colour, which
    // the fallback takes.
    EXPECT_EQ(StyleOfLook(999).window, StyleOfLook(cmd::kLookOffice2007Aqua).window);
    // The look is application-wide, so the default is put back for later tests.
    ApplyLook(kDefaultLook);
}

TEST_F(AppTest, WindowGeometryAndUserToolbarsComeBackAfterARestart)
{
    Start();
    Frame().resize(900, 640);
    QToolBar* mine = Frame().AddUserToolbar(QStringLiteral("내 도구"));
    ASSERT_NE(mine, nullptr);
    // A 0 in the list stands for a separator.
    Frame().SetToolbarCommands(mine, {cmd::kExcelOpen, 0, cmd::kExcelSave});
    Frame().addToolBar(Qt::LeftToolBarArea, mine);
    Frame().StandardToolbar()->hide();
    Stop();

    Start();
    EXPECT_EQ(Frame().size(), QSize(900, 640));
    ASSERT_EQ(Frame().Toolbars().size(), 2u);
    QToolBar* restored = Frame().Toolbars()[1];
    EXPECT_EQ(restored->windowTitle(), QStringLiteral("내 도구"));
    EXPECT_EQ(Frame().ToolbarCommands(restored), (QList<int>{cmd::kExcelOpen, 0, cmd::kExcelSave}));
    EXPECT_EQ(Frame().toolBarArea(restored), Qt::LeftToolBarArea);
    // isVisibleTo asks whether the toolbar would show along with its frame, so the answer does not
    // depend on the frame being on screen.
    EXPECT_FALSE(Frame().StandardToolbar()->isVisibleTo(&Frame()));
}

TEST_F(AppTest, TheCustomiseDialogMakesAtMostTenToolbarsChoosesCommandsAndResets)
{
    Start();
    Frame().Action(cmd::kCustomize)->trigger();
    // The dialog is not modal, so the command returns with it still open, and it is found as a
    // child of the frame instead of through the fixture's modal answer.
    auto* customise = Frame().findChild<CustomizeDlg*>();
    ASSERT_NE(customise, nullptr);
    EXPECT_TRUE(customise->isVisible());
    EXPECT_FALSE(customise->isModal());
    EXPECT_EQ(customise->ToolbarList()->count(), 1);
    EXPECT_FALSE(customise->DeleteButton()->isEnabled()); // the standard toolbar stays

    // Fills the toolbars up to the limit. After that the button is disabled and a direct
    // AddUserToolbar gives null, so both ways of adding one keep to it.
    for (int i = 0; i < kUserToolbarCount; ++i)
        customise->NewButton()->click();
    EXPECT_EQ(Frame().Toolbars().size(), std::size_t(1 + kUserToolbarCount));
    EXPECT_FALSE(customise->NewButton()->isEnabled());
    EXPECT_EQ(Frame().AddUserToolbar(), nullptr);

    // Tick "엑셀 열기" for the last toolbar, untick "Velmora 정보" on the standard one.
    QListWidget* commands = customise->CommandList();
    // The toolbar made last is the current one in the list, so ticking a command puts it there. A
    // changed check state takes effect at once, with no button to confirm it.
    for (int i = 0; i < commands->count(); ++i)
        if (commands->item(i)->data(Qt::UserRole).toInt() == cmd::kExcelOpen)
            commands->item(i)->setCheckState(Qt::Checked);
    EXPECT_EQ(Frame().ToolbarCommands(Frame().Toolbars().back()), QList<int>{cmd::kExcelOpen});
    customise->DeleteButton()->click();
    EXPECT_EQ(Frame().Toolbars().size(), std::size_t(kUserToolbarCount));
    customise->ToolbarList()->setCurrentRow(0);
    for (int i = 0; i < commands->count(); ++i)
        if (commands->item(i)->data(Qt::UserRole).toInt() == cmd::kAbout)
            commands->item(i)->setCheckState(Qt::Unchecked);
    // With About gone the separator before it goes too: seven entries become five, not six with a
    // separator at the end.
    EXPECT_EQ(Frame().ToolbarCommands(Frame().StandardToolbar()),
              (QList<int>{cmd::kNew, 0, cmd::kCut, cmd::kCopy, cmd::kPaste}));
    // Hiding a toolbar from the list.
    customise->ToolbarList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Frame().StandardToolbar()->isVisible());

    // Takes back all the changes: the user toolbars are removed, the standard one is shown again
    // and its seven entries return.
    customise->ResetButton()->click();
    EXPECT_EQ(Frame().Toolbars().size(), 1u);
    EXPECT_TRUE(Frame().StandardToolbar()->isVisible());
    EXPECT_EQ(Frame().ToolbarCommands(Frame().StandardToolbar()).size(), 7);
}

// A strip of n 16 x 16 images, image k filled with colour k.
void WriteStrip(const std::filesystem::path& file, int n, int height = 16)
{
    QImage strip(16 * n, height, QImage::Format_RGB32);
    for (int k = 0; k < n; ++k) {
        // The painter lives for one turn of the loop, so it has let go of the strip before the
        // strip is saved. The red part carries the number: image 3 has red 30.
        QPainter p(&strip);
        p.fillRect(16 * k, 0, 16, height, QColor(10 * k, 200, 40));
    }
    ASSERT_TRUE(strip.save(QString::fromStdString(file.string()), "BMP"));
}

TEST_F(AppTest, UserImagesGiveTheUserToolbarsTheirPictures)
{
    WriteStrip(Tool() / "UserImages.bmp", 40);
    Start();
    EXPECT_EQ(Frame().UserImageCount(), 40);
    QToolBar* mine = Frame().AddUserToolbar();
    Frame().SetToolbarCommands(mine, {cmd::kExcelOpen});
    ASSERT_EQ(mine->actions().size(), 1);
    const QImage shown = mine->actions()[0]->icon().pixmap(16, 16).toImage();
    // A command's picture is the one at its place in the list of customisable commands, so the
    // expected red is worked out from that index. The pixel at (8, 8) lies in the middle of the
    // image.
    const int index = int(CMainFrame::CustomizableCommands().indexOf(cmd::kExcelOpen));
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(10 * index, 200, 40));
    // The menu's own entry keeps no picture.
    EXPECT_TRUE(Frame().Action(cmd::kExcelOpen)->icon().isNull());
    Stop();

    // Over 819200 bytes: not loaded.
    WriteStrip(Tool() / "UserImages.bmp", 4, 4300);
    // Checks the premise first: 64 by 4300 pixels at three bytes each come to 825600, a little
    // over the limit. With a smaller file the count of 0 below would say nothing about the limit.
    ASSERT_GT(std::filesystem::file_size(Tool() / "UserImages.bmp"), 819200u);
    Start();
    EXPECT_EQ(Frame().UserImageCount(), 0);
}

TEST_F(AppTest, TheIdlePassDrawsThePreviewWhileTheWindowRuns)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    EXPECT_TRUE(app->IdleRunning());
    CCharViewer* preview = Frame().Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->IsFrameTimerActive()); // the application draws, not a second timer
    preview->SelectImage(0);
    AnimationSet* set = preview->Preview().Animations();
    ASSERT_NE(set, nullptr);
    // The answer follows the window: true while it is up, false once it has been closed.
    EXPECT_TRUE(app->OnIdle());
    Frame().close();
    EXPECT_FALSE(app->OnIdle());
}

TEST_F(AppTest, TheScreenshotHasTheWindowsSizeAndIsNotBlank)
{
    const QString file = QString::fromStdString((dir.path() / "shot.png").string());
    QProcess velmora;
    // The tool folder is the working directory, so the relative name Items.xlsx is found there.
    velmora.setWorkingDirectory(QString::fromStdString(Tool().string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings and data go to folders that do not exist yet, so their absence after the run shows
    // that nothing was written.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir.path() / "shot-data").string()));
    // A Korean system: the interface speaks Korean.
    env.insert("LC_ALL", "ko_KR.UTF-8");
    env.insert("LANG", "ko_KR.UTF-8");
    // LANGUAGE comes before LC_ALL in the choice of a program's language, so one set on the
    // machine running the tests could spoil the Korean run.
    env.remove("LANGUAGE");
    velmora.setProcessEnvironment(env);
    velmora.start(VELMORA_PATH, {"--screenshot", file, "Items.xlsx"});
    ASSERT_TRUE(velmora.waitForFinished(60000));
    EXPECT_EQ(velmora.exitCode(), 0) << velmora.readAllStandardError().toStdString();
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    // The user's settings are not the picture's business: nothing was written to them, nor to
    // the desktop's recent documents.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "shot-data"));

    // A workbook that does not import still gives the picture, and a failure with its reason.
    const QString broken = QString::fromStdString((dir.path() / "broken.png").string());
    // The same QProcess runs again with the folder and environment set above. The failure has to
    // show as exit code 1 and the file's name on standard error, and the picture still has to be
    // written.
    velmora.start(VELMORA_PATH, {"--screenshot", broken, "Missing.xlsx"});
    ASSERT_TRUE(velmora.waitForFinished(60000));
    EXPECT_EQ(velmora.exitCode(), 1);
    EXPECT_TRUE(velmora.readAllStandardError().contains("Missing.xlsx"));
    EXPECT_FALSE(QImage(broken).isNull());

    // The same screenshot in this process has the window's size.
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    const QString again = QString::fromStdString((dir.path() / "again.png").string());
    ASSERT_TRUE(app->WriteScreenshot(again));
    EXPECT_EQ(QImage(again).size(), Frame().size());
    EXPECT_EQ(shot.size(), Frame().size());
    std::set<QRgb> colours;
    // Every second pixel in both directions is enough to tell a drawn window from a blank one,
    // which would give a single colour.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    // The menu bar's Korean captions are drawn, in a font that has Hangul: dark text pixels in
    // its band.
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Korean).isEmpty());
    // Both pictures have this frame's size, which lets the menu bar's height measured here be used
    // on the picture from the other process.
    const int band = Frame().menuBar()->height();
    int dark = 0;
    // qGray runs from 0 for black to 255 for white, so a pixel under 100 counts as part of a
    // letter and not of the light bar.
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < Frame().menuBar()->width(); ++x)
            dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 50);
}

} // namespace
} // namespace velmora::app::test
