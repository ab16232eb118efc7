// The three-way merge of whole files: two workbooks' item and image tables, or two data files,
// against their common base. Without open conflicts the result goes into OURS (or the output
// file): a workbook through the session's own edits on a copy of OURS (cells written, rows
// removed with the editor's Delete and added with its Add), saved by the host that changes only
// what changed, read back and compared with the plan before it replaces the target; a data file
// through the atomic writer, with the records kept as their bytes were.
#pragma once

#include "diff/data_tables.h"
#include "diff/table_merge.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
class EditorSession;
class MessageSink;
class WorkbookLink;
} // namespace velmora

namespace velmora::diff {

struct MergeRequest
{
    std::filesystem::path base, ours, theirs;
    // Where the result goes; empty: OURS.
    std::filesystem::path output;
    // Data files: the kind; none for workbooks.
    std::optional<DataFileKind> dataKind;
    // Workbooks: the item sheet, a 1-based number or a name.
    std::string sheet = "1";
    // Item lists: the fields of a record.
    int columns = 20;
    Settle settle = Settle::None;
};

struct TableMerge
{
    RecordTable base, ours, theirs;
    MergePlan plan;
};

struct MergeOutcome
{
    enum class Status {
        Merged,        // the result was written
        Unchanged,     // THEIRS brought nothing OURS lacks; OURS stays (the output is its copy)
        Conflicts,     // open conflicts: nothing written
        LayoutDiffers, // the workbooks' sheets or columns differ: nothing merged, nothing written
        Failed,        // a file could not be read or written: nothing written
    };
    Status status = Status::Failed;
    std::string error;
    std::vector<TableMerge> tables;
};

MergeOutcome MergeFiles(WorkbookLink& link, MessageSink& messages, const MergeRequest& request);

// The one way a merge removes an item: the editor's Delete on the row of the All table, as a
// designer deletes it. False when the row stayed.
bool RemoveItemRow(EditorSession& session, int allRow);
// The editor's Add with the record's texts in the fields, then its cells past the twentieth
// written into the new row. False when no row was added.
bool AddItemRow(EditorSession& session, const Cells& cells);

} // namespace velmora::diff
