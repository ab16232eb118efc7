// The item side of the main form without a window: the nine item tables, the twenty item
// fields, the undo history and the operations the form's controls trigger. Every worksheet
// access goes cell by cell through WorkbookLink; the form binds its controls to these members.
#pragma once

#include "common/edit_history.h"
#include "common/image_selector.h"
#include "common/messages.h"
#include "common/text_table.h"
#include "items/item_paste.h"
#include "items/item_table.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class WorkbookLink;

// One field of the item area. An edit keeps the text as typed; a combo box keeps the index of
// its chosen item among ComboItems of its column (-1 for none).
struct ItemField
{
    std::u16string text;
    int chosen = -1;
    // A combo box shown from a cell that is none of its items holds that cell's text, with no
    // item chosen, until the user chooses one: an Apply must not rewrite what was not edited.
    std::u16string unlisted;
};

class ItemEditor
{
public:
    // Every worksheet access goes through link.
    ItemEditor(WorkbookLink& link, MessageSink& messages);

    // Either may be null (no character editor, no preview yet).
    void SetEquipmentSink(EquipmentComboSink* sink) { equipmentSink_ = sink; }
    void SetImageSelector(ImageSelector* selector) { imageSelector_ = selector; }
    // The order of the session's history; null: a history of its own.
    void SetEditOrder(EditOrder* order);

    // --- fields ---
    // The text a field gives: an edit's text (at most kCellTextMax units); a combo box's chosen
    // item, else the unlisted cell it was shown from, else empty.
    std::u16string FieldText(int column) const;
    // An edit takes the text as typed. A combo box selects the item with that text, the empty
    // text selects none; false (and no change) when the text is no item of the box.
    bool SetFieldText(int column, std::u16string_view text);
    // Out of range leaves the box with no item chosen. Either way the unlisted text is gone.
    void ChooseComboItem(int column, int item);

    // --- import and category tables ---
    // Clears every table and the undo history, takes row 1 of the current worksheet as the
    // columns, then fills imageTable from worksheet 2.
    void ImportItemHeader(TextTable& imageTable);
    void ImportItemRows();
    void ImportImageTable(TextTable& imageTable);
    void RebuildCategoryTable(ItemCategory category);
    void AppendSheetRowToCategory(std::uint32_t sheetRow, ItemCategory category);
    void OnItemTabChanging();
    void OnItemTabChanged(int tab);

    // --- editing ---
    // A double-click on row `row` of the shown list (-1: beside the rows); it selects that row.
    void OnItemDblClk(int row);
    // The Enter key in the shown list: acts on its first selected row.
    void OnItemEnter();
    void ShowItem(int allRow);
    // Nothing picked, and the fields as beside the rows.
    void ClearPick();
    bool IsDuplicateNo(std::u16string_view no, int leaveOut);
    // The fields into the picked row.
    void ApplyItem();
    void AddItem();
    // Deletes the row selected in the list shown (one only); then nothing is picked.
    void DeleteItem();
    void UndoItem();
    // What a paste of rows copied from a spreadsheet would add (item_paste.h), reading only.
    PastePlan PlanPaste(const std::vector<ItemCells>& rows);
    // Adds the rows the plan takes, each as Add adds one (with its undo); says how many it
    // added and how many it left out. Returns how many it added.
    int PasteItems(const std::vector<ItemCells>& rows);
    // Makes the edit the last undo took back again, through the same write-back as the edit.
    void RedoItem();
    // Whether the undo or redo command has something to do (its menu entry is enabled).
    bool CanUndoItem() const;
    bool CanRedoItem() const;
    // What each would take back or make again; none when it has nothing to do.
    std::optional<ItemHistoryStep> NextUndo() const;
    std::optional<ItemHistoryStep> NextRedo() const;
    // The same as a text ("삭제 1003"); empty when nothing.
    MessageText NextUndoText() const;
    MessageText NextRedoText() const;
    // The tables no longer belong to the workbook open (its sheet was never imported): they,
    // the pick, the fields and the history are emptied.
    void ForgetImport();

    // --- write-back ---
    void WriteItemRow(int allRow, bool addMode);
    void WriteAllRowToSheet(int allRow);
    void RewriteItemSheet();
    // Writes nothing unless imageTable was read from worksheet 2 of the open workbook.
    void WriteImageTable(const TextTable& imageTable);
    // How many imports ran (a failed one too); each empties the tables.
    unsigned long long ImportCount() const { return imports_; }
    // Whether the last import read the image table from a worksheet 2 of its own.
    bool ImageTableRead() const { return imported_.imageTableRead; }
    // Why the last import could not read the item worksheet, empty when it could. After such
    // a failure the tables stay empty and nothing is written back or exported from them.
    const std::u16string& ImportFailure() const { return importFailure_; }
    // Why worksheet 2 could not be read into the image table, empty when it was (or is none).
    const std::u16string& ImageImportFailure() const { return imageImportFailure_; }
    // Whether the link still holds the workbook and worksheet the tables were imported from.
    // Only then do the item operations read or write the worksheet.
    bool HoldsImportedSheet() const;
    WorkbookLink& Link() { return link_; }

    // --- shared ---
    int FindAllRow(int row, ItemCategory tab) const;
    static int FirstSelectedRow(const ItemTable& table) { return table.FirstSelectedRow(); }
    void FillEquipmentCombos();
    void WriteItemListFile(std::string& sink) const;

    ItemTable& Shown() { return tables[currentTab]; }
    const ItemTable& All() const { return TableOf(tables, ItemCategory::All); }

    ItemTables tables;
    int currentTab = int(ItemCategory::All);
    int selectedItemRow = -1;
    std::array<int, kItemCategoryCount> categoryRowCount{};
    std::vector<ItemUndoRecord> itemUndoHistory;
    // The records undone, the last one on top; a new edit or an import empties it.
    std::vector<ItemUndoRecord> itemRedoHistory;
    std::array<ItemField, kItemColumnCount> fields;
    // What the eight equipment combo boxes were last filled with.
    EquipmentChoices equipmentChoices;

private:
    ItemCells FieldTexts() const;
    // Records an edit the user made; what was undone no longer follows from it.
    void RecordEdit(ItemUndoRecord record);
    // Add's body: texts into the row below the used range, then into the tables; pushes the Add
    // record. False when nothing was added.
    bool AppendItemRow(const ItemCells& texts, const MessageText& notDone);
    // texts into worksheet row allRow + 2, columns 1 to 20; with readBack the All row then takes
    // what the worksheet holds.
    void WriteRowTexts(int allRow, const ItemCells& texts, bool readBack);
    // rowExists false: the cell of a row that is not there, which shows a box's last item.
    void ShowField(int column, std::u16string_view cell, bool rowExists);
    // AppendSheetRowToCategory with the used range's last column as the caller just read it:
    // a rebuild or an import writes nothing in between, so it cannot have changed.
    void AppendRowToCategory(std::uint32_t sheetRow, ItemCategory category,
                             std::uint32_t lastColumn);
    void RebuildAllCategories();
    // False, after telling the user, when the worksheet has rows or columns past those read,
    // which a rewrite by `operation` would break.
    bool SheetFitsTheTables(const MessageText& operation);
    void DropFailedImport();
    // Why an operation on the tables cannot write: they were not imported from the workbook
    // open. notDone: "추가하지 않았습니다" and the like.
    bool RefusedWithoutSheet(const MessageText& notDone);
    // The pick after an edit or its undo: on the row of the tab that shows All row allRow, the
    // fields showing it when show is set; nothing picked when the tab does not show it.
    void PickAllRow(int allRow, bool show);
    // The picked row's All row, or -1.
    int PickedAllRow() const;
    // After an undo (undone) or a redo of a record of kind at All row `row`: the pick, at All
    // row picked before, stays with its item; the fields show it again when the record
    // changed it.
    void FollowPick(ItemUndoKind kind, int row, int picked, bool undone);
    void Note(const MessageText& text) { messages_.Note(text); }
    MessageText ItemText(const MessageText& format, int allRow) const;

    WorkbookLink& link_;
    MessageSink& messages_;
    EditOrder* order_ = nullptr;
    EquipmentComboSink* equipmentSink_ = nullptr;
    ImageSelector* imageSelector_ = nullptr;

    // Where the tables were last imported from; edits and the save write only there.
    struct ImportSource
    {
        bool valid = false;
        std::u16string path;
        std::int32_t itemSheet = 0;
        bool imageTableRead = false;
    } imported_;
    std::u16string importFailure_;
    std::u16string imageImportFailure_;
    unsigned long long imports_ = 0;
};

} // namespace velmora
