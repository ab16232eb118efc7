// Field and output rules shared by the commands of the edit script.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

// A whole decimal int: an optional '-' and digits, nothing else.
std::optional<int> ParseScriptNumber(std::u16string_view text);

// Cells joined by TAB, escaped as dump escapes them, and a line end.
void PrintTsvLine(std::ostream& out, const std::vector<std::u16string>& cells);

} // namespace velmora::cli
