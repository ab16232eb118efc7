// What the frame offers beyond menu 128, wired onto a created frame and its form: Redo beside
// Undo, both showing what they would do; "찾기" (Ctrl+F) in the Edit menu; the check panel and
// "변경 내용" with their View menu entries; "최근 파일" in the File menu; Ctrl+O, Ctrl+S and F1
// on the menu's own entries; the form's notes in the status bar; and a workbook dropped on the
// window opening as Excel open does.
#pragma once

#include "app/app_settings.h"
#include "common/messages.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QDockWidget;
class QMimeData;
class QTimer;

namespace velmora {
class CChangesPanel;
class CCheckPanel;
class CDBMainView;
} // namespace velmora

namespace velmora::app {

class CMainFrame;
class CRecentFilesMenu;

// The one local file dropped, or empty when the drop holds anything else.
QString DroppedWorkbook(const QMimeData& data);

class FrameExtras : public QObject
{
    Q_OBJECT

public:
    // Owned by the frame, after its Create. desktopRecentFile: the desktop's recent documents,
    // where each workbook imported is noted too; empty: none.
    FrameExtras(CMainFrame& frame, CDBMainView& view, MessageSink& messages,
                const QString& desktopRecentFile = {});

    CCheckPanel* CheckPanel() const { return checkPanel_; }
    CChangesPanel* ChangesPanel() const { return changesPanel_; }
    CRecentFilesMenu* RecentFiles() const { return recent_; }
    // Edit menu "찾기": the item search (Ctrl+F).
    QAction* Find() const { return find_; }

    // A "최근 파일" entry: the workbook opened on its sheet; one that is gone is told and taken
    // off the list. False when nothing was imported.
    bool OpenRecent(const settings::RecentWorkbook& workbook);
    // Undo and Redo as the session's history stands.
    void UpdateEditCommands();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddKeys();
    void AddFind();
    // The check panel and the changes panel, docked below the form, hidden until their View
    // menu entries show them.
    void AddPanels();
    void DockBelow(QDockWidget* panel, const QString& menuText, const char* actionName);
    void AddRecentFiles(const QString& desktopRecentFile);
    // The widths the designer set in the form's lists, from the settings and back into them.
    void KeepListWidths();
    void StoreListWidths();
    // The preview's scale and background, from the settings and back into them.
    void KeepPreviewLook();
    void NoteImport();

    CMainFrame& frame_;
    CDBMainView& view_;
    MessageSink& messages_;
    CCheckPanel* checkPanel_ = nullptr;
    CChangesPanel* changesPanel_ = nullptr;
    CRecentFilesMenu* recent_ = nullptr;
    QAction* find_ = nullptr;
    settings::RecentWorkbook noted_;
    // The lists whose widths the designer changed since they were last stored.
    QStringList widthsToStore_;
    QTimer* storeWidths_ = nullptr;
};

} // namespace velmora::app
