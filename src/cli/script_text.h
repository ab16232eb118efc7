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

// The row numbers of a checked select line (fields[0] is the command).
std::vector<int> ScriptRows(const std::vector<std::u16string>& fields);
// What a select of rows beyond the table says; empty when every row is there.
std::string RowsLeftOut(std::string_view what, const std::vector<int>& rows, int rowCount);

// What a pick beyond the rows says: "<what> has no row N (rows 0 to K-1); nothing is picked".
std::string NoSuchRow(std::string_view what, int row, int rowCount);

// Cells joined by TAB, escaped as dump escapes them, and a line end.
void PrintTsvLine(std::ostream& out, const std::vector<std::u16string>& cells);

} // namespace velmora::cli
