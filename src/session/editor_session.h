// The main form's state without a window, wired once: the item editor, the image information
// list, the workbook commands and the character editor, each hooked to the others and, once
// bound, to the preview. The window, the command line and the tests all build on it.
#pragma once

#include "characters/character_editor.h"
#include "common/edit_history.h"
#include "common/image_selector.h"
#include "common/messages.h"
#include "items/item_editor.h"
#include "items/workbook_commands.h"
#include "preview/image_info_editor.h"
#include "preview/image_references.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

class WorkbookLink;

class EditorSession
{
    // Before the editors, which tell through them.
    NoteKeeper notes_;
    EditOrder order_;

public:
    EditorSession(WorkbookLink& link, MessageSink& messages);
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The preview shows the item being edited and reads the animation list again on "Anim Data
    // ReLoad". Null and empty unbind.
    void BindPreview(ImageSelector* selector, std::function<void()> reloadAnimation);

    // The form's start: CharList.vkls of folder (a missing file is told and the list stays
    // empty), then the stat summary. False when the list could not be read.
    bool LoadCharacters(const std::filesystem::path& folder = ".");

    // The commands that read or write a file, each noting what the file now holds, so that
    // the *Changed questions below know what would be lost.
    // The sheet dialog's OK (WorkbookCommands::FinishExcelOpen). An import, even one that
    // fails, empties the item and image fields and picks and forgets their edits.
    bool ImportSheet(std::int32_t sheetIndex);
    // The workbook open is not the one the tables came from (its sheet dialog was cancelled):
    // the item and image tables are emptied, with their picks and edits.
    void ForgetImport();
    // A workbook that changed on disk since it was opened is saved over only when asked to.
    bool SaveWorkbook(bool overwriteChangedFile = false);
    // CharList.vkls that changed on disk since it was loaded, or existed but could not be read,
    // is replaced only when confirmed: otherwise NeedsConfirmation with the reason, for the
    // window to ask and call again with confirmed set.
    SaveResult SaveCharacters(const std::filesystem::path& folder = ".", bool confirmed = false);
    // Never over the open workbook.
    SaveResult ExportImages(const std::filesystem::path& target);

    // The item table or the image table differ from the workbook as last imported or saved.
    bool WorkbookChanged() const;
    // The character list differs from CharList.vkls as last loaded or saved.
    bool CharactersChanged() const;
    // The image table differs from what was last imported or exported as AnimationList.vkal.
    bool ImagesChanged() const;

    // What closing now would lose. The workbook counts as changed too while its host holds
    // writes not saved yet (a Delete undone still rewrote the sheet).
    struct UnsavedWork
    {
        bool workbook = false;
        bool characters = false;
        bool images = false;
        bool Any() const { return workbook || characters || images; }
    };
    UnsavedWork Unsaved() const;

    // One history in the order the edits were made, items, characters and images alike.
    bool Undo();
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    // What Undo or Redo would do ("캐릭터 삭제 궁수"); empty when nothing.
    MessageText NextUndo() const;
    MessageText NextRedo() const;

    // "선택한 정보 삭제": the image row selected goes; the note says how many items' ImgIdx
    // now name another image.
    bool DeleteImage();
    // What the items' ImgIdx named at the import.
    const ImageReferences& ImagesAtImport() const { return imagesAtImport_; }

    // What the last operation did, or why it did nothing; empty when it said nothing.
    MessageText TakeNote() { return notes_.TakeNote(); }

    // Captions, then the cells of each row; selection is no content.
    using Contents = std::vector<std::vector<std::u16string>>;
    // The item table and the image table as the workbook held them when last imported or saved,
    // so that what the session changed since can be shown.
    const Contents& SavedItems() const { return savedItems_; }
    const Contents& SavedImageSheet() const { return savedImageSheet_; }

    WorkbookLink& link;
    MessageSink& messages;
    ItemEditor items;
    ImageInfoEditor images;
    WorkbookCommands commands;
    CharacterEditor characters;

private:
    static Contents ContentsOf(const TextTable& table);
    // Undo (undo set) or Redo, and what either would do.
    bool Step(bool undo);
    MessageText NextStep(bool undo) const;
    Contents savedItems_;
    Contents savedImageSheet_;
    Contents savedCharacters_;
    Contents exportedImages_;
    ImageReferences imagesAtImport_;
};

} // namespace velmora
