#include "session/editor_session.h"

namespace velmora {

EditorSession::EditorSession(WorkbookLink& link, MessageSink& messages)
    : link(link), messages(messages), items(link, messages),
      commands(link, items, images.imageTable, messages), characters(items.tables)
{
    // An import or an edit refills the eight equipment combos.
    items.SetEquipmentSink(&characters);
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
    return loaded;
}

SaveResult EditorSession::ExportImageList(const std::filesystem::path& target)
{
    SaveOptions options;
    options.sources.push_back(commands.OpenWorkbook());
    return images.ExportImageList(target, messages, options);
}

} // namespace velmora
