// The character side of the main form without a window: the character list, the two name
// edits, the eight slot index edits, the eight equipment combos and the stat summary, with the
// operations the form's controls trigger. The form binds its controls to these members.
#pragma once

#include "characters/character_stats.h"
#include "characters/character_table.h"
#include "common/edit_history.h"
#include "common/messages.h"
#include "common/save_data_file.h"
#include "common/text_table.h"
#include "items/item_table.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::u16string_view kCharacterListFileName = u"CharList.vkls";

// A drop-down list: its entries in order, and the chosen one (-1 for none).
struct EquipmentCombo
{
    std::vector<std::u16string> entries;
    int chosen = -1;

    // Out of range clears the choice, as a list box does.
    void Choose(int entry);
    // Empty when nothing is chosen.
    std::u16string ChosenText() const;
};

class CharacterEditor : public EquipmentComboSink
{
public:
    // The item tables belong to the item editor and are only read here.
    explicit CharacterEditor(const ItemTables& items);
    // Where the notes of the operations go (null: nowhere), and the order of the session's
    // history (null: a history of its own).
    void SetMessages(MessageSink* messages) { messages_ = messages; }
    void SetEditOrder(EditOrder* order) { history_.SetOrder(order); }

    CharacterTable& Characters() { return characters_; }
    const CharacterTable& Characters() const { return characters_; }
    // The summary list: columns "능력" and "수치", thirteen rows once initialised.
    const TextTable& Stats() const { return stats_; }

    // New entries for every combo, none chosen; edits and summary stay.
    void SetEquipmentChoices(const EquipmentChoices& choices) override;

    // Double-click in the character list: the row hit is the one selected and is shown; -1 when
    // no row was hit.
    void OnCharacterDblClk(int row);
    // Enter in the character list, or a row shown from elsewhere; -1 shows none.
    void ShowCharacter(int row);
    // Nothing picked and every edit empty.
    void ClearPick();
    // A slot's combo chooses the last item of its category whose No is the slot's index text;
    // no such item, no entry.
    void SyncEquipmentCombos();
    // The slot's combo reports a pick (it reports each pick twice).
    void OnEquipmentChosen(EquipmentSlot slot);
    // column of the first row of the slot's category whose NameK equals name; empty if none.
    std::u16string FindItemCellByName(EquipmentSlot slot, std::u16string_view name,
                                      int column) const;
    // The edits into the picked row.
    void ApplyCharacter();
    void AddCharacter();
    // Deletes the row selected in the list (one only); then nothing is picked.
    void DeleteCharacter();
    bool UndoCharacter();
    bool RedoCharacter();
    // What each would take back or make again ("캐릭터 삭제 궁수"); empty when nothing.
    MessageText NextUndo() const;
    MessageText NextRedo() const;
    void InitCharacterStats();
    void RefreshCharacterStats();
    // CharList.vkls of folder into the list; false (after the message) when it is unreadable.
    bool LoadCharacterList(const std::filesystem::path& folder, MessageSink& messages);
    // CharList.vkls in folder, atomically; the outcome is told through messages. When the file
    // changed on disk since it was loaded, or existed but could not be read, nothing is written
    // (NeedsConfirmation, with the reason) unless the user confirmed.
    SaveResult SaveCharacterList(const std::filesystem::path& folder, MessageSink& messages,
                                 bool confirmed = false);

    int selectedCharacterRow = -1;
    std::u16string nameK;
    std::u16string nameE;
    std::array<std::u16string, kEquipmentSlotCount> indexEdits;
    std::array<EquipmentCombo, kEquipmentSlotCount> combos;

private:
    // Cells 1 to 10 of a row from the edits.
    void StoreEdits(int row);
    void Note(const MessageText& text) const;
    // After an undo (or redo) of edit: the pick moves with its row; the edits show the row
    // again when the edit changed it. False when nothing was played.
    bool AfterStep(const std::optional<RowEdit>& edit, bool undone);

    const ItemTables& items_;
    MessageSink* messages_ = nullptr;
    CharacterTable characters_;
    RowHistory history_{characters_, EditList::Characters};
    // The list file as it was loaded, for the save's check.
    std::filesystem::path loadedFrom_;
    FileSnapshot loaded_;
    TextTable stats_;
};

} // namespace velmora
