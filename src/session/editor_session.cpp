#include "session/editor_session.h"

#include "characters/character_list_file.h"
#include "workbook/workbook_link.h"

namespace velmora {

EditorSession::EditorSession(WorkbookLink& link, MessageSink& messages)
    : link(link), messages(messages), items(link, messages),
      commands(link, items, images.imageTable, messages), characters(items.tables)
{
    // An import or an edit refills the eight equipment combos.
    items.SetEquipmentSink(&characters);
    commands.imageTableStored = [this] { images.MarkImageTableSaved(); };
}

void EditorSession::BindPreview(ImageSelector* selector, std::function<void()> reloadAnimation)
{
    items.SetImageSelector(selector);
    images.reloadAnimation = std::move(reloadAnimation);
}

bool EditorSession::LoadCharacters(const std::filesystem::path& folder)
{
    const bool loaded =
        LoadCharacterList(characters.Characters(), folder / kCharacterListFileName, messages);
    characters.InitCharacterStats();
    characters.MarkCharactersSaved();
    return loaded;
}

EditorSession::UnsavedWork EditorSession::Unsaved() const
{
    return {link.HasUnsavedChanges(), characters.CharactersModified(), images.ImageTableModified()};
}

} // namespace velmora
