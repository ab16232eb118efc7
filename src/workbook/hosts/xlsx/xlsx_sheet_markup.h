// Markup tests shared by the sheet's two ways of indexing rows, and how both print a part.
#pragma once

#include "common/parallel.h"
#include "workbook/hosts/xlsx/xlsx_sheet.h"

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
// after another, when that fails) and joined between head and tail. expected(k): about how long
// text k prints, 0 when not known. Each text is given that room and a little more, and the first
// room for all: when they fit, the others are joined onto it, and the part is held once, not
// twice, at the save.
template <typename Print, typename Expected>
std::string PrintedAndJoined(std::size_t count, std::string_view head, std::string_view tail,
                             Print&& print, Expected&& expected)
{
    if (count == 0)
        return std::string(head) + std::string(tail);
    auto roomFor = [](std::size_t bytes) { return bytes == 0 ? 0 : bytes + bytes / 8 + 256; };
    std::size_t expectedAll = head.size() + tail.size();
    for (std::size_t k = 0; k < count; ++k)
        expectedAll += expected(k);
    std::vector<std::string> printed(count);
    auto each = [&](std::size_t k) {
        std::string& out = printed[k];
        out.clear();
        out.reserve(k == 0 ? roomFor(expectedAll) : roomFor(expected(k)));
        if (k == 0)
            out += head;
        print(k, out);
        return true;
    };
    if (!InParallel(count, count > 1, each)) {
        for (std::size_t k = 0; k < count; ++k)
            each(k);
    }
    std::size_t total = tail.size();
    for (const std::string& text : printed)
        total += text.size();
    std::string out;
    if (printed[0].capacity() >= total) {
        out = std::move(printed[0]);
    } else {
        out.reserve(total);
        out += printed[0];
    }
    printed[0] = std::string();
    for (std::size_t k = 1; k < count; ++k) {
        out += printed[k];
        printed[k] = std::string(); // freed as soon as it is joined
    }
    out += tail;
    return out;
}

} // namespace velmora::xlsx::markup
