/*
 * Keeps the state behind a character form: a text table of characters, the name and index edits,
 * the slot combos and a stat summary. Showing a row fills the edits from its cells, the index
 * edits then choose the combo entries, and the chosen texts give the summary; a pick in a combo
 * goes the other way, into the index edit. Apply, Add and Delete change the table and hand a
 * record of the row's cells to the history, which Undo and Redo play back before AfterStep puts
 * the pick right. Apply works on the picked row, Delete on the row selected in the list.
 */
#include "characters/character_editor.h"

#include "characters/character_list_file.h"
#include "common/atomic_file.h"

namespace velmora {

namespace {

MessageText StepText(const RowEdit* edit)
{
    if (!edit)
        return {};
    // Cell 1 is NameK. A delete has cells only in before and an add only in after; an apply has
    // both and is named by the new name, even when it is undone.
    const std::u16string name = edit->kind == RowEditKind::Delete
                                    ? (edit->before.size() > 1 ? edit->before[1] : std::u16string())
                                    : (edit->after.size() > 1 ? edit->after[1] : std::u16string());
    switch (edit->kind) {
    case RowEditKind::Apply:
        return Ui(u"캐릭터 적용 %1").Arg(name);
    case RowEditKind::Add:
        return Ui(u"캐릭터 추가 %1").Arg(name);
    case RowEditKind::Delete:
        return Ui(u"캐릭터 삭제 %1").Arg(name);
    }
    return {};
}

} // namespace

void EquipmentCombo::Choose(int entry)
{
    chosen = entry >= 0 && entry < int(entries.size()) ? entry : -1;
}

std::u16string EquipmentCombo::ChosenText() const
{
    // Both members are public and can change apart from each other, so the range is tested here
    // again.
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
        // The old number would point at an unrelated entry of the new list. Until
        // SyncEquipmentCombos runs, the combo shows nothing although its index edit keeps its
        // text.
        combos[k].chosen = -1;
    }
}

void CharacterEditor::Note(const MessageText& text) const
{
    if (messages_)
        messages_->Note(text);
}

void CharacterEditor::OnCharacterDblClk(int row)
{
    const bool hit = row >= 0 && row < characters_.RowCount();
    // Selection and pick are two things: Delete goes by the first, Apply by the second. This sets
    // both to the same row.
    characters_.SelectOnly(hit ? std::vector<int>{row} : std::vector<int>{});
    ShowCharacter(hit ? row : -1);
}

void CharacterEditor::ClearPick()
{
    ShowCharacter(-1);
}

void CharacterEditor::ShowCharacter(int row)
{
    selectedCharacterRow = row;
    // With row -1 these same reads empty the edits, which ClearPick relies on.
    nameK = characters_.Cell(row, int(CharacterColumn::NameK));
    nameE = characters_.Cell(row, int(CharacterColumn::NameE));
    for (int k = 0; k < kEquipmentSlotCount; ++k)
        indexEdits[std::size_t(k)] = characters_.Cell(row, SlotColumn(EquipmentSlot(k)));
    // The order matters: the combos are chosen from the index edits just filled, and the summary
    // reads the combos.
    SyncEquipmentCombos();
    RefreshCharacterStats();
}

void CharacterEditor::SyncEquipmentCombos()
{
    for (int k = 0; k < kEquipmentSlotCount; ++k) {
        const ItemTable& table = TableOf(items_, SlotCategory(EquipmentSlot(k)));
        const std::u16string& text = indexEdits[std::size_t(k)];
        // Every match is applied, so the lowest matching row stays chosen. A slot naming no
        // item shows none: the previous character's item must neither show nor count in the
        // summary.
        int chosen = -1;
        // With No 7 in rows 2 and 5, entry 5 is chosen. The row number serves as the entry number,
        // so the entries must list the table's rows in the same order.
        for (int r = 0; r < table.RowCount(); ++r)
            if (TextEquals(table.Cell(r, int(ItemColumn::No)), text))
                chosen = r;
        combos[std::size_t(k)].Choose(chosen);
    }
}

void CharacterEditor::OnEquipmentChosen(EquipmentSlot slot)
{
    const auto k = std::size_t(slot);
    // The lookup goes by name, not by entry: of two items with one name, the first gives its No.
    // The combo itself is not changed, so a repeated report gives the same result.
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
    // Idx, cell 0, is left as it is.
    characters_.SetCell(row, int(CharacterColumn::NameK), nameK);
    characters_.SetCell(row, int(CharacterColumn::NameE), nameE);
    for (int k = 0; k < kEquipmentSlotCount; ++k)
        characters_.SetCell(row, SlotColumn(EquipmentSlot(k)), indexEdits[std::size_t(k)]);
}

void CharacterEditor::ApplyCharacter()
{
    const int row = selectedCharacterRow;
    if (row < 0 || row >= characters_.RowCount()) {
        Note(Ui(u"캐릭터를 적용하지 않았습니다: 고른 캐릭터가 없습니다. 목록에서 두 번 "
                u"클릭하거나 Enter로 고르십시오."));
        return;
    }
    // The cells are copied before and after the write, so that the record can play the change both
    // ways.
    RowEdit edit{RowEditKind::Apply, row, characters_.RowCells(row), {}};
    StoreEdits(row);
    edit.after = characters_.RowCells(row);
    history_.Made(std::move(edit));
    Note(Ui(u"캐릭터 적용: %1").Arg(nameK));
}

void CharacterEditor::AddCharacter()
{
    // Both arguments use the count before the insertion: in a list of 5 rows the new one gets
    // position 5 and Idx "5".
    const int row =
        characters_.InsertRow(characters_.RowCount(), IntToText(characters_.RowCount()));
    StoreEdits(row);
    // Recorded after StoreEdits, so the record holds the names and slots too. The pick stays where
    // it was.
    history_.Made({RowEditKind::Add, row, {}, characters_.RowCells(row)});
    Note(Ui(u"캐릭터 추가: %1").Arg(nameK));
}

void CharacterEditor::DeleteCharacter()
{
    const int row = characters_.FirstSelectedRow();
    if (row < 0) {
        Note(Ui(u"캐릭터를 삭제하지 않았습니다: 목록에서 선택한 캐릭터가 없습니다."));
        return;
    }
    for (int r = row + 1; r < characters_.RowCount(); ++r)
        if (characters_.IsSelected(r)) {
            Note(Ui(u"캐릭터를 삭제하지 않았습니다: 캐릭터가 여러 개 선택되어 있습니다. 하나만 "
                    u"선택하십시오."));
            return;
        }
    // Copied now, because the note is written after the row has gone.
    const std::u16string name = characters_.Cell(row, int(CharacterColumn::NameK));
    RowEdit edit{RowEditKind::Delete, row, characters_.RowCells(row), {}};
    // The record's Redo deletes and numbers the rows anew, as a Delete does.
    edit.Redo(characters_);
    history_.Made(std::move(edit));
    // The edits must not go on showing, and Apply writing, the character deleted.
    ClearPick();
    Note(Ui(u"캐릭터 삭제: %1").Arg(name));
}

bool CharacterEditor::UndoCharacter()
{
    return AfterStep(history_.Undo(), true);
}

bool CharacterEditor::RedoCharacter()
{
    return AfterStep(history_.Redo(), false);
}

bool CharacterEditor::AfterStep(const std::optional<RowEdit>& edit, bool undone)
{
    if (!edit)
        return false;
    bool shownAgain = false;
    const int pick = PickAfter(*edit, undone, selectedCharacterRow, shownAgain);
    // Only a pick that has been lost empties the edits. With nothing picked before, text typed for
    // a coming Add stays.
    if (pick < 0 && selectedCharacterRow >= 0)
        ClearPick();
    selectedCharacterRow = pick;
    // A pick that merely moved, say from row 4 to 5 when a row above it comes back, keeps what was
    // typed in the edits.
    if (shownAgain)
        ShowCharacter(pick);
    Note((undone ? Ui(u"실행 취소: %1") : Ui(u"다시 실행: %1")).Arg(StepText(&*edit)));
    return true;
}

MessageText CharacterEditor::NextUndo() const
{
    return StepText(history_.NextUndo());
}

MessageText CharacterEditor::NextRedo() const
{
    return StepText(history_.NextRedo());
}

void CharacterEditor::InitCharacterStats()
{
    // Cleared first, so that a second call does not double the rows. RefreshCharacterStats fills
    // column 1 by position and adds no rows itself.
    stats_.DeleteAllRows();
    stats_.DeleteAllColumns();
    stats_.InsertColumn(0, std::u16string(kStatLabelCaption));
    stats_.InsertColumn(1, std::u16string(kStatValueCaption));
    for (const StatRow& stat : StatRows())
        stats_.InsertRow(stats_.RowCount(), std::u16string(stat.label));
}

void CharacterEditor::RefreshCharacterStats()
{
    // The combos count here, not the index edits: a No typed into an edit shows in the summary
    // only after SyncEquipmentCombos.
    SlotNames names;
    for (std::size_t k = 0; k < combos.size(); ++k)
        names[k] = combos[k].ChosenText();
    const auto values = ComputeCharacterStats(items_, names);
    for (int i = 0; i < kStatRowCount; ++i)
        stats_.SetCell(i, 1, values[std::size_t(i)]);
}

bool CharacterEditor::LoadCharacterList(const std::filesystem::path& folder, MessageSink& messages)
{
    // Kept even when the load fails, so that a later save can tell it is about to replace that
    // very file.
    loadedFrom_ = folder / kCharacterListFileName;
    return velmora::LoadCharacterList(characters_, loadedFrom_, messages, &loaded_);
}

SaveResult CharacterEditor::SaveCharacterList(const std::filesystem::path& folder,
                                              MessageSink& messages, bool confirmed)
{
    const std::filesystem::path file = folder / kCharacterListFileName;
    SaveOptions options;
    // The snapshot describes the loaded file only, so a save to another file goes without it.
    // IsSameFile is asked when the paths differ.
    if (!loadedFrom_.empty() && (file == loadedFrom_ || IsSameFile(file, loadedFrom_)))
        options.readAs = &loaded_;
    options.confirmed = confirmed;
    return velmora::SaveCharacterList(characters_, file, messages, options);
}

} // namespace velmora
