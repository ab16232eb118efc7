// The main form's state without a window, wired once: the item editor, the image information
// list, the workbook commands and the character editor, each hooked to the others and, once
// bound, to the preview. The window, the command line and the tests all build on it.
#pragma once

#include "characters/character_editor.h"
#include "common/image_selector.h"
#include "common/messages.h"
#include "items/item_editor.h"
#include "items/workbook_commands.h"
#include "preview/image_info_editor.h"

#include <filesystem>
#include <functional>

namespace velmora {

class WorkbookLink;

class EditorSession
{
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

    // What closing now would lose.
    struct UnsavedWork
    {
        bool workbook = false;   // edits written into the workbook since it was opened or saved
        bool characters = false; // the character list changed since it was loaded or saved
        bool imageTable = false; // the image table changed since it was read, saved or exported
        bool Any() const { return workbook || characters || imageTable; }
    };
    UnsavedWork Unsaved() const;

    WorkbookLink& link;
    MessageSink& messages;
    ItemEditor items;
    ImageInfoEditor images;
    WorkbookCommands commands;
    CharacterEditor characters;
};

} // namespace velmora
