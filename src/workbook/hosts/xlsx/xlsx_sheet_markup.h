// Markup tests shared by the sheet's two ways of indexing rows.
#pragma once

#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include <cstddef>
#include <string>
#include <string_view>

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

} // namespace velmora::xlsx::markup
