// The character side of the main form without a window: the character list, the two name
// edits, the eight slot index edits, the eight equipment combos and the stat summary, with the
// operations the form's controls trigger. The form binds its controls to these members.
#pragma once

#include "characters/character_stats.h"
#include "characters/character_table.h"
#include "common/messages.h"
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

    CharacterTable& Characters() { return characters_; }
    const CharacterTable& Characters() const { return characters_; }
    // The summary list: columns "능력" and "수치", thirteen rows once initialised.
    const TextTable& Stats() const { return stats_; }

    // New entries for every combo, none chosen; edits and summary stay.
    void SetEquipmentChoices(const EquipmentChoices& choices) override;

    // Double-click or Enter in the character list; -1 when no row was hit.
    void ShowCharacter(int row);
    void SyncEquipmentCombos();
    // The slot's combo reports a pick (it reports each pick twice).
    void OnEquipmentChosen(EquipmentSlot slot);
    // column of the first row of the slot's category whose NameK equals name; empty if none.
    std::u16string FindItemCellByName(EquipmentSlot slot, std::u16string_view name,
                                      int column) const;
    void ApplyCharacter();
    void AddCharacter();
    void DeleteCharacter();
    void InitCharacterStats();
    void RefreshCharacterStats();
    // CharList.vkls in folder, atomically; the outcome is told through messages.
    bool SaveCharacterList(const std::filesystem::path& folder, MessageSink& messages) const;

    int selectedCharacterRow = -1;
    std::u16string nameK;
    std::u16string nameE;
    std::array<std::u16string, kEquipmentSlotCount> indexEdits;
    std::array<EquipmentCombo, kEquipmentSlotCount> combos;

private:
    // Cells 1 to 10 of a row from the edits.
    void StoreEdits(int row);

    const ItemTables& items_;
    CharacterTable characters_;
    TextTable stats_;
};

} // namespace velmora
