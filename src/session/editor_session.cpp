/*
 * Wires the editors to the workbook commands and tells what closing would lose by comparing
 * snapshots. Reading or writing a file stores a copy of the tables' contents, and the *Changed
 * questions copy the tables again and compare. The image table has two snapshots because it goes
 * to two places, the workbook and the exported list. link and messages are held by reference, so
 * both must outlive the session.
 */
#include "session/editor_session.h"

#include "workbook/workbook_link.h"

namespace velmora {

// Members are built in the header's order, not this list's: images, absent here, exists before
// commands takes its imageTable, and items before characters takes items.tables.
EditorSession::EditorSession(WorkbookLink& link, MessageSink& messages)
    : link(link), messages(messages), items(link, messages),
      commands(link, items, images.imageTable, messages), characters(items.tables)
{
    // An import or an edit refills the eight equipment combos.
    items.SetEquipmentSink(&characters);
    // Empty tables lose nothing.
    savedItems_ = ContentsOf(items.All());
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
    // Taken even when loading failed, and after the stat summary, so the list as it stands at
    // start counts as unchanged.
    savedCharacters_ = ContentsOf(characters.Characters());
    return loaded;
}

bool EditorSession::ImportSheet(std::int32_t sheetIndex)
{
    if (!commands.FinishExcelOpen(sheetIndex))
        return false;
    savedItems_ = ContentsOf(items.All());
    savedImageSheet_ = exportedImages_ = ContentsOf(images.imageTable);
    return true;
}

bool EditorSession::SaveWorkbook(bool overwriteChangedFile)
{
    if (!commands.ExcelSave(overwriteChangedFile))
        return false;
    savedItems_ = ContentsOf(items.All());
    // exportedImages_ stays as it was: saving the workbook writes no animation list, so
    // ImagesChanged keeps its answer.
    savedImageSheet_ = ContentsOf(images.imageTable);
    return true;
}

SaveResult EditorSession::SaveCharacters(const std::filesystem::path& folder, bool confirmed)
{
    SaveResult saved = characters.SaveCharacterList(folder, messages, confirmed);
    if (saved)
        savedCharacters_ = ContentsOf(characters.Characters());
    return saved;
}

SaveResult EditorSession::ExportImages(const std::filesystem::path& target)
{
    SaveOptions options;
    options.sources.push_back(commands.OpenWorkbook());
    SaveResult saved = images.ExportImageList(target, messages, options);
    if (saved)
        exportedImages_ = ContentsOf(images.imageTable);
    return saved;
}

bool EditorSession::WorkbookChanged() const
{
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

EditorSession::Contents EditorSession::ContentsOf(const TextTable& table)
{
    // The captions are the first entry, so three rows give four entries and a renamed column
    // counts as a change.
    Contents contents{table.Columns()};
    contents.reserve(std::size_t(table.RowCount()) + 1);
    for (int r = 0; r < table.RowCount(); ++r)
        contents.push_back(table.RowCells(r));
    return contents;
}

} // namespace velmora
