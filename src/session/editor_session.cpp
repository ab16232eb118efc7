/*
 * Ties the item tables, the character list and the image table to one workbook link, and finds
 * unsaved work by comparing each table with a snapshot of its cells. Loading, importing and
 * successful saving retake the snapshots; the image table has two, one for the workbook and one
 * for the export. The three lists share one order_, from which Step learns whose turn it is to
 * undo or redo. Messages go through notes_, which also takes the short notes of what was done.
 */
#include "session/editor_session.h"

#include "workbook/workbook_link.h"

#include <filesystem>

namespace velmora {

namespace {

std::u16string FileNameOf(std::u16string_view path)
{
    return std::filesystem::path(path).filename().u16string();
}

} // namespace

// The caller's sink is wrapped by notes_, and the parts are given notes_ rather than the sink
// itself. In the body, link and messages mean the parameters, not the members of the same names.
EditorSession::EditorSession(WorkbookLink& link, MessageSink& messages)
    : notes_(messages), link(link), messages(notes_), items(link, notes_),
      commands(link, items, images.imageTable, notes_), characters(items.tables)
{
    // An import or an edit refills the eight equipment combos.
    items.SetEquipmentSink(&characters);
    items.SetEditOrder(&order_);
    characters.SetMessages(&notes_);
    characters.SetEditOrder(&order_);
    images.SetMessages(&notes_);
    images.SetEditOrder(&order_);
    // Empty tables lose nothing.
    savedItems_ = ContentsOf(items.All());
    // Both image snapshots start equal but part later: a workbook save moves only the first, an
    // export only the second.
    savedImageSheet_ = exportedImages_ = ContentsOf(images.imageTable);
    savedCharacters_ = ContentsOf(characters.Characters());
}

void EditorSession::BindPreview(ImageSelector* selector, std::function<void()> reloadAnimation)
{
    items.SetImageSelector(selector);
    images.reloadAnimation = std::move(reloadAnimation);
}

bool EditorSession::LoadCharacters(const std::filesystem::path& folder)
{
    const bool loaded = characters.LoadCharacterList(folder, messages);
    characters.InitCharacterStats();
    // Taken after the stats are set up, so that nothing done there counts as an edit, and taken
    // even when loading failed: what the list then holds is the new baseline.
    savedCharacters_ = ContentsOf(characters.Characters());
    return loaded;
}

bool EditorSession::ImportSheet(std::int32_t sheetIndex)
{
    // The count tells whether the tables were read again, which the result alone does not: an
    // import can raise it and still return false, and then the old pick and history must go as
    // well.
    const unsigned long long imports = items.ImportCount();
    const bool imported = commands.FinishExcelOpen(sheetIndex);
    if (items.ImportCount() != imports) {
        // The image table was read again: its pick, edits and history belong to the old one.
        images.ClearPick();
        images.ClearHistory();
        imagesAtImport_.clear();
    }
    if (!imported)
        return false;
    savedItems_ = ContentsOf(items.All());
    savedImageSheet_ = exportedImages_ = ContentsOf(images.imageTable);
    imagesAtImport_ = TakeImageReferences(items.All(), images.imageTable);
    const auto& names = commands.Listing().names;
    // Sheets count from 1: sheet 3 is names[2]. A number outside the list is shown as a number.
    const std::int32_t sheet = link.ChosenSheet();
    notes_.Note(Ui(u"가져옴: %1, %2 시트, 아이템 %3개")
                    .Arg(FileNameOf(commands.Listing().openedPath))
                    .Arg(sheet >= 1 && std::size_t(sheet) <= names.size()
                             ? names[std::size_t(sheet - 1)]
                             : IntToText(sheet))
                    .Arg(items.All().RowCount()));
    return true;
}

void EditorSession::ForgetImport()
{
    items.ForgetImport();
    images.imageTable.DeleteAllRows();
    images.imageTable.DeleteAllColumns();
    images.ClearPick();
    images.ClearHistory();
    imagesAtImport_.clear();
    // Empty tables lose nothing.
    savedItems_ = ContentsOf(items.All());
    savedImageSheet_ = exportedImages_ = ContentsOf(images.imageTable);
}

bool EditorSession::SaveWorkbook(bool overwriteChangedFile)
{
    if (!commands.ExcelSave(overwriteChangedFile)) {
        if (link.Started())
            notes_.Note(
                Ui(u"저장하지 않았습니다: %1").Arg(FileNameOf(commands.Listing().openedPath)));
        return false;
    }
    savedItems_ = ContentsOf(items.All());
    // exportedImages_ stays as it is, since writing the workbook does not write the exported list.
    savedImageSheet_ = ContentsOf(images.imageTable);
    notes_.Note(Ui(u"저장함: %1, 아이템 %2개")
                    .Arg(FileNameOf(commands.Listing().openedPath))
                    .Arg(items.All().RowCount()));
    return true;
}

SaveResult EditorSession::SaveCharacters(const std::filesystem::path& folder, bool confirmed)
{
    SaveResult saved = characters.SaveCharacterList(folder, messages, confirmed);
    if (saved) {
        // Moved only on success, so after a failed or refused save the characters still count as
        // changed.
        savedCharacters_ = ContentsOf(characters.Characters());
        notes_.Note(Ui(u"저장함: %1, 캐릭터 %2개")
                        .Arg(kCharacterListFileName)
                        .Arg(characters.Characters().RowCount()));
    } else {
        notes_.Note(Ui(u"저장하지 않았습니다: %1").Arg(kCharacterListFileName));
    }
    return saved;
}

SaveResult EditorSession::ExportImages(const std::filesystem::path& target)
{
    SaveOptions options;
    options.sources.push_back(commands.OpenWorkbook());
    SaveResult saved = images.ExportImageList(target, messages, options);
    if (saved) {
        exportedImages_ = ContentsOf(images.imageTable);
        notes_.Note(Ui(u"익스포트: %1, 이미지 %2개")
                        .Arg(target.filename().u16string())
                        .Arg(images.imageTable.RowCount()));
    } else {
        notes_.Note(Ui(u"익스포트하지 않았습니다: %1").Arg(target.filename().u16string()));
    }
    return saved;
}

bool EditorSession::WorkbookChanged() const
{
    // The comparison is by content, so an edit that was undone or typed back leaves nothing to
    // save. Each call copies both tables in full.
    return ContentsOf(items.All()) != savedItems_ ||
           ContentsOf(images.imageTable) != savedImageSheet_;
}

bool EditorSession::CharactersChanged() const
{
    return ContentsOf(characters.Characters()) != savedCharacters_;
}

bool EditorSession::ImagesChanged() const
{
    return ContentsOf(images.imageTable) != exportedImages_;
}

EditorSession::UnsavedWork EditorSession::Unsaved() const
{
    return {WorkbookChanged() || link.HasUnsavedChanges(), CharactersChanged(), ImagesChanged()};
}

bool EditorSession::Undo()
{
    return Step(true);
}

bool EditorSession::Redo()
{
    return Step(false);
}

// Each pass either returns or forgets the list it tried, which is what ends the loop; the breaks
// below leave only the switch.
bool EditorSession::Step(bool undo)
{
    // A list whose next record no longer fits (or that has none) gives way to the next.
    while (const std::optional<EditList> list = undo ? order_.NextUndo() : order_.NextRedo()) {
        switch (*list) {
        case EditList::Items: {
            auto& records = undo ? items.itemUndoHistory : items.itemRedoHistory;
            // The item calls' results are not used here; a changed record count is the sign that a
            // step was applied, such as 3 records before and 2 after.
            const std::size_t before = records.size();
            if (undo && items.CanUndoItem())
                items.UndoItem();
            else if (!undo && items.CanRedoItem())
                items.RedoItem();
            if (records.size() != before)
                return true;
            // Refused with a message (rows past the limit): it stays to be undone.
            if (undo && before != 0 && items.HoldsImportedSheet())
                return false;
            break;
        }
        case EditList::Characters:
            if (undo ? characters.UndoCharacter() : characters.RedoCharacter())
                return true;
            break;
        case EditList::Images:
            if (undo ? images.UndoImageInfo() : images.RedoImageInfo())
                return true;
            break;
        }
        order_.Forget(*list);
    }
    return false;
}

bool EditorSession::CanUndo() const
{
    return !NextUndo().empty();
}

bool EditorSession::CanRedo() const
{
    return !NextRedo().empty();
}

MessageText EditorSession::NextUndo() const
{
    return NextStep(true);
}

MessageText EditorSession::NextRedo() const
{
    return NextStep(false);
}

// Describes the next step without taking it, and asks only the list order_ names first; it does
// not move on to another list as Step does.
MessageText EditorSession::NextStep(bool undo) const
{
    const std::optional<EditList> list = undo ? order_.NextUndo() : order_.NextRedo();
    if (!list)
        return {};
    switch (*list) {
    case EditList::Items:
        return undo ? items.NextUndoText() : items.NextRedoText();
    case EditList::Characters:
        return undo ? characters.NextUndo() : characters.NextRedo();
    case EditList::Images:
        return undo ? images.NextUndo() : images.NextRedo();
    }
    return {};
}

bool EditorSession::DeleteImage()
{
    // Counted before the deletion because some references may have moved already: with 2 before
    // and 5 after, the note reports 3. TakeNote must follow DeleteImageInfo, whose note becomes
    // the start of the new one.
    const std::size_t before =
        MovedImageReferences(items.All(), images.imageTable, imagesAtImport_).size();
    if (!images.DeleteImageInfo())
        return false;
    const std::size_t moved =
        MovedImageReferences(items.All(), images.imageTable, imagesAtImport_).size();
    if (moved > before)
        notes_.Note(Ui(u"%1. 아이템 %2개의 ImgIdx가 이제 다른 이미지를 가리킵니다: 데이터 "
                       u"검사를 보십시오.")
                        .Arg(notes_.TakeNote())
                        .Arg(std::int64_t(moved - before)));
    return true;
}

EditorSession::Contents EditorSession::ContentsOf(const TextTable& table)
{
    // The column headings are the first entry, so a change of columns counts as a change even in a
    // table without rows; 10 rows give 11 entries.
    Contents contents{table.Columns()};
    contents.reserve(std::size_t(table.RowCount()) + 1);
    for (int r = 0; r < table.RowCount(); ++r)
        contents.push_back(table.RowCells(r));
    return contents;
}

} // namespace velmora
