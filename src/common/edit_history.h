// Undo and redo. One order runs through the lists a session edits (items, characters, images):
// Undo takes back the last edit made in any of them, Redo makes again the last one undone, and
// a new edit anywhere forgets what was undone everywhere. Each list keeps its own records; the
// lists edited row by row keep theirs in a RowHistory, whose records do and undo themselves.
#pragma once

#include "common/text_table.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class EditList { Items, Characters, Images };
inline constexpr int kEditListCount = 3;

class EditOrder
{
public:
    // How a list forgets what was undone in it.
    void SetRedoDropper(EditList list, std::function<void()> drop);
    // A new edit in list: it is the next to undo, and nothing undone can be made again.
    void Made(EditList list);
    void Undone(EditList list);
    void Redone(EditList list);
    // The list's records are gone (a new import).
    void Forget(EditList list);
    std::optional<EditList> NextUndo() const;
    std::optional<EditList> NextRedo() const;

private:
    std::vector<EditList> undo_;
    std::vector<EditList> redo_;
    std::array<std::function<void()>, kEditListCount> dropRedo_;
};

enum class RowEditKind { Apply, Add, Delete };

// One edit of a list's rows. Column 0 numbers the rows: after a row comes back or goes again
// the rows are numbered anew, as the delete numbered them.
struct RowEdit
{
    RowEditKind kind = RowEditKind::Apply;
    int row = -1;
    // Apply and Delete: the row's cells before; Apply and Add: after.
    std::vector<std::u16string> before;
    std::vector<std::u16string> after;

    // False, with the table as it was, when the table no longer has the row the edit made.
    bool Undo(TextTable& table) const;
    bool Redo(TextTable& table) const;
};

// Where a pick (a row, -1 for none) is after the edit was undone or made again: with its row,
// which a row coming before it moves down and one going before it moves up; -1 when its own
// row went. shownAgain: the step changed the picked row, whose fields must show it again.
int PickAfter(const RowEdit& edit, bool undone, int pick, bool& shownAgain);

class RowHistory
{
public:
    RowHistory(TextTable& table, EditList list) : table_(table), list_(list) {}
    // Null: a history of its own, in no order with other lists.
    void SetOrder(EditOrder* order);

    // After the edit was made on the table.
    void Made(RowEdit edit);
    // The record played; none when there is nothing to do or the table no longer fits it.
    std::optional<RowEdit> Undo();
    std::optional<RowEdit> Redo();
    const RowEdit* NextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
    const RowEdit* NextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }
    void Clear();

private:
    TextTable& table_;
    EditList list_;
    EditOrder* order_ = nullptr;
    std::vector<RowEdit> undo_;
    std::vector<RowEdit> redo_;
};

} // namespace velmora
