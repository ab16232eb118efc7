// What the diff and the merge found, written for a person (text, with colour on a terminal) or
// for tools (TSV, JSON), and a file's records as text for a version-control system's own diff.
#pragma once

#include "diff/table_diff.h"
#include "diff/table_merge.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::diff {

struct TableComparison
{
    RecordTable oldTable;
    RecordTable newTable;
    TableDiff diff;
};

struct Comparison
{
    std::string oldName;
    std::string newName;
    std::vector<TableComparison> tables;
    // What differs beside the tables (the worksheets), one sentence each.
    std::vector<std::string> notes;
    bool Differs() const;
};

// Item No -> NameK, for slots that hold item numbers.
using ItemNames = std::map<std::u16string, std::u16string>;
ItemNames ItemNamesOf(const RecordTable& items);

enum class ReportFormat { Text, Tsv, Json };

struct ReportStyle
{
    ReportFormat format = ReportFormat::Text;
    bool colour = false;
    const ItemNames* itemNames = nullptr;
};

void WriteComparison(std::ostream& out, const Comparison& comparison, const ReportStyle& style);

// The records of a table, one header line per record ("item 1001 NAME") and a line per
// non-empty field, for a version-control diff to compare line by line.
void WriteRecords(std::ostream& out, const RecordTable& table, const ItemNames* itemNames);

// The conflicts of a merge, field by field, and what the merge carried over.
void WriteMergeReport(std::ostream& out, const std::vector<const RecordTable*>& titles,
                      const std::vector<const MergePlan*>& plans, bool colour);

// A text as the reports show it: escaped as TSV escapes, "" for the empty text.
std::string Shown(std::u16string_view text);

} // namespace velmora::diff
