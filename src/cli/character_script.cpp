/*
 * Drives a CharacterEditor from script lines already split into fields. One command table serves
 * recognition, help text, field counts and dispatch. Check must accept a line before Run gets it,
 * because Run dereferences parsed numbers, slots and edit pointers without testing them again. The
 * state between lines lies in the editor: char-pick or char-enter settles the shown character,
 * char-set and char-choose work on its edits and combos, and char-apply and char-save come after
 * them.
 */
#include "cli/character_script.h"

#include "characters/character_editor.h"
#include "cli/edit_script.h"
#include "cli/script_text.h"
#include "common/messages.h"
#include "common/text.h"

#include <array>
#include <optional>
#include <ostream>

namespace velmora::cli {

namespace {

enum class Command { Pick, Select, Enter, Set, Choose, Apply, Add, Delete, Save, Print, Stats };

// The field counts include the command itself, so "char-set NameK Bob" has three.
struct CommandSpec
{
    std::string_view name;
    Command command;
    int minFields; // the command included
    int maxFields; // -1: no limit
    std::string_view usage;
};

// A new command needs a row here, the array size raised and a case in Run. Check accepts it on its
// field count alone unless it gets a case there too. The order here is the order of the usages.
constexpr std::array<CommandSpec, 11> kCommands = {{
    {"char-pick", Command::Pick, 2, 2, "char-pick ROW"},
    {"char-select", Command::Select, 1, -1, "char-select ROW..."},
    {"char-enter", Command::Enter, 1, 1, "char-enter"},
    {"char-set", Command::Set, 3, 3, "char-set FIELD TEXT"},
    {"char-choose", Command::Choose, 3, 3, "char-choose SLOT ENTRY"},
    {"char-apply", Command::Apply, 1, 1, "char-apply"},
    {"char-add", Command::Add, 1, 1, "char-add"},
    {"char-delete", Command::Delete, 1, 1, "char-delete"},
    {"char-save", Command::Save, 1, 1, "char-save"},
    {"print-chars", Command::Print, 1, 1, "print-chars"},
    {"stats", Command::Stats, 1, 1, "stats"},
}};

constexpr std::string_view kCharacterListName = "CharList.vkls";

// The match is exact and case-sensitive. The pointer leads into the constant table, so it stays
// valid and nobody frees it.
const CommandSpec* FindCommand(std::string_view name)
{
    for (const auto& shape : kCommands)
        if (shape.name == name)
            return &shape;
    return nullptr;
}

// Relies on the slot values running from 0 to kEquipmentSlotCount - 1; the same values index the
// editor's indexEdits and combos.
std::optional<EquipmentSlot> SlotByName(std::u16string_view name)
{
    for (int k = 0; k < kEquipmentSlotCount; ++k)
        if (SlotName(EquipmentSlot(k)) == name)
            return EquipmentSlot(k);
    return std::nullopt;
}

// NameK, NameE or a slot name: the edit it sets.
std::u16string* EditByName(CharacterEditor& editor, std::u16string_view name)
{
    if (name == u"NameK")
        return &editor.nameK;
    if (name == u"NameE")
        return &editor.nameE;
    if (auto slot = SlotByName(name))
        return &editor.indexEdits[std::size_t(*slot)];
    // Run dereferences the result untested, so the names accepted here and in Check's Set case
    // must stay the same.
    return nullptr;
}

} // namespace

// Only references are kept, so the editor, the sink and the stream must outlive this object.
CharacterScript::CharacterScript(CharacterEditor& editor, MessageSink& messages, std::ostream& out)
    : editor_(editor), messages_(messages), out_(out)
{}

bool CharacterScript::Handles(std::string_view command)
{
    return FindCommand(command) != nullptr;
}

std::vector<std::string_view> CharacterScript::Usages()
{
    // The views point at string literals, so they stay valid after the vector is gone.
    std::vector<std::string_view> usages;
    for (const auto& shape : kCommands)
        usages.push_back(shape.usage);
    return usages;
}

bool CharacterScript::Check(const std::vector<std::u16string>& fields, std::string& reason)
{
    const CommandSpec* shape = fields.empty() ? nullptr : FindCommand(ToUtf8(fields[0]));
    if (!shape) {
        reason = "not a character command";
        return false;
    }
    const int count = int(fields.size());
    // With maxFields -1 the upper test is skipped: "char-select" alone passes with one field, as
    // does a line with fifty rows. "char-set NameK" has two fields, below its minimum of three,
    // and fails.
    if (count < shape->minFields || (shape->maxFields >= 0 && count > shape->maxFields)) {
        // Worded as the item commands word it.
        reason = "wrong number of fields for " + std::string(shape->name) + " (" +
                 std::string(shape->usage) + ")";
        return false;
    }
    switch (shape->command) {
    case Command::Pick:
    case Command::Select:
        // Only the number's form is tested. Whether the row exists is left to Run, since earlier
        // lines such as char-add can change the row count.
        for (std::size_t i = 1; i < fields.size(); ++i)
            if (!ParseScriptNumber(fields[i])) {
                reason = "not a row number: " + ToUtf8(fields[i]);
                return false;
            }
        return true;
    case Command::Set:
        if (!(fields[1] == u"NameK" || fields[1] == u"NameE" || SlotByName(fields[1]))) {
            reason = "unknown character field: " + ToUtf8(fields[1]) +
                     " (NameK, NameE, Weapon, Head, Body, Pants, Hand, Foot, Ring or Etc)";
            return false;
        }
        return true;
    case Command::Choose:
        if (!SlotByName(fields[1])) {
            reason = "unknown slot: " + ToUtf8(fields[1]) +
                     " (Weapon, Head, Body, Pants, Hand, Foot, Ring or Etc)";
            return false;
        }
        // The entry's range depends on what the combo holds when the line runs, so Run tests it.
        if (!ParseScriptNumber(fields[2])) {
            reason = "not an entry number: " + ToUtf8(fields[2]);
            return false;
        }
        return true;
    // The other commands take no operands, so the field count has settled them.
    default:
        return true;
    }
}

bool CharacterScript::Run(const std::vector<std::u16string>& fields, std::string& said)
{
    const CommandSpec* shape = fields.empty() ? nullptr : FindCommand(ToUtf8(fields[0]));
    if (!shape)
        return false;
    CharacterTable& characters = editor_.Characters();
    switch (shape->command) {
    case Command::Pick: {
        // A double-click that hits no row reports -1, whatever lies under the pointer.
        const int row = *ParseScriptNumber(fields[1]);
        // With 5 rows, 0 to 4 hit; 5 is passed on as -1, while the message still names 5.
        const bool hit = row >= 0 && row < characters.RowCount();
        editor_.OnCharacterDblClk(hit ? row : -1);
        if (!hit)
            said = NoSuchRow("the character list", row, characters.RowCount());
        return true;
    }
    case Command::Select: {
        const std::vector<int> rows = ScriptRows(fields);
        characters.SelectOnly(rows);
        said = RowsLeftOut("the character list", rows, characters.RowCount());
        return true;
    }
    case Command::Enter:
        // The outcome is read back from the editor: -1 after the call means no character is shown.
        editor_.ShowCharacter(characters.FirstSelectedRow());
        if (editor_.selectedCharacterRow == -1)
            said = "no character is selected; nothing shown";
        return true;
    case Command::Set:
        *EditByName(editor_, fields[1]) = fields[2];
        return true;
    case Command::Choose: {
        const EquipmentSlot slot = *SlotByName(fields[1]);
        EquipmentCombo& combo = editor_.combos[std::size_t(slot)];
        const int entry = *ParseScriptNumber(fields[2]);
        // Tested before Choose: with 4 entries, 0 to 3 pass and 4 is reported. The result is still
        // true, so the script goes on.
        if (entry < 0 || entry >= int(combo.entries.size())) {
            said = ToUtf8(fields[1]) + " has no entry " + ToUtf8(fields[2]) + " (it has " +
                   std::to_string(combo.entries.size()) + "); nothing chosen";
            return true;
        }
        // The entry must be set before the notifications, so that the editor's handler finds the
        // new choice.
        combo.Choose(entry);
        // A mouse pick sends both notifications.
        editor_.OnEquipmentChosen(slot);
        editor_.OnEquipmentChosen(slot);
        return true;
    }
    case Command::Apply:
        // This test only words the message; ApplyCharacter is called either way.
        if (editor_.selectedCharacterRow < 0 ||
            editor_.selectedCharacterRow >= characters.RowCount())
            said = "no character is picked; nothing applied";
        editor_.ApplyCharacter();
        return true;
    case Command::Add:
        editor_.AddCharacter();
        return true;
    case Command::Delete: {
        // As the window's Delete: the one row selected (char-pick selects its row).
        const int rows = characters.RowCount();
        // Counted before the deletion, which can change the rows and their selection. Each
        // selected row adds 1.
        int selected = 0;
        for (int r = 0; r < rows; ++r)
            selected += characters.IsSelected(r);
        if (selected != 1)
            said = selected == 0 ? "no character is selected; nothing deleted"
                                 : "several characters are selected; nothing deleted";
        editor_.DeleteCharacter();
        return true;
    }
    case Command::Save: {
        // A failed save is the script's failure, as the workbook save is. The command line
        // cannot ask, so what needs the user's word is refused.
        const SaveResult saved = editor_.SaveCharacterList(".", messages_);
        // Tested ahead of the general failure so that a refused replacement gets its own wording.
        // After a successful save `said` stays untouched.
        if (saved.status == SaveStatus::NeedsConfirmation)
            said = std::string(kCharacterListName) + " not replaced: " + saved.reason;
        else if (!saved)
            said = std::string(kCharacterListName) + " could not be written: " + saved.reason;
        return bool(saved);
    }
    case Command::Print:
        PrintTableTsv(out_, characters);
        return true;
    case Command::Stats: {
        const TextTable& stats = editor_.Stats();
        for (int r = 0; r < stats.RowCount(); ++r)
            PrintTsvLine(out_, stats.RowCells(r));
        return true;
    }
    }
    return false;
}

} // namespace velmora::cli
