#include "items/item_editor.h"

#include "items/item_list_file.h"

namespace velmora {

ItemEditor::ItemEditor(WorkbookLink& link, MessageSink& messages) : link_(link), messages_(messages)
{}

std::u16string ItemEditor::FieldText(int column) const
{
    if (column < 0 || column >= kItemColumnCount)
        return {};
    const ItemField& field = fields[column];
    if (!IsComboColumn(column))
        return CutText(field.text);
    const auto& items = ComboItems(static_cast<ItemColumn>(column));
    // With nothing chosen, the text kept by ShowField comes back unchanged, so a cell outside the
    // box's list survives an Apply.
    if (field.chosen < 0 || field.chosen >= int(items.size()))
        return field.unlisted;
    return items[field.chosen];
}

bool ItemEditor::SetFieldText(int column, std::u16string_view text)
{
    if (column < 0 || column >= kItemColumnCount)
        return false;
    if (!IsComboColumn(column)) {
        fields[column].text = std::u16string(text);
        return true;
    }
    if (text.empty()) {
        ChooseComboItem(column, -1);
        return true;
    }
    const auto& items = ComboItems(static_cast<ItemColumn>(column));
    for (int i = 0; i < int(items.size()); ++i)
        if (items[i] == text) {
            ChooseComboItem(column, i);
            return true;
        }
    return false;
}

void ItemEditor::ChooseComboItem(int column, int item)
{
    if (!IsComboColumn(column))
        return;
    const int count = int(ComboItems(static_cast<ItemColumn>(column)).size());
    // With 5 items, 4 is kept while 5 and -2 both become -1.
    fields[column].chosen = item >= 0 && item < count ? item : -1;
    fields[column].unlisted.clear();
}

int ItemEditor::FindAllRow(int row, ItemCategory tab) const
{
    // The qualifier is needed: the member of the same name hides the free function.
    return velmora::FindAllRow(tables, row, tab);
}

void ItemEditor::FillEquipmentCombos()
{
    equipmentChoices = velmora::FillEquipmentCombos(tables);
    // The choices are stored first, so they are current even without a sink. SetEquipmentSink
    // sends nothing itself; a new sink waits for the next fill.
    if (equipmentSink_)
        equipmentSink_->SetEquipmentChoices(equipmentChoices);
}

void ItemEditor::WriteItemListFile(std::string& sink) const
{
    velmora::WriteItemListFile(All(), sink);
}

void ItemEditor::OnItemDblClk(int row)
{
    ItemTable& shown = Shown();
    // A row outside the list clears the selection, and selectedItemRow below becomes -1 by the
    // same test.
    shown.SelectOnly(row >= 0 && row < shown.RowCount() ? std::vector<int>{row}
                                                        : std::vector<int>{});
    selectedItemRow = row >= 0 && row < shown.RowCount() ? row : -1;
    ShowItem(FindAllRow(selectedItemRow, ItemCategory(currentTab)));
}

void ItemEditor::OnItemEnter()
{
    selectedItemRow = FirstSelectedRow(Shown());
    ShowItem(FindAllRow(selectedItemRow, ItemCategory(currentTab)));
}

void ItemEditor::ShowField(int column, std::u16string_view cell, bool rowExists)
{
    ItemField& field = fields[column];
    if (!IsComboColumn(column)) {
        field.text = std::u16string(cell);
        return;
    }
    const auto& items = ComboItems(static_cast<ItemColumn>(column));
    for (int i = 0; i < int(items.size()); ++i)
        if (items[i] == cell) {
            ChooseComboItem(column, i);
            return;
        }
    // No row: the box shows its last item, which an Add then writes.
    if (!rowExists) {
        // With 4 items this chooses 3; an empty box gives -1, which is no choice.
        ChooseComboItem(column, int(items.size()) - 1);
        return;
    }
    // Set directly, because ChooseComboItem would clear the unlisted text.
    field.chosen = -1;
    field.unlisted = std::u16string(cell);
}

void ItemEditor::ShowItem(int allRow)
{
    // A row that does not exist reads as empty cells, so this also covers -1.
    const ItemTable& all = All();
    // Told apart here because an empty cell of a real row and a missing row read alike, yet combo
    // boxes treat them differently.
    const bool rowExists = allRow >= 0 && allRow < all.RowCount();
    for (int c = 0; c < kItemColumnCount; ++c) {
        ShowField(c, all.Cell(allRow, c), rowExists);
        // Runs after ShowField, since FieldText reads the field just filled.
        if (c == int(ItemColumn::ImgIdx) && imageSelector_)
            imageSelector_->SelectImage(static_cast<std::uint32_t>(TextToInt(FieldText(c))));
    }
}

void ItemEditor::OnItemTabChanging()
{
    // Only the view hides the list being left; the tables stay as they are.
}

void ItemEditor::OnItemTabChanged(int tab)
{
    if (tab < 0 || tab >= kItemCategoryCount)
        return;
    // The pick is a row of the list shown: it follows its item to the new list, or there is
    // none, so that an Apply never writes the fields into another tab's row of that number.
    const int picked = PickedAllRow();
    currentTab = tab;
    RebuildCategoryTable(ItemCategory(tab));
    if (picked >= 0)
        PickAllRow(picked, false);
    else
        selectedItemRow = -1;
}

} // namespace velmora
