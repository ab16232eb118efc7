// The edit script of velmora-cli: one form operation per line, fields separated by TAB.
// The whole script is checked before any line runs.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class EditorSession;
class ImageInfoEditor;
class ItemEditor;
class MessageSink;
class TextTable;
class WorkbookCommands;
} // namespace velmora

namespace velmora::cli {

class CharacterScript;

struct ScriptLine
{
    int number = 0; // 1-based line of the script
    std::vector<std::u16string> fields;
};

// The lines to run: blank lines and lines starting with '#' are left out; a CR before the
// line end and a byte order mark at the start are dropped.
std::vector<ScriptLine> ParseScript(std::string_view text);

// False, with "line N: reason", at the first line that cannot run.
bool CheckScript(const std::vector<ScriptLine>& lines, std::string& error);

// What a script may say, for the help text: its form and every command with its fields.
std::string ScriptHelp();

// Why the image commands have nothing to work on (no image table read, or an empty one);
// empty when the table has rows.
std::string ImageTableProblem(EditorSession& session);

// The table as TSV: a line of captions, then a line per row.
void PrintTableTsv(std::ostream& out, const TextTable& table);

class EditScript
{
public:
    // characters may be null: the character commands then stop the script.
    EditScript(EditorSession& session, std::ostream& out, std::ostream& err,
               CharacterScript* characters);

    // Runs checked lines in order; the exit status (0, or 1 when a line failed and the
    // script stopped there).
    int Run(const std::vector<ScriptLine>& lines);

private:
    bool RunLine(const ScriptLine& line);
    // Why image edits will never reach the workbook; empty when they will.
    std::string ImageTableUnread() const;
    std::string AddRefusal() const;
    std::string SavedWhat() const;

    EditorSession& session_;
    ItemEditor& items_;
    ImageInfoEditor& images_;
    WorkbookCommands& commands_;
    MessageSink& messages_;
    std::ostream& out_;
    std::ostream& err_;
    CharacterScript* characters_;
};

} // namespace velmora::cli
