// Small record tables for the diff and merge cases: rows written as UTF-8 texts.
#pragma once

#include "common/text.h"
#include "diff/record_table.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace velmora::test {

using Row = std::vector<std::string>;

// Items keyed by No with NameK as label: fields No, NameK, Atk, Def.
inline diff::RecordTable Items(std::initializer_list<Row> rows,
                               std::vector<std::string> fields = {"No", "NameK", "Atk", "Def"})
{
    diff::RecordTable table;
    table.title = u"Items";
    table.recordName = u"item";
    table.labelField = 1;
    for (const auto& f : fields)
        table.fields.push_back(FromUtf8(f));
    for (const Row& row : rows) {
        diff::Cells cells;
        for (const auto& cell : row)
            cells.push_back(FromUtf8(cell));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

inline std::vector<Row> RowsOf(const diff::RecordTable& table)
{
    std::vector<Row> rows;
    for (const auto& cells : table.rows) {
        Row row;
        for (const auto& cell : cells)
            row.push_back(ToUtf8(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace velmora::test
