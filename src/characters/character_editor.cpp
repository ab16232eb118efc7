/*
 * Keeps the form's edits, combos and stat summary in step with the character table. ShowCharacter
 * copies a row into the edits, and the combos and then the summary follow from them; a pick in a
 * combo goes the other way, into that slot's index edit and the summary. Edits reach the table
 * only through ApplyCharacter or AddCharacter, and the disk only through SaveCharacterList.
 * InitCharacterStats has to come before the first refresh, which fills value cells but creates no
 * rows.
 */
#include "characters/character_editor.h"

#include "characters/character_list_file.h"

namespace velmora {

void EquipmentCombo::Choose(int entry)
{
    chosen = entry >= 0 && entry < int(entries.size()) ? entry : -1;
}

std::u16string EquipmentCombo::ChosenText() const
{
    // Tested again because entries is public and can be replaced after Choose.
    return chosen >= 0 && chosen < int(entries.size()) ? entries[std::size_t(chosen)]
                                                       : std::u16string();
}

CharacterEditor::CharacterEditor(const ItemTables& items) : items_(items)
{
    CreateCharacterColumns(characters_);
}

void CharacterEditor::SetEquipmentChoices(const EquipmentChoices& choices)
{
    for (std::size_t k = 0; k < combos.size(); ++k) {
        combos[k].entries = choices[k];
        // An index kept from the old list could name a different item in the new one.
        combos[k].chosen = -1;
    }
}

void CharacterEditor::ShowCharacter(int row)
{
    selectedCharacterRow = row;
    nameK = characters_.Cell(row, int(CharacterColumn::NameK));
    nameE = characters_.Cell(row, int(CharacterColumn::NameE));
    for (int k = 0; k < kEquipmentSlotCount; ++k)
        indexEdits[std::size_t(k)] = characters_.Cell(row, SlotColumn(EquipmentSlot(k)));
    SyncEquipmentCombos();
    RefreshCharacterStats();
}

void CharacterEditor::SyncEquipmentCombos()
{
    // Entry r of a combo stands for row r of the slot's category table, so the choices must come
    // in table row order. With the same No in rows 2 and 5, the later Choose leaves 5 chosen.
    for (int k = 0; k < kEquipmentSlotCount; ++k) {
        const ItemTable& table = TableOf(items_, SlotCategory(EquipmentSlot(k)));
        const std::u16string& text = indexEdits[std::size_t(k)];
        // Every match is applied, so the lowest matching row stays chosen; no match keeps the
        // combo as it was.
        for (int r = 0; r < table.RowCount(); ++r)
            if (TextEquals(table.Cell(r, int(ItemColumn::No)), text))
                combos[std::size_t(k)].Choose(r);
    }
}

void CharacterEditor::OnEquipmentChosen(EquipmentSlot slot)
{
    const auto k = std::size_t(slot);
    // Takes the No of the first item with the chosen name. A repeated report of the same pick is
    // harmless, as nothing accumulates.
    indexEdits[k] = FindItemCellByName(slot, combos[k].ChosenText(), int(ItemColumn::No));
    RefreshCharacterStats();
}

std::u16string CharacterEditor::FindItemCellByName(EquipmentSlot slot, std::u16string_view name,
                                                   int column) const
{
    const int row = FindItemRowByName(items_, slot, name);
    return TableOf(items_, SlotCategory(slot)).Cell(row, column);
}

void CharacterEditor::StoreEdits(int row)
{
    characters_.SetCell(row, int(CharacterColumn::NameK), nameK);
    characters_.SetCell(row, int(CharacterColumn::NameE), nameE);
    for (int k = 0; k < kEquipmentSlotCount; ++k)
        characters_.SetCell(row, SlotColumn(EquipmentSlot(k)), indexEdits[std::size_t(k)]);
}

void CharacterEditor::ApplyCharacter()
{
    if (selectedCharacterRow == -1)
        return;
    StoreEdits(selectedCharacterRow); // a row past the end changes nothing
}

void CharacterEditor::AddCharacter()
{
    // Both RowCount() calls run before the insertion: in a table of 3 rows the new one becomes row
    // 3 with Idx "3".
    const int row =
        characters_.InsertRow(characters_.RowCount(), IntToText(characters_.RowCount()));
    StoreEdits(row);
}

void CharacterEditor::DeleteCharacter()
{
    if (selectedCharacterRow == -1)
        return;
    // Idx follows the position again afterwards: deleting row 1 of 0, 1, 2 leaves 0, 1. Numbers
    // loaded from a file are overwritten too.
    characters_.DeleteRow(selectedCharacterRow);
    // selectedCharacterRow stays: it now names the row that followed the deleted one.
    for (int r = 0; r < characters_.RowCount(); ++r)
        characters_.SetCell(r, int(CharacterColumn::Idx), IntToText(r));
}

void CharacterEditor::InitCharacterStats()
{
    // Clearing first lets a second call rebuild the list instead of doubling its rows.
    stats_.DeleteAllRows();
    stats_.DeleteAllColumns();
    stats_.InsertColumn(0, std::u16string(kStatLabelCaption));
    stats_.InsertColumn(1, std::u16string(kStatValueCaption));
    for (const StatRow& stat : StatRows())
        stats_.InsertRow(stats_.RowCount(), std::u16string(stat.label));
}

void CharacterEditor::RefreshCharacterStats()
{
    SlotNames names;
    for (std::size_t k = 0; k < combos.size(); ++k)
        names[k] = combos[k].ChosenText();
    const auto values = ComputeCharacterStats(items_, names);
    for (int i = 0; i < kStatRowCount; ++i)
        stats_.SetCell(i, 1, values[std::size_t(i)]);
}

bool CharacterEditor::SaveCharacterList(const std::filesystem::path& folder,
                                        MessageSink& messages) const
{
    // Qualified because the member's own name hides the free function here.
    return velmora::SaveCharacterList(characters_, folder / kCharacterListFileName, messages);
}

} // namespace velmora
