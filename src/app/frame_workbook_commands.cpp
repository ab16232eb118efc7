// The frame's workbook commands: open (with its questions and the sheet dialog), save,
// item extract, anim reload, and the save-or-discard question before work would be lost.
#include "app/main_frame.h"

#include "form/qt_text.h"
#include "preview/widget/message_box_sink.h"
#include "session/editor_session.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/workbook_link.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace velmora::app {

void CMainFrame::ShowWorkbookError(const QString& what)
{
    const std::u16string reason = session_->link.TakeLastError();
    QString text = what;
    if (!reason.empty())
        text += QStringLiteral("\n(%1)").arg(ToQString(reason));
    messages_.ShowMessage(u"Velmora", text.toStdU16String(), MessageIcon::Warning);
}

void CMainFrame::OnExcelOpen()
{
    const std::optional<QString> path = dialogs_.OpenWorkbookPath(this);
    if (!path)
        return;
    OpenWorkbook(QFileInfo(*path).absoluteFilePath());
}

bool CMainFrame::OpenWorkbook(const QString& path, const std::optional<QString>& sheet)
{
    WorkbookCommands& commands = session_->commands;
    // A workbook whose last open failed is opened again: the other program may have let it go.
    // So is one that another engine opened than the one chosen now.
    const std::filesystem::path file = path.toStdU16String();
    if (path.toStdU16String() == commands.Listing().openedPath &&
        (!commands.Listing().openError.empty() ||
         EngineFor(file, GetWorkbookEngine()) != openedEngine_))
        commands.Listing().openedPath.clear();
    // Opening another file quits the host with the open workbook and what it holds unsaved.
    if (path.toStdU16String() != commands.Listing().openedPath) {
        if (!SettleUnsavedWork(true))
            return false;
        readOnlyPath_.clear();
    }
    const SheetListing& listing = commands.StartExcelOpen(path.toStdU16String());
    // Read-only only when the user says so; the command line never opens it so. Declined, it
    // fails as any workbook that does not open.
    if (!listing.openError.empty() && session_->link.OpenFoundLocked() &&
        dialogs_.AskOpenReadOnly(this, QFileInfo(path).fileName(), ToQString(listing.openError))) {
        commands.Listing().openedPath.clear(); // the listing opens the same path again
        commands.StartExcelOpen(path.toStdU16String(), LockedWorkbook::OpenReadOnly);
        if (listing.openError.empty())
            readOnlyPath_ = path;
    }
    if (listing.openError.empty())
        openedEngine_ = EngineFor(file, GetWorkbookEngine());
    if (!listing.openError.empty()) {
        messages_.ShowMessage(
            u"Velmora",
            QCoreApplication::translate("main_frame", "%1 파일을 열 수 없습니다.\n(%2)")
                .arg(QFileInfo(path).fileName(), ToQString(listing.openError))
                .toStdU16String(),
            MessageIcon::Warning);
        ShowStatus(QCoreApplication::translate("main_frame", "열지 못했습니다: %1")
                       .arg(QFileInfo(path).fileName()));
        UpdateTitle();
        return false;
    }
    int selection = -1;
    if (sheet) {
        bool number = false;
        const int n = sheet->toInt(&number);
        if (number) {
            selection = n - 1;
        } else {
            for (std::size_t i = 0; i < listing.names.size(); ++i)
                if (listing.names[i] == sheet->toStdU16String()) {
                    selection = int(i);
                    break;
                }
        }
        if (selection < 0 || selection >= int(listing.names.size())) {
            messages_.ShowMessage(u"Velmora",
                                  QCoreApplication::translate("main_frame", "%1 시트가 없습니다.")
                                      .arg(*sheet)
                                      .toStdU16String(),
                                  MessageIcon::Warning);
            UpdateTitle();
            return false;
        }
    } else {
        sheetSelect_.Fill(listing);
        if (dialogs_.RunModal(sheetSelect_) != QDialog::Accepted) {
            // The tables of a workbook no longer open must not look live under this one's
            // title: the window shows what is really open, with nothing imported from it.
            if (!session_->items.HoldsImportedSheet() && session_->items.All().ColumnCount() > 0)
                Run([this] { session_->ForgetImport(); });
            if (!session_->items.HoldsImportedSheet())
                ShowStatus(QCoreApplication::translate(
                               "main_frame", "가져오지 않았습니다: %1 (시트를 고르지 않았습니다)")
                               .arg(QFileInfo(path).fileName()));
            UpdateTitle();
            return false;
        }
        selection = sheetSelect_.Selection();
    }
    session_->link.TakeLastError();
    bool imported = false;
    if (view_.finishExcelOpen)
        imported = view_.finishExcelOpen(selection);
    else
        Run([&] { imported = session_->ImportSheet(selection); });
    UpdateTitle();
    return imported;
}

bool CMainFrame::OnExcelSave()
{
    WorkbookLink& link = session_->link;
    link.TakeLastError();
    bool saved = false;
    Run([&] { saved = session_->SaveWorkbook(); });
    if (!saved && link.SaveFoundFileChanged()) {
        const QString file =
            QFileInfo(ToQString(session_->commands.Listing().openedPath)).fileName();
        const QString reason = ToQString(link.TakeLastError());
        if (dialogs_.AskOverwriteChangedFile(this, file, reason))
            Run([&] { saved = session_->SaveWorkbook(true); });
        else {
            UpdateTitle();
            return false;
        }
    }
    if (!saved) {
        // Before any workbook there is nothing to tell.
        if (link.Started())
            ShowWorkbookError(
                QCoreApplication::translate("main_frame", "엑셀 파일을 저장하지 못했습니다."));
        else
            link.TakeLastError();
    }
    UpdateTitle();
    return saved;
}

void CMainFrame::OnItemExtract()
{
    Run([this] { session_->commands.ItemExtract(); });
}

void CMainFrame::OnAnimReload()
{
    if (view_.reloadAnimData)
        view_.reloadAnimData();
    else
        Run([this] { session_->images.ReloadAnimData(); });
}

bool CMainFrame::SettleUnsavedWork(bool workbookOnly)
{
    EditorSession::UnsavedWork unsaved = session_->Unsaved();
    if (workbookOnly)
        unsaved = {unsaved.workbook, false, false};
    if (!unsaved.Any())
        return true;
    QStringList what;
    if (unsaved.workbook)
        what.append(QCoreApplication::translate("main_frame", "- 엑셀 파일에 저장하지 않은 변경"));
    if (unsaved.characters)
        what.append(QCoreApplication::translate("main_frame",
                                                "- 저장하지 않은 캐릭터 리스트 (CharList.vkls)"));
    if (unsaved.images)
        what.append(QCoreApplication::translate(
            "main_frame", "- 익스포트하지 않은 이미지 정보 (AnimationList.vkal)"));
    switch (dialogs_.AskUnsavedWork(this, what.join(u'\n'))) {
    case UnsavedAnswer::Cancel:
        return false;
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Save:
        break;
    }
    if (unsaved.workbook && !OnExcelSave())
        return false;
    bool ok = true;
    if (unsaved.characters)
        Run([&] {
            SaveResult saved = session_->SaveCharacters(".");
            // Another program's CharList.vkls is replaced only when the user says so.
            if (saved.status == SaveStatus::NeedsConfirmation &&
                dialogs_.AskOverwriteChangedFile(
                    this, QString::fromStdU16String(std::u16string(kCharacterListFileName)),
                    TranslatedText(saved.why)))
                saved = session_->SaveCharacters(".", true);
            ok = bool(saved);
        });
    if (ok && unsaved.images)
        Run([&] {
            ok = bool(session_->ExportImages(std::filesystem::path(kAnimationListFileName)));
        });
    return ok;
}

} // namespace velmora::app
