// The character commands of the edit script: the character side of the form driven line by
// line (pick, select, set, choose, apply, add, delete, save, print).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class CharacterEditor;
class MessageSink;
} // namespace velmora

namespace velmora::cli {

class CharacterScript
{
public:
    CharacterScript(CharacterEditor& editor, MessageSink& messages, std::ostream& out);
    static bool Handles(std::string_view command);
    // The commands with their fields, for the help text.
    static std::vector<std::string_view> Usages();
    // Checks one line's fields (fields[0] is the command) before anything runs.
    static bool Check(const std::vector<std::u16string>& fields, std::string& reason);
    // Runs one checked line; false, with the reason in `said`, when the script must stop with
    // exit status 1. A line that changed nothing is true with the reason in `said`.
    bool Run(const std::vector<std::u16string>& fields, std::string& said);

private:
    CharacterEditor& editor_;
    MessageSink& messages_;
    std::ostream& out_;
};

} // namespace velmora::cli
