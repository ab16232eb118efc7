// The main window: menu 128, toolbar "표준" and up to ten user toolbars, the status bar, the
// looks, the frame's workbook commands, and the form as its one view. The toolbars are kept in
// frame_toolbars.cpp, the workbook commands in frame_workbook_commands.cpp.
#pragma once

#include "app/excel_sheet_select.h"
#include "app/frame_dialogs.h"
#include "common/messages.h"
#include "workbook/hosts/engines/workbook_engines.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolBar;

namespace velmora {
class CCharViewer;
class EditorSession;
} // namespace velmora

namespace velmora::app {

class CustomizeDlg;

// The frame's view: the form widget with its session and preview, and how the frame's
// commands reach it.
// A menu text without its mnemonic, its "..." and its shortcut text: "잘라내기(&T)\tCtrl+X" is
// "잘라내기", as toolbars and lists show it.
QString PlainCommandText(const QString& menuText);
// A command's tooltip, as toolbars show it: what it is and its keys, then what it does (the
// status bar's prompt): "엑셀 열기 (Ctrl+O)\n엑셀 파일을 읽어옵니다."; set on the action again
// whenever its text or keys change.
void ShowCommandTip(QAction& action);

struct FrameView
{
    QWidget* widget = nullptr;
    CCharViewer* preview = nullptr;
    EditorSession* session = nullptr;
    std::function<void()> initialUpdate;
    // Runs a core operation as the form's own notifications do (its fields read first, its
    // controls refreshed after).
    std::function<void(const std::function<void()>&)> run;
    // The import once the sheet was chosen; it tells its own failures.
    std::function<bool(int sheetIndex)> finishExcelOpen;
    std::function<void()> undo;
    std::function<void()> reloadAnimData;
};

class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    CMainFrame(FrameDialogs& dialogs, MessageSink& messages);
    ~CMainFrame() override;

    // The bars, then the saved look, toolbars and layout; false when a bar cannot be made.
    bool Create(FrameView view);
    void InitialUpdate();

    QAction* Action(int id) const;
    // What the frame asks the user through, for what is added onto it.
    FrameDialogs& Dialogs() const { return dialogs_; }
    CExcelSheetSelect& SheetSelect() { return sheetSelect_; }
    CCharViewer* Preview() const { return view_.preview; }
    QWidget* View() const { return view_.widget; }
    EditorSession& Session() { return *session_; }
    QToolBar* StandardToolbar() const { return standard_; }
    std::vector<QToolBar*> Toolbars() const;
    QLabel* MessagePane() const { return messagePane_; }
    // The message pane: what the last operation did or why it did nothing; "준비" when empty.
    void ShowStatus(const QString& text);
    int Look() const { return look_; }

    // --- commands ---
    void OnApplicationLook(int id);
    // View → 엑셀 엔진: stored, and the host for the next workbook opened.
    void OnWorkbookEngine(int id);
    void OnExcelOpen();
    // The open command after its file dialog, as the command line and "Open with" start it:
    // sheet (a 1-based number or a name) picks the sheet without the sheet dialog.
    bool OpenWorkbook(const QString& path, const std::optional<QString>& sheet = std::nullopt);
    // False when the workbook was not saved (also when the user kept the other version).
    bool OnExcelSave();
    void OnItemExtract();
    void OnAnimReload();
    void OnUndo();
    void OnAbout();
    void OnCustomize();

    // --- toolbars ---
    QList<int> ToolbarCommands(QToolBar* toolbar) const;
    void SetToolbarCommands(QToolBar* toolbar, const QList<int>& commands);
    // Null when all ten exist.
    QToolBar* AddUserToolbar(const QString& title = {});
    void RemoveUserToolbar(QToolBar* toolbar);
    // The standard toolbar as shipped, no user toolbars, every bar shown.
    void ResetToolbars();
    // Commands a toolbar can carry, in menu order.
    static QList<int> CustomizableCommands();
    // Loads UserImages.bmp of the working folder (at most 819200 bytes) once; false when it
    // does not load.
    bool LoadUserImages(const QString& file = QStringLiteral("UserImages.bmp"));
    int UserImageCount() const { return int(userImages_.size()); }

    // Without a saved geometry: the whole form and the bars, within the screen unless told.
    QSize FirstSize(bool withinScreen = true) const;

public slots:
    // The caption: the workbook's file name, a mark while work is unsaved, then "Velmora".
    void UpdateTitle();

public:
    // The bars' context menu: the toolbars, the status bar and the customise entry.
    QMenu* createPopupMenu() override;

    // Teardown: the workbook link quits and goes before the window does.
    void DestroyWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildStatusBar();
    QToolBar* MakeStandardToolbar();
    QToolBar* MakeToolbar(const QString& name, const QString& title);
    void FillToolbar(QToolBar* toolbar, const QList<int>& commands);
    void FillToolbarMenu(QMenu* menu);
    void SaveToolbars() const;
    void RestoreToolbars();
    void ShowWorkbookError(const QString& what);
    // Save, discard or cancel for the unsaved work; false to stay as things are.
    bool SettleUnsavedWork(bool workbookOnly);
    void Run(const std::function<void()>& op);
    QIcon IconOf(int id, bool userToolbar) const;

    CExcelSheetSelect sheetSelect_;
    EditorSession* session_ = nullptr;
    FrameDialogs& dialogs_;
    MessageSink& messages_;
    FrameView view_;
    std::map<int, QAction*> actions_;
    QToolBar* standard_ = nullptr;
    std::vector<QToolBar*> userToolbars_;
    QLabel* messagePane_ = nullptr;
    std::vector<QPixmap> userImages_;
    bool userImagesTried_ = false;
    CustomizeDlg* customize_ = nullptr;
    int look_ = 0;
    // The workbook opened read-only because another program holds it; empty when none is.
    QString readOnlyPath_;
    // The engine that opened the workbook open now.
    WorkbookEngine openedEngine_ = WorkbookEngine::Automatic;
    bool destroyed_ = false;
};

} // namespace velmora::app
