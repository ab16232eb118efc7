// The main form (dialog 310): every control built from the template, bound to the session's
// fields and routed to its operations through the tables of form_bindings.h. The controls follow
// the window's size as the template's layout has it; the form scrolls only when the window is
// smaller than the layout's minimum.
#pragma once

#include "form/dialog_builder.h"
#include "form/form_lists.h"
#include "preview/widget/char_viewer.h"
#include "preview/widget/message_box_sink.h"
#include "session/editor_session.h"

#include <QScrollArea>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

class QKeyEvent;
class QToolBar;
class QTableView;

namespace velmora {

class CItemFinder;
class WorkbookLink;

class CDBMainView : public QScrollArea
{
    Q_OBJECT

public:
    // messages: where the form's messages go; none shows message boxes owned by the window.
    // workDir: the folder of CharList.vkls, AnimationList.vkal and the game's assets.
    explicit CDBMainView(WorkbookLink& link, MessageSink* messages = nullptr,
                         const std::filesystem::path& workDir = ".", QWidget* parent = nullptr);
    ~CDBMainView() override;

    // Start-up, once, before the main window is shown: tabs, lists, the character list (its
    // message comes here when CharList.vkls is missing), the stat summary and the preview.
    void OnInitialUpdate();

    EditorSession& Session() { return session_; }
    MessageSink& Messages() { return messages_; }
    CCharViewer* Preview() const { return preview_; }
    // The preview's pause, step, scale and background, under it.
    QToolBar* PreviewBar() const { return previewBar_; }
    const std::filesystem::path& WorkDir() const { return workDir_; }
    // The control with that id of template 310, or null.
    QWidget* Control(int id) const { return built_.Control(id); }
    template <class T> T* Get(int id) const { return built_.Get<T>(id); }
    const DialogWidgets& Controls() const { return built_; }
    // The template's size: the form as the designers know it.
    QSize sizeHint() const override;
    // The search field over the item lists (Ctrl+F).
    CItemFinder* Finder() const { return finder_; }
    // The lists: their order, their widths, their rows as the core numbers them.
    FormLists& Lists() { return *lists_; }
    const FormLists& Lists() const { return *lists_; }

    // The frame's Excel open once its dialogs were answered: the workbook of `path` opened
    // and listed (StartExcelOpen), then sheet sheetIndex imported. A workbook or a sheet that
    // cannot be read is told with the host's reason; false then. OK with no sheet chosen
    // (-1) imports nothing and says nothing.
    bool FinishExcelOpen(std::int32_t sheetIndex);
    // Runs op on the session as a notification does: the controls' texts into the fields
    // first, then the tables and fields back into the controls.
    void Run(const std::function<void()>& op);
    // After an Add: when list listId has gained rows by the time the form shows the session
    // again, its last row is scrolled into view (the selection stays as it is).
    void RevealNewLastRow(int listId);

public slots:
    // Menu "실행 취소" (Ctrl+Z, Alt+Backspace) and "다시 실행": the session's one history.
    void Undo();
    void Redo();
    // Menu "Anim Data ReLoad".
    void ReloadAnimData();
    // Shows the session's tables and fields again after the frame ran a core operation on
    // the session itself; what the controls hold goes into the fields first (Run does both).
    void Refresh();

signals:
    // After every operation the form ran.
    void Changed();
    // Also after every operation: what it did or why it did nothing, in the interface's
    // language; empty when it said nothing.
    void Noted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wire();
    void PullFields();
    void PushFields();
    void ShowSession();
    void ShowCurrentList();
    void RevealAddedRow();
    void RunRoute(int id, int value);
    // Ctrl+C, Ctrl+V and Delete in a list; true when taken.
    bool ListKey(int listId, const QKeyEvent& key);
    // Ctrl+C: the rows highlighted, as tab-separated text with the captions' line.
    void CopyRows(int listId);
    // Ctrl+V in an item list: rows from a spreadsheet added as Add adds them, after a question
    // that says how many and which are left out.
    void PasteRows(int listId);
    // A note in the status bar of what a key did that no core operation says.
    void Tell(const MessageText& text);
    // Tab goes from control to control in the template's order, the item search just before
    // the item lists; within a list the arrow keys move.
    void SetTabOrder();
    void PlacePreviewBar();

    std::filesystem::path workDir_;
    MessageBoxSink boxes_;
    MessageSink& messages_;
    EditorSession session_;
    QWidget* canvas_;
    CCharViewer* preview_ = nullptr;
    QToolBar* previewBar_ = nullptr;
    DialogWidgets built_;
    FormLists* lists_ = nullptr;
    struct Reveal
    {
        int id = 0;
        int rowsBefore = 0;
    };
    Reveal reveal_;
    bool pushing_ = false;
    bool inOperation_ = false;
    CItemFinder* finder_ = nullptr;
};

} // namespace velmora
