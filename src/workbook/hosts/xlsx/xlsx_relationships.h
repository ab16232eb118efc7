// The relationship types the workbook's parts are found by, and the tests of names and types
// that find them.
#pragma once

#include <string_view>

namespace velmora::xlsx::relationships {

inline constexpr std::string_view kTypeOfficeDocument = "/officeDocument";
inline constexpr std::string_view kTypeWorksheet = "/worksheet";
inline constexpr std::string_view kTypeChartsheet = "/chartsheet";
inline constexpr std::string_view kTypeSharedStrings = "/sharedStrings";
inline constexpr std::string_view kTypeStyles = "/styles";
inline constexpr std::string_view kTypeCalcChain = "/calcChain";

inline bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// ASCII letters compared regardless of case, as part names and attribute values are.
inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x | 0x20);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y | 0x20);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace velmora::xlsx::relationships
