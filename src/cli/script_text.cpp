/*
 * Turns script fields into numbers and builds the messages and TSV lines that script commands
 * print. ParseScriptNumber decides what counts as a number, and ScriptRows relies on every row
 * field having passed that test. The two message builders only return text, leaving the printing
 * to the caller.
 */
#include "cli/script_text.h"

#include "common/text.h"

#include <charconv>
#include <ostream>
#include <string>

namespace velmora::cli {

std::optional<int> ParseScriptNumber(std::u16string_view text)
{
    const std::string narrow = ToUtf8(text);
    int value = 0;
    const char* end = narrow.data() + narrow.size();
    const auto [ptr, ec] = std::from_chars(narrow.data(), end, value);
    // from_chars skips no blanks and takes no '+'. "12x" stops before the end, and a value beyond
    // int sets ec, so both are refused.
    if (narrow.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::vector<int> ScriptRows(const std::vector<std::u16string>& fields)
{
    std::vector<int> rows;
    for (std::size_t i = 1; i < fields.size(); ++i)
        rows.push_back(*ParseScriptNumber(fields[i]));
    return rows;
}

std::string RowsLeftOut(std::string_view what, const std::vector<int>& rows, int rowCount)
{
    std::string missing;
    // Rows are valid from 0 to rowCount - 1: with 5 rows, a selection of 1, 5 and 7 names "5, 7".
    for (int row : rows)
        if (row < 0 || row >= rowCount)
            missing += (missing.empty() ? "" : ", ") + std::to_string(row);
    if (missing.empty())
        return {};
    return std::string(what) + " has no row " + missing + "; left out of the selection";
}

std::string NoSuchRow(std::string_view what, int row, int rowCount)
{
    const std::string rows =
        rowCount == 0 ? "it has no rows" : "rows 0 to " + std::to_string(rowCount - 1);
    return std::string(what) + " has no row " + std::to_string(row) + " (" + rows +
           "); nothing is picked";
}

void PrintTsvLine(std::ostream& out, const std::vector<std::u16string>& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i ? "\t" : "") + EscapeForTsv(cells[i]);
    out << line << '\n';
}

} // namespace velmora::cli
