// The form's controls bound to the core as data: which field of the session each edit or
// combo box shows, and which core operation each notification runs. The form moves every
// bound field into its control after an operation and back before the next one.
#pragma once

#include <QString>

#include <span>

namespace velmora {

class CDBMainView;

enum class FieldKind {
    ItemEdit,  // ItemEditor::fields[index].text
    ItemCombo, // ItemEditor::fields[index].chosen among ComboItems(index), or its unlisted text
    CharName,  // CharacterEditor::nameK (0) or nameE (1)
    SlotIndex, // CharacterEditor::indexEdits[index]
    SlotCombo, // CharacterEditor::combos[index]
    ImageEdit  // ImageInfoEditor::edits[index]
};

struct FieldBinding
{
    int id;
    FieldKind kind;
    int index;
};

enum class Notice {
    Clicked,       // a push button
    DoubleClicked, // a list; the row hit, -1 beside the rows
    Picked,        // an equipment combo: a choice made
    TabChanged     // the item tab control; the new tab
};

struct Route
{
    int id;
    Notice notice;
    // value: the row, the tab or the route's arg.
    void (*run)(CDBMainView& view, int value);
    int arg = 0;
};

std::span<const FieldBinding> FieldBindings();
std::span<const Route> Routes();
// What a push button of the form does, and its key, in the interface's language.
QString ButtonTip(int id);

// The nine item lists in ItemCategory order (All, Weapon … Etc).
inline constexpr int kItemListIds[] = {1003, 1001, 1002, 1004, 1005, 1006, 1007, 1008, 1009};
inline constexpr int kTabControlId = 1000;
inline constexpr int kCharacterListId = 1069;
inline constexpr int kStatListId = 1101;
inline constexpr int kImageListId = 1102;
inline constexpr int kPreviewId = 1067;
// The delete buttons, which the Delete key presses in their lists.
inline constexpr int kDeleteItemId = 1064;
inline constexpr int kDeleteCharacterId = 1079;
inline constexpr int kDeleteImageId = 1110;

} // namespace velmora
