// Seeds: fuzz/corpus/edit_script, dictionary fuzz/edit_script.dict.
// The edit script's parser and checker over any text: the lines it keeps print back, one
// field per TAB, into a script that parses to the same fields and checks the same way; a
// script that fails the check names the line.
#include "cli/edit_script.h"

#include "common/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = cli::ParseScript(text);
    int last = 0;
    for (const auto& line : lines) {
        if (line.number <= last || line.fields.empty())
            std::abort();
        last = line.number;
    }
    std::string error;
    const bool ok = cli::CheckScript(lines, error);
    if (!ok && !error.starts_with("line "))
        std::abort();

    // A byte order mark first and CR LF line ends: the parser drops exactly one of each.
    std::string again = "\xEF\xBB\xBF";
    for (const auto& line : lines) {
        for (std::size_t i = 0; i < line.fields.size(); ++i)
            again += (i ? "\t" : "") + ToUtf8(line.fields[i]);
        again += "\r\n";
    }
    const auto reparsed = cli::ParseScript(again);
    if (reparsed.size() != lines.size())
        std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (reparsed[i].fields != lines[i].fields)
            std::abort();
    std::string againError;
    if (cli::CheckScript(reparsed, againError) != ok)
        std::abort();
    return 0;
}
