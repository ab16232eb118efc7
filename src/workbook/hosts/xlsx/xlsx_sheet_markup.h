// Markup tests shared by the sheet's two ways of indexing rows, and how both print a part.
#pragma once

#include "common/parallel.h"
#include "workbook/hosts/xlsx/xlsx_cell_slots.h"
#include "workbook/hosts/xlsx/xlsx_package.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xlsx::markup {

ValueKind KindOf(std::string_view type);
bool IsSpace(char c);
bool IsNameChar(char c);
// Nothing but plain elements and attributes, after an optional declaration in UTF-8.
bool PlainMarkup(std::string_view text, bool atStart);

struct OpenTag
{
    std::size_t tagStart = 0;
    std::size_t contentStart = 0;
    std::string prefix;
};

enum class Scan { Found, NeedMore, Unsuitable };

// The start tag of sheetData within the first bytes of the part.
Scan FindSheetData(std::string_view text, OpenTag& tag);

// count texts, print(k, out) each, printed on the processors the process may use (again, one
// after another, when that fails).
template <typename Print>
std::vector<std::string> PrintedInParallel(std::size_t count, Print&& print)
{
    std::vector<std::string> printed(count);
    auto each = [&](std::size_t k) {
        printed[k].clear();
        print(k, printed[k]);
        return true;
    };
    if (!InParallel(count, count > 1, each)) {
        for (std::size_t k = 0; k < count; ++k)
            each(k);
    }
    return printed;
}

// The same texts joined between head and tail.
template <typename Print>
std::string PrintedAndJoined(std::size_t count, std::string_view head, std::string_view tail,
                             Print&& print)
{
    const std::vector<std::string> printed = PrintedInParallel(count, print);
    std::vector<std::string_view> pieces{head};
    pieces.insert(pieces.end(), printed.begin(), printed.end());
    pieces.push_back(tail);
    return Joined(pieces);
}

} // namespace velmora::xlsx::markup
