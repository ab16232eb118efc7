#include "common/tsv.h"

namespace velmora {

namespace {

bool NeedsQuotes(std::u16string_view cell)
{
    return cell.find_first_of(u"\t\r\n\"") != std::u16string_view::npos;
}

} // namespace

std::u16string WriteTsv(const TsvRows& rows)
{
    std::u16string text;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += u'\t';
            const std::u16string& cell = row[c];
            if (!NeedsQuotes(cell)) {
                text += cell;
                continue;
            }
            text += u'"';
            for (const char16_t unit : cell) {
                if (unit == u'"')
                    text += u'"';
                text += unit;
            }
            text += u'"';
        }
        text += u'\n';
    }
    return text;
}

TsvRows ReadTsv(std::u16string_view text)
{
    TsvRows rows;
    std::vector<std::u16string> row;
    std::u16string cell;
    bool cellStarted = false;
    std::size_t i = 0;
    auto endCell = [&] {
        row.push_back(std::move(cell));
        cell.clear();
        cellStarted = false;
    };
    auto endRow = [&] {
        endCell();
        rows.push_back(std::move(row));
        row.clear();
    };
    while (i < text.size()) {
        const char16_t unit = text[i];
        if (unit == u'"' && !cellStarted) {
            // A quoted cell: up to the quote not doubled; what follows it before the next tab
            // or line break is kept as the spreadsheets keep it.
            ++i;
            while (i < text.size()) {
                if (text[i] == u'"') {
                    if (i + 1 < text.size() && text[i + 1] == u'"') {
                        cell += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += text[i++];
            }
            cellStarted = true;
            continue;
        }
        if (unit == u'\t') {
            endCell();
            ++i;
            continue;
        }
        if (unit == u'\r' || unit == u'\n') {
            endRow();
            i += unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
            continue;
        }
        cell += unit;
        cellStarted = true;
        ++i;
    }
    if (cellStarted || !row.empty())
        endRow();
    return rows;
}

} // namespace velmora
