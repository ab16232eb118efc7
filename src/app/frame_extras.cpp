/*
 * Adds to a finished frame and form what lies around them: standard keys, a find entry, two dock
 * panels, the recent files menu, dropped workbooks and a stored look for lists and preview. The
 * constructor attaches it all once; afterwards signals and the event filter drive it. The form's
 * Changed signal refreshes undo and redo and notes a newly imported sheet as a recent file.
 * Opening goes through the frame's OpenWorkbook, whether from the recent menu or a drop. Column
 * widths and preview look are read from the settings first and written back when they change.
 */
#include "app/frame_extras.h"

#include "form/qt_text.h"

#include "app/edit_commands.h"
#include "app/frame_dialogs.h"
#include "app/frame_resources.h"
#include "app/main_frame.h"
#include "app/recent_files.h"
#include "form/changes_panel.h"
#include "form/check_panel.h"
#include "form/db_main_view.h"
#include "form/item_finder.h"
#include "preview/widget/char_viewer.h"
#include "workbook/workbook_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace velmora::app {

namespace {

// The menu of the menu bar that holds action.
QMenu* MenuOf(QMainWindow& frame, QAction* action)
{
    // Searches the top-level menus only, not their submenus. Null when none holds the action, and
    // callers then leave their entry out of the menus.
    for (QAction* entry : frame.menuBar()->actions())
        if (QMenu* menu = entry->menu(); menu && menu->actions().contains(action))
            return menu;
    return nullptr;
}

} // namespace

// The absolute path when the data is exactly one URL of an existing local file; otherwise empty,
// as for two files, a folder or a web address. The file's format is not looked at here.
QString DroppedWorkbook(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return {};
    const QFileInfo file(urls.front().toLocalFile());
    return file.isFile() ? file.absoluteFilePath() : QString();
}

FrameExtras::FrameExtras(CMainFrame& frame, CDBMainView& view, MessageSink& messages,
                         const QString& desktopRecentFile)
    : QObject(&frame), frame_(frame), view_(view), messages_(messages)
{
    setObjectName(QStringLiteral("FrameExtras"));
    AddKeys();
    AddPanels();
    AddRecentFiles(desktopRecentFile);
    AddFind();
    KeepListWidths();
    KeepPreviewLook();
    if (QAction* redo = frame_.Action(cmd::kRedo))
        connect(redo, &QAction::triggered, &view_, &CDBMainView::Redo);
    connect(&view_, &CDBMainView::Changed, this, [this] {
        UpdateEditCommands();
        NoteImport();
    });
    connect(&view_, &CDBMainView::Noted, &frame_, &CMainFrame::ShowStatus);
    frame_.setAcceptDrops(true);
    frame_.installEventFilter(this);
    // Only fields that exist now get the filter, so the form must be built before this object.
    for (QLineEdit* edit : view_.findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    // Sets the first state of the two commands, before any Changed signal has come.
    UpdateEditCommands();
}

void FrameExtras::KeepListWidths()
{
    FormLists& lists = view_.Lists();
    // The stored widths go in before the signal is connected, so restoring them is not noted as a
    // change by the designer.
    for (const QString& key :
         {FormLists::kItems, FormLists::kCharacters, FormLists::kStats, FormLists::kImages})
        lists.SetDesignerWidths(key, settings::ListColumnWidths(key));
    // A drag resizes a column many times; the settings get its end.
    storeWidths_ = new QTimer(this);
    storeWidths_->setSingleShot(true);
    storeWidths_->setInterval(500);
    // Each change restarts the timer: changes at 0, 200 and 400 ms lead to one write at about 900
    // ms. widthsToStore_ gathers the keys of the lists touched until then, each once.
    connect(storeWidths_, &QTimer::timeout, this, &FrameExtras::StoreListWidths);
    connect(&lists, &FormLists::DesignerWidthsChanged, this, [this](const QString& key) {
        if (!widthsToStore_.contains(key))
            widthsToStore_.append(key);
        storeWidths_->start();
    });
}

void FrameExtras::KeepPreviewLook()
{
    CCharViewer* preview = view_.Preview();
    preview->SetScale(settings::PreviewScale());
    const QColor background(settings::PreviewBackground());
    // An empty or unknown colour name makes an invalid QColor, which is passed on as no colour.
    // The handler below does the reverse and stores no colour as an empty name.
    preview->SetBackground(background.isValid() ? std::optional(background) : std::nullopt);
    connect(preview, &CCharViewer::LookChanged, this, [preview] {
        const std::optional<QColor> colour = preview->Background();
        settings::SetPreviewLook(preview->Scale(), colour ? colour->name() : QString());
    });
}

void FrameExtras::StoreListWidths()
{
    // The list is emptied before the writing starts, so a key noted meanwhile waits for the next
    // round. With nothing pending this does nothing, so the timer may still fire after a close has
    // stored the widths.
    for (const QString& key : std::exchange(widthsToStore_, {}))
        settings::SetListColumnWidths(key, view_.Lists().DesignerWidths(key));
}

void FrameExtras::AddKeys()
{
    // On the menu's own entries, so that the menus show them.
    auto key = [this](int id, QKeySequence::StandardKey standard) {
        QAction* action = frame_.Action(id);
        if (!action)
            return;
        QList<QKeySequence> keys = action->shortcuts();
        // In front, because a menu shows the first shortcut of an action; the keys it already had
        // go on working.
        keys.prepend(QKeySequence(standard));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        ShowCommandTip(*action);
    };
    key(cmd::kExcelOpen, QKeySequence::Open);
    key(cmd::kExcelSave, QKeySequence::Save);
    key(cmd::kAbout, QKeySequence::HelpContents);
}

void FrameExtras::AddFind()
{
    // The form takes Ctrl+F itself (the search field); the entry shows the key and does the same.
    find_ =
        new QAction(QCoreApplication::translate("frame_extras", "찾기(&F)...\tCtrl+F"), &frame_);
    // Ctrl+F is only part of the entry's text. No shortcut is set on the action, so it does not
    // compete with the form's own handling of the key.
    find_->setObjectName(QStringLiteral("editFind"));
    find_->setStatusTip(
        QCoreApplication::translate("frame_extras", "No, NameK, NameE로 아이템을 찾습니다."));
    connect(find_, &QAction::triggered, this, [this] {
        if (CItemFinder* finder = view_.Finder()) {
            finder->setFocus(Qt::ShortcutFocusReason);
            // With the old search text selected, typing replaces it.
            finder->selectAll();
        }
    });
    if (QMenu* edit = MenuOf(frame_, frame_.Action(cmd::kUndo))) {
        edit->addSeparator();
        edit->addAction(find_);
    }
}

void FrameExtras::DockBelow(QDockWidget* panel, const QString& menuText, const char* actionName)
{
    frame_.addDockWidget(Qt::BottomDockWidgetArea, panel);
    // Shown when asked for: the form keeps the room it has always had.
    panel->hide();
    QAction* toggle = panel->toggleViewAction();
    toggle->setText(menuText);
    toggle->setObjectName(QString::fromLatin1(actionName));
    QAction* statusBar = frame_.Action(cmd::kViewStatusBar);
    if (QMenu* viewMenu = MenuOf(frame_, statusBar)) {
        // The entry goes right after the status bar's. If that is the last one, value() past the
        // end gives null and insertAction appends. A later panel lands above an earlier one, so
        // the data check entry stands before the changes entry.
        const QList<QAction*> entries = viewMenu->actions();
        viewMenu->insertAction(entries.value(entries.indexOf(statusBar) + 1), toggle);
    }
}

// restoreState has to come after both panels are docked, since it can place only those the frame
// has. It may show a panel that DockBelow hid; with no state stored, both stay hidden.
void FrameExtras::AddPanels()
{
    changesPanel_ = new CChangesPanel(
        view_, messages_, [this] { return frame_.Dialogs().OpenWorkbookPath(&frame_); }, &frame_);
    DockBelow(changesPanel_, QCoreApplication::translate("frame_extras", "변경 내용(&D)"),
              "viewChangesPanel");
    checkPanel_ = new CCheckPanel(view_, &frame_);
    DockBelow(checkPanel_, QCoreApplication::translate("frame_extras", "데이터 검사(&C)"),
              "viewCheckPanel");
    // The frame restored its layout before the panels existed.
    frame_.restoreState(settings::FrameState());
}

void FrameExtras::AddRecentFiles(const QString& desktopRecentFile)
{
    recent_ = new CRecentFilesMenu(&frame_, desktopRecentFile);
    QAction* exit = frame_.Action(cmd::kExit);
    if (QMenu* file = MenuOf(frame_, exit)) {
        // Between Anim Data ReLoad and Exit, each side with its separator.
        const QList<QAction*> entries = file->actions();
        const qsizetype at = entries.indexOf(exit);
        // With a separator before Exit, the submenu goes above it and gets a new separator on top:
        // separator, recent files, separator, Exit. Without one it goes directly above Exit.
        QAction* before = at > 0 && entries[at - 1]->isSeparator() ? entries[at - 1] : exit;
        file->insertMenu(before, recent_);
        file->insertSeparator(recent_->menuAction());
    }
    connect(recent_, &CRecentFilesMenu::chosen, this,
            [this](const settings::RecentWorkbook& workbook) { OpenRecent(workbook); });
}

// False when the file is gone, which also drops it from the menu, or when the frame does not open
// it.
bool FrameExtras::OpenRecent(const settings::RecentWorkbook& workbook)
{
    if (!QFileInfo(workbook.path).isFile()) {
        messages_.ShowMessage(UiText("frame_extras", u"최근 파일").toStdU16String(),
                              QCoreApplication::translate(
                                  "frame_extras", "%1 파일이 없습니다. 최근 파일 목록에서 뺍니다.")
                                  .arg(QDir::toNativeSeparators(workbook.path))
                                  .toStdU16String(),
                              MessageIcon::Warning);
        recent_->Remove(workbook.path);
        return false;
    }
    return frame_.OpenWorkbook(workbook.path, workbook.sheet);
}

// The enabled states set here also decide in eventFilter whether the undo and redo keys go to the
// history or to the focused field.
void FrameExtras::UpdateEditCommands()
{
    QAction* undo = frame_.Action(cmd::kUndo);
    QAction* redo = frame_.Action(cmd::kRedo);
    if (undo && redo)
        ShowHistory(view_.Session(), *undo, *redo);
}

// Runs on each Changed signal, not just after an import, so it first checks that an imported sheet
// is held and later that it is not the one noted last.
void FrameExtras::NoteImport()
{
    EditorSession& s = view_.Session();
    if (!s.items.HoldsImportedSheet())
        return;
    const auto& names = s.commands.Listing().names;
    const std::int32_t sheet = s.link.ChosenSheet();
    // ChosenSheet counts from 1: sheet 3 is names[2]. A 0, or a number beyond the listing, names
    // no sheet and is not noted.
    if (sheet < 1 || sheet > std::int32_t(names.size()))
        return;
    const settings::RecentWorkbook imported{
        QFileInfo(QString::fromStdU16String(s.link.RequestedPath())).absoluteFilePath(),
        RecentSheetArgument(QString::fromStdU16String(names[std::size_t(sheet - 1)]), sheet)};
    // Compares path and sheet with the last noted pair only. Importing A, then B, then A again
    // adds A a second time, while edits to A in between add nothing.
    if (imported == noted_)
        return;
    noted_ = imported;
    recent_->Add(imported);
}

// True consumes the event. For a field, that keeps it from claiming an undo or redo key, which
// then reaches the menu action; when the action is disabled, the field handles the key itself.
bool FrameExtras::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QLineEdit*>(watched)) {
        // The accelerator table comes before the focused field, as in the original: while the
        // item history has something to undo or redo, its keys do that, not the field's own.
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (int id : {cmd::kUndo, cmd::kRedo})
            if (QAction* action = frame_.Action(id);
                action && action->isEnabled() && action->shortcuts().contains(pressed))
                return true;
        return QObject::eventFilter(watched, event);
    }
    if (watched != &frame_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    // Writes pending widths at once instead of waiting for the timer. The event is passed on, so
    // the frame still handles its own closing.
    case QEvent::Close:
        // Before the form goes with the window.
        StoreListWidths();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() && !DroppedWorkbook(*drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The path is taken out now and copied into the delayed call, because the mime data
        // belongs to the drop and may not outlive it.
        const QString path = drop->mimeData() ? DroppedWorkbook(*drop->mimeData()) : QString();
        if (path.isEmpty())
            break;
        drop->acceptProposedAction();
        // After the drop has ended: the open may ask questions and show the sheet dialog.
        QTimer::singleShot(0, this, [this, path] { frame_.OpenWorkbook(path); });
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora::app
