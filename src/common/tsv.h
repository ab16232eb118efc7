// Tab-separated text as spreadsheets copy and paste it: cells between tabs, rows between line
// breaks; a cell holding a tab, a line break or a quote goes in quotes, its quotes doubled.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

using TsvRows = std::vector<std::vector<std::u16string>>;

// Each row on a line of its own, every line ended by a line break.
std::u16string WriteTsv(const TsvRows& rows);
// The rows of text, line breaks "\n", "\r\n" or "\r"; a last line without its break counts,
// an empty text is no row. A quote that is never closed takes the rest of the text, as the
// spreadsheets read it.
TsvRows ReadTsv(std::u16string_view text);

} // namespace velmora
