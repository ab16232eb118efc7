/*
 * Runs a text script of editing commands on one session, in the way the window would. ParseScript
 * splits the text into numbered lines of fields, CheckScript tests them against kOps or
 * CharacterScript, and EditScript::Run carries them out in order. RunLine uses numbers and field
 * names without testing them again, so a script must have passed CheckScript first. The session's
 * editors hold what one line leaves for the next, such as the tab shown and the picked row. A line
 * that fails ends the run; one that does nothing only says so.
 */
#include "cli/edit_script.h"

#include "cli/character_script.h"
#include "cli/script_text.h"
#include "common/text.h"
#include "common/text_table.h"
#include "items/item_editor.h"
#include "items/sheet_access.h"
#include "items/workbook_commands.h"
#include "preview/image_info_editor.h"
#include "session/editor_session.h"
#include "workbook/workbook_link.h"

#include <array>
#include <optional>
#include <ostream>

namespace velmora::cli {

namespace {

// A new value needs a row in kOps and a case in RunLine. Without the case, RunLine falls out of
// its switch and ends the run with no message.
enum class Op {
    Tab,
    Pick,
    Select,
    Enter,
    Set,
    Apply,
    Add,
    Delete,
    Undo,
    Redo,
    ImagePick,
    ImageSet,
    ImageApply,
    ImageAdd,
    ImageDelete,
    Save,
    Extract,
    ExportImages,
    Print,
    PrintImages
};

struct OpSpec
{
    std::string_view name;
    Op op;
    int minFields; // the command included
    int maxFields; // -1: no limit
    std::string_view usage;
};

// The limits count fields, not words, and an empty text is a field too: "set", TAB, "NameE", TAB
// has three fields and clears the name.
constexpr std::array<OpSpec, 20> kOps = {{
    {"tab", Op::Tab, 2, 2, "tab T"},
    {"pick", Op::Pick, 2, 2, "pick ROW"},
    {"select", Op::Select, 1, -1, "select ROW..."},
    {"enter", Op::Enter, 1, 1, "enter"},
    {"set", Op::Set, 3, 3, "set FIELD TEXT"},
    {"apply", Op::Apply, 1, 1, "apply"},
    {"add", Op::Add, 1, 1, "add"},
    {"delete", Op::Delete, 1, 1, "delete"},
    {"undo", Op::Undo, 1, 1, "undo"},
    {"redo", Op::Redo, 1, 1, "redo"},
    {"image-pick", Op::ImagePick, 2, 2, "image-pick ROW"},
    {"image-set", Op::ImageSet, 3, 3, "image-set FIELD TEXT"},
    {"image-apply", Op::ImageApply, 1, 1, "image-apply"},
    {"image-add", Op::ImageAdd, 1, 1, "image-add"},
    {"image-delete", Op::ImageDelete, 1, 1, "image-delete"},
    {"save", Op::Save, 1, 1, "save"},
    {"extract", Op::Extract, 2, 2, "extract FILE"},
    {"export-images", Op::ExportImages, 2, 2, "export-images FILE"},
    {"print", Op::Print, 1, 2, "print [T]"},
    {"print-images", Op::PrintImages, 1, 1, "print-images"},
}};

// The pointer leads into kOps, which lives as long as the program. Names must match exactly, case
// included.
const OpSpec* FindOp(std::string_view name)
{
    for (const auto& shape : kOps)
        if (shape.name == name)
            return &shape;
    return nullptr;
}

// RunLine uses the result as an index into the item tables, so a number outside 0 to
// kItemCategoryCount - 1 must not get through.
std::optional<int> ParseTab(std::u16string_view text)
{
    auto tab = ParseScriptNumber(text);
    if (tab && *tab >= 0 && *tab < kItemCategoryCount)
        return tab;
    return std::nullopt;
}

std::string JoinItems(const std::vector<std::u16string>& items)
{
    std::string joined;
    for (const auto& item : items)
        joined += (joined.empty() ? "" : ", ") + ToUtf8(item);
    return joined;
}

// Tests only that the fields after the command are numbers. Whether a row exists shows when the
// line runs, since earlier lines may add or delete rows.
bool CheckRows(const std::vector<std::u16string>& fields, std::string& reason)
{
    for (std::size_t i = 1; i < fields.size(); ++i)
        if (!ParseScriptNumber(fields[i])) {
            reason = "not a row number: " + ToUtf8(fields[i]);
            return false;
        }
    return true;
}

bool CheckSet(const std::vector<std::u16string>& fields, std::string& reason)
{
    const int column = ItemColumnByName(fields[1]);
    if (column < 0) {
        reason = "unknown field: " + ToUtf8(fields[1]) + " (No, NameK, ... Magic)";
        return false;
    }
    // The other columns take free text. A combo column takes one of its items, spelled exactly so,
    // or the empty text.
    if (!IsComboColumn(column) || fields[2].empty())
        return true;
    const auto& items = ComboItems(ItemColumn(column));
    for (const auto& item : items)
        if (item == fields[2])
            return true;
    reason = "'" + ToUtf8(fields[2]) + "' is no item of " + ToUtf8(fields[1]) + " (" +
             JoinItems(items) + ")";
    return false;
}

bool CheckLine(const std::vector<std::u16string>& fields, std::string& reason)
{
    const std::string name = ToUtf8(fields[0]);
    // Character commands are asked for first, here and in RunLine, so both send a given name to
    // the same place.
    if (CharacterScript::Handles(name))
        return CharacterScript::Check(fields, reason);
    const OpSpec* shape = FindOp(name);
    if (!shape) {
        reason = "unknown command: " + name;
        // "set NameE Sword" typed with spaces reads as one unknown command.
        const std::string first = name.substr(0, name.find(' '));
        // A name without a space equals first, so a plain misspelling gets no hint about
        // separators.
        if (first != name && (FindOp(first) || CharacterScript::Handles(first)))
            reason += " (fields are separated by TAB, not spaces)";
        return false;
    }
    const int count = int(fields.size());
    // The limit is tested for -1 first; compared directly, count > -1 would refuse every select
    // line.
    if (count < shape->minFields || (shape->maxFields >= 0 && count > shape->maxFields)) {
        reason = "wrong number of fields for " + name + " (" + std::string(shape->usage) + ")";
        return false;
    }
    switch (shape->op) {
    case Op::Tab:
    case Op::Print:
        // A print without a tab passes: it has one field, and RunLine then takes the tab shown.
        if (count == 2 && !ParseTab(fields[1])) {
            reason = "not a tab: " + ToUtf8(fields[1]) + " (0 to 8)";
            return false;
        }
        return true;
    case Op::Pick:
    case Op::Select:
    case Op::ImagePick:
        return CheckRows(fields, reason);
    case Op::Set:
        return CheckSet(fields, reason);
    case Op::ImageSet:
        if (ImageInfoFieldByName(fields[1]) < 0) {
            reason = "unknown image field: " + ToUtf8(fields[1]) +
                     " (FileName, FrameNums, Width or Height)";
            return false;
        }
        return true;
    case Op::Extract:
    case Op::ExportImages:
        if (fields[1].empty()) {
            reason = name + " needs a file name";
            return false;
        }
        return true;
    default:
        return true;
    }
}

// Lets the delete commands tell an empty selection from one of several rows when they explain why
// nothing was deleted.
int SelectedRows(const TextTable& table)
{
    int selected = 0;
    for (int r = 0; r < table.RowCount(); ++r)
        selected += table.IsSelected(r);
    return selected;
}

bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::filesystem::path PathOf(std::u16string_view text)
{
    return std::filesystem::path(ToUtf8(text));
}

// A failed export names its file and gives the system's reason.
template <typename Fail>
bool Written(const SaveResult& result, const std::string& command, std::u16string_view file,
             Fail fail)
{
    // fail prints the message and returns false, so the expression is true after a good write and
    // false once the failure is told.
    return bool(result) ||
           fail(command + ": " + ToUtf8(file) + " could not be written: " + result.reason);
}

} // namespace

std::vector<ScriptLine> ParseScript(std::string_view text)
{
    std::vector<ScriptLine> lines;
    int number = 0;
    // Editors on other systems start a UTF-8 file with a byte order mark.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a further newline end is npos and substr takes all that is left, so a last line
        // that is not terminated still counts.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank lines and comments are skipped, so that messages give the line
        // number an editor shows.
        ++number;
        // Lines may end in CR LF. A CR left in place would become part of the last field and make
        // "print" an unknown command.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The blank test comes first because front() must not be called on an empty line. A #
        // starts a comment only as the very first character.
        if (IsBlank(line) || line.front() == '#')
            continue;
        ScriptLine parsed{number, {}};
        // At the last field tab is npos; the length npos - start is then larger than the rest, and
        // substr cuts it to the end of the line. At least one field is always pushed, which is why
        // others may read fields[0] untested.
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            parsed.fields.push_back(FromUtf8(line.substr(start, tab - start)));
            if (tab == std::string_view::npos)
                break;
            start = tab + 1;
        }
        lines.push_back(std::move(parsed));
    }
    return lines;
}

// Stops at the first bad line and leaves error alone when all lines pass.
bool CheckScript(const std::vector<ScriptLine>& lines, std::string& error)
{
    for (const auto& line : lines) {
        std::string reason;
        if (!CheckLine(line.fields, reason)) {
            error = "line " + std::to_string(line.number) + ": " + reason;
            return false;
        }
    }
    return true;
}

std::string ScriptHelp()
{
    std::vector<std::string_view> usages;
    for (const auto& shape : kOps)
        usages.push_back(shape.usage);
    for (const auto usage : CharacterScript::Usages())
        usages.push_back(usage);
    std::string help =
        "Script: one command per line, its fields separated by TAB; blank lines and\n"
        "lines starting with # are skipped. The whole script is checked first (a bad\n"
        "line: status 2, nothing run); only save writes the workbook. Commands:\n";
    std::string line = " ";
    for (std::size_t i = 0; i < usages.size(); ++i) {
        const std::string item = std::string(usages[i]) + (i + 1 < usages.size() ? "," : "");
        // The 1 is the space before the item: a line of 60 characters takes an item of 19, making
        // 80, while one of 20 starts a new line. The comma is already part of the item.
        if (line.size() + item.size() + 1 > 80) {
            help += line + "\n";
            line = " ";
        }
        line += " " + item;
    }
    return help + line +
           "\nROW counts from 0: for pick and select within the tab shown (tab T: 0 All,\n"
           "1-8 Weapon ... Etc), row 0 being the first item row under the captions, so\n"
           "worksheet row ROW + 2 on the All tab; for image-pick within the image table\n"
           "(worksheet 2); for char-pick and char-select within the character list.\n"
           "ENTRY counts from 0 within the slot's list of items.\n"
           "FIELD: No ... Magic for set; FileName, FrameNums, Width or Height for image-set;\n"
           "NameK, NameE, Weapon ... Etc for char-set.\n"
           "Part, Type, AtkType, MoveType and Magic take one of their items or the empty\n"
           "text; a picked row whose cell is none of them keeps that cell, also through an\n"
           "apply or add, until set chooses an item.\n"
           "pick (image-pick, char-pick) picks a row, selects it alone and fills the fields;\n"
           "delete (image-delete, char-delete) removes the one row selected. undo and redo\n"
           "run one history of the item, image and character edits, as the window's.\n"
           "A command that does nothing (a row that is not there, nothing picked) says so\n"
           "on standard error and the script goes on.";
}

// Empty when the image table was read and has rows; otherwise the reason, worded to follow a
// command's name.
std::string ImageTableProblem(EditorSession& session)
{
    const auto& names = session.commands.Listing().names;
    if (!session.items.ImageTableRead()) {
        // Asked before the number of sheets, as this reason holds although worksheet 2 exists.
        if (session.items.Link().ChosenSheet() == sheet::kImageSheet)
            return "no image table was read: the image table is worksheet 2, which is the item "
                   "worksheet here";
        if (names.size() < std::size_t(sheet::kImageSheet))
            return "no image table was read: the workbook has no worksheet 2";
        return "no image table was read from worksheet 2";
    }
    if (session.images.imageTable.RowCount() != 0)
        return {};
    const std::string sheetName =
        names.size() >= std::size_t(sheet::kImageSheet) ? ToUtf8(names[1]) : std::string();
    return "the image table is empty: worksheet 2 (\"" + sheetName +
           "\"), where it is read from, holds no rows below its captions";
}

void PrintTableTsv(std::ostream& out, const TextTable& table)
{
    PrintTsvLine(out, table.Columns());
    for (int r = 0; r < table.RowCount(); ++r)
        PrintTsvLine(out, table.RowCells(r));
}

// The streams are kept by reference and must outlive the script. characters may be null; a
// character command then fails in RunLine.
EditScript::EditScript(EditorSession& session, std::ostream& out, std::ostream& err,
                       CharacterScript* characters)
    : session_(session), items_(session.items), images_(session.images),
      commands_(session.commands), messages_(session.messages), out_(out), err_(err),
      characters_(characters)
{}

// Stops at the first line that fails. The edits of the lines before it are not taken back, nor is
// a save they made.
int EditScript::Run(const std::vector<ScriptLine>& lines)
{
    for (const auto& line : lines)
        if (!RunLine(line))
            return 1;
    return 0;
}

// Returns false only to end the run. A command that had nothing to act on goes through note and
// returns true.
bool EditScript::RunLine(const ScriptLine& line)
{
    const auto& fields = line.fields;
    const std::string name = ToUtf8(fields[0]);
    auto say = [&](const std::string& what) {
        err_ << "edit: line " << line.number << ": " << what << '\n';
    };
    auto fail = [&](const std::string& what) {
        say(what);
        return false;
    };
    // A command that did nothing says why; the script goes on with status 0.
    auto note = [&](const std::string& what) {
        // An empty text means there is nothing to tell, so a case can pass on the result of a
        // helper such as ImageTableUnread as it is.
        if (!what.empty())
            say(name + ": " + what);
        return true;
    };
    if (CharacterScript::Handles(name)) {
        if (!characters_)
            return fail(name + ": the character list is not available");
        std::string said;
        // said serves both outcomes: a remark when the command ran, the reason when it failed.
        return characters_->Run(fields, said) ? note(said) : fail(name + ": " + said);
    }
    const OpSpec* shape = FindOp(name);
    if (!shape)
        return fail("unknown command: " + name);
    // Taken before the command runs; add and delete compare it with the count afterwards to learn
    // whether they took effect. If 12 rows are still 12 after an add, it was refused.
    const int allRows = items_.All().RowCount();
    switch (shape->op) {
    case Op::Tab:
        // The two handlers are called in the order of a tab control's own events, changing before
        // changed.
        items_.OnItemTabChanging();
        items_.OnItemTabChanged(*ParseTab(fields[1]));
        return true;
    case Op::Pick: {
        const int row = *ParseScriptNumber(fields[1]);
        items_.OnItemDblClk(row);
        // The handler's outcome is read from selectedItemRow, where -1 stands for no picked row.
        if (items_.selectedItemRow != -1)
            return true;
        return note(
            NoSuchRow("tab " + std::to_string(items_.currentTab), row, items_.Shown().RowCount()));
    }
    case Op::Select: {
        const std::vector<int> rows = ScriptRows(fields);
        items_.Shown().SelectOnly(rows);
        return note(RowsLeftOut("tab " + std::to_string(items_.currentTab), rows,
                                items_.Shown().RowCount()));
    }
    case Op::Enter:
        items_.OnItemEnter();
        return note(items_.selectedItemRow == -1 ? "no row of the tab is selected; nothing shown"
                                                 : "");
    case Op::Set:
        // The column cannot be -1 here, since CheckSet has refused unknown field names.
        items_.SetFieldText(ItemColumnByName(fields[1]), fields[2]);
        return true;
    case Op::Apply: {
        // Asked before ApplyItem, so that the note tells of the state the command met and not of
        // the one it left.
        const bool picked =
            items_.FindAllRow(items_.selectedItemRow, ItemCategory(items_.currentTab)) >= 0;
        items_.ApplyItem();
        return note(picked ? "" : "no item is picked; nothing applied");
    }
    case Op::Add:
        items_.AddItem();
        return note(items_.All().RowCount() != allRows ? "" : AddRefusal());
    case Op::Delete: {
        // As the window's Delete: the one row selected in the tab shown (pick selects its row).
        const int selected = SelectedRows(items_.Shown());
        // The selection had to be counted before this call, which may take the selected row away.
        // Exactly one selected row and an unchanged row count mean that the delete itself was
        // refused.
        items_.DeleteItem();
        if (items_.All().RowCount() != allRows)
            return true;
        // A refused rewrite was told as the window tells it.
        return note(selected == 0  ? "no row of the tab is selected; nothing deleted"
                    : selected > 1 ? "several rows are selected; nothing deleted"
                                   : "nothing deleted");
    }
    // One history, as the window's: item, image and character edits in the order made.
    case Op::Undo:
        // Asked separately, so that an empty history and an undo that did not succeed get
        // different notes.
        if (!session_.CanUndo())
            return note("nothing to undo");
        return note(session_.Undo() ? "" : "nothing undone");
    case Op::Redo:
        if (!session_.CanRedo())
            return note("nothing to redo");
        return note(session_.Redo() ? "" : "nothing redone");
    case Op::ImagePick: {
        const int row = *ParseScriptNumber(fields[1]);
        images_.OnImageInfoDblClk(row);
        if (images_.selectedImageRow != -1)
            return true;
        // A table that is unread or empty explains the missing row better than its number does, so
        // that reason goes first.
        return note(ImageTableProblem(session_).empty()
                        ? NoSuchRow("the image table", row, images_.imageTable.RowCount())
                        : ImageTableProblem(session_));
    }
    case Op::ImageSet:
        // The name passed CheckLine, so the index is not negative; cast to size_t, a -1 would
        // point far outside the edits.
        images_.edits[std::size_t(ImageInfoFieldByName(fields[1]))] = fields[2];
        return true;
    case Op::ImageApply: {
        // The picked row is held against the row count too, as a number at or past the end names
        // no row.
        const bool picked = images_.selectedImageRow >= 0 &&
                            images_.selectedImageRow < images_.imageTable.RowCount();
        images_.ApplyImageInfo();
        return note(picked ? ImageTableUnread() : "no image row is picked; nothing applied");
    }
    case Op::ImageDelete: {
        // The one row selected, as in the window (image-pick selects its row).
        const int selected = SelectedRows(images_.imageTable);
        if (!session_.DeleteImage())
            return note(selected == 0 ? "no image row is selected; nothing deleted"
                                      : "several image rows are selected; nothing deleted");
        return note(ImageTableUnread());
    }
    case Op::ImageAdd:
        images_.AddImageInfo();
        return note(ImageTableUnread());
    case Op::Save:
        // A failed save ends the run, so that no later line works on as if the file had been
        // written.
        if (!commands_.ExcelSave()) {
            const std::string reason = ToUtf8(items_.Link().TakeLastError());
            return fail("save: the workbook could not be saved" +
                        (reason.empty() ? std::string() : ": " + reason));
        }
        // Success is told too, on the error stream, which leaves the output stream to the printed
        // tables.
        say("save: " + SavedWhat());
        return true;
    case Op::Extract:
        return Written(commands_.ItemExtract(PathOf(fields[1])), "extract", fields[1], fail);
    case Op::ExportImages:
        // A worksheet that could not be read is a failure and no file is written. A table that is
        // merely absent or empty is exported and then noted.
        if (!items_.ImageImportFailure().empty())
            return fail("export-images: the image worksheet cannot be read: " +
                        ToUtf8(items_.ImageImportFailure()));
        if (!Written(session_.ExportImages(PathOf(fields[1])), "export-images", fields[1], fail))
            return false;
        return note(ImageTableProblem(session_));
    case Op::Print:
        // Printing another tab by its number does not change the tab shown.
        PrintTableTsv(out_,
                      items_.tables[fields.size() == 2 ? *ParseTab(fields[1]) : items_.currentTab]);
        return true;
    case Op::PrintImages:
        PrintTableTsv(out_, images_.imageTable);
        return note(ImageTableProblem(session_));
    }
    return false;
}

// Added to image edits that did go through, since without a table read from the workbook a save
// leaves them out.
std::string EditScript::ImageTableUnread() const
{
    if (items_.ImageTableRead())
        return {};
    return ImageTableProblem(session_) + "; image edits are never saved";
}

std::string EditScript::AddRefusal() const
{
    std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    // A sheet used up to the last row explains the refusal. If the used range cannot be had, the
    // plain text below has to do.
    if (items_.Link().GetUsedRange(firstColumn, firstRow, lastColumn, lastRow) &&
        lastRow >= WorkbookLink::kMaxRows)
        return "the worksheet is used up to row " + std::to_string(WorkbookLink::kMaxRows) +
               ", the last that is read; nothing added";
    return "nothing added";
}

std::string EditScript::SavedWhat() const
{
    const WorkbookLink& link = items_.Link();
    const auto& names = commands_.Listing().names;
    // Sheets count from 1 and names from 0, so sheet 2 is names[1]. A number outside the list
    // gives no name instead of reading past it.
    auto sheetName = [&](std::int32_t sheet) {
        return sheet >= 1 && std::size_t(sheet) <= names.size()
                   ? " (\"" + ToUtf8(names[std::size_t(sheet) - 1]) + "\")"
                   : std::string();
    };
    std::string what = "saved " + ToUtf8(commands_.Listing().openedPath) +
                       ": the item rows of worksheet " + std::to_string(link.ChosenSheet()) +
                       sheetName(link.ChosenSheet());
    if (items_.ImageTableRead())
        return what + " and the " + std::to_string(images_.imageTable.RowCount()) +
               " image rows of worksheet 2" + sheetName(sheet::kImageSheet);
    return what + "; no image table was read, so worksheet 2 was not written";
}

} // namespace velmora::cli
