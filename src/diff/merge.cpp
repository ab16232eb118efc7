/*
 * Merges THEIRS into OURS against a common base, for workbooks through the host's link or for data
 * files as plain bytes. A workbook merge reads BASE and THEIRS into tables, opens a scratch copy
 * of OURS in an editor session, plans each table, applies the plans through that session, saves,
 * reads the copy back and compares it with the plans before its bytes go to the target. A data
 * file merge plans one table and writes the plan's result. Row numbers in a plan count as in OURS
 * when it was read, so the edits run in an order that keeps them valid.
 */
#include "diff/merge.h"

#include "common/atomic_file.h"
#include "common/messages.h"
#include "common/text.h"
#include "diff/workbook_tables.h"
#include "items/sheet_access.h"
#include "session/editor_session.h"
#include "session/open_sheet.h"
#include "workbook/cell_text.h"
#include "workbook/workbook_link.h"
#include "workbook/workbook_lock.h"

#include <algorithm>

#include <unistd.h>

namespace velmora::diff {

namespace {

using Status = MergeOutcome::Status;

// Far beyond any workbook Velmora opens.
constexpr std::size_t kMaxCopyBytes = std::size_t(1) << 31;

// The outcome of a run that stops early. It carries no tables, even when plans had been made by
// then, so the caller gets the status and the error text alone.
MergeOutcome Failure(std::string error, Status status = Status::Failed)
{
    MergeOutcome outcome;
    outcome.status = status;
    outcome.error = std::move(error);
    return outcome;
}

// A scratch copy of a file beside target, removed when it goes.
class ScratchCopy
{
public:
    // An empty path means that Make did not finish and there is nothing to remove. The overload
    // with an error code keeps a failed removal from throwing out of the destructor.
    ~ScratchCopy()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    // Copies source into target's folder under a name made of target's stem, the process id and a
    // try number, with source's extension: target items.xlsx, source ours.xlsx and process 812
    // give .items.merge-812-0.xlsx first. After a failure path_ is still empty and error says why.
    bool Make(const std::filesystem::path& source, const std::filesystem::path& target,
              std::string& error)
    {
        const auto bytes = ReadWholeFile(source, kMaxCopyBytes, &error);
        if (!bytes)
            return false;
        const std::filesystem::path folder = target.parent_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path name =
                folder / ("." + target.stem().string() + ".merge-" + std::to_string(::getpid()) +
                          "-" + std::to_string(attempt) + source.extension().string());
            std::error_code ec;
            // A name whose existence cannot be checked counts as taken, so the copy is not written
            // over a file that may be there.
            if (std::filesystem::exists(name, ec) || ec)
                continue;
            if (!WriteFileAtomically(name, *bytes, &error))
                return false;
            // Set only after the write succeeded, as the destructor removes whatever path_ names.
            path_ = std::move(name);
            source_ = std::move(*bytes);
            return true;
        }
        error = "no scratch name is free in " + folder.string();
        return false;
    }
    const std::filesystem::path& path() const { return path_; }
    // What the source held when copied.
    const std::string& source() const { return source_; }

private:
    std::filesystem::path path_;
    std::string source_;
};

// Rows as the plan meant them, each as long as the table has fields.
bool SameRows(const RecordTable& actual, const RecordTable& expected, std::string& difference)
{
    const std::size_t fields = expected.fields.size();
    // Columns and row counts are settled before any cell is compared, as the loop below uses the
    // same indexes for both tables.
    if (actual.fields != expected.fields) {
        difference = "its columns changed";
        return false;
    }
    if (actual.RowCount() != expected.RowCount()) {
        difference = std::to_string(actual.RowCount()) + " rows instead of " +
                     std::to_string(expected.RowCount());
        return false;
    }
    for (int r = 0; r < actual.RowCount(); ++r)
        for (std::size_t f = 0; f < fields; ++f)
            if (actual.Cell(r, int(f)) != expected.Cell(r, int(f))) {
                // Table row 0 is reported as row 2, below the header row, so the reader can find
                // the cell in the sheet: r = 5 reads as row 7.
                difference = "row " + std::to_string(r + 2) + ", " +
                             ToUtf8(expected.fields[f]) + " reads \"" +
                             ToUtf8(actual.Cell(r, int(f))) + "\", not \"" +
                             ToUtf8(expected.Cell(r, int(f))) + "\"";
                return false;
            }
    return true;
}

// Tells the first difference in layout between OURS and the other two, or gives the empty text
// when the merge can go ahead. A plan names columns by bare index and is applied to OURS, so index
// 3 must mean the same column in all three workbooks.
std::string LayoutProblem(const WorkbookTables& base, const WorkbookTables& ours,
                          const WorkbookTables& theirs)
{
    const std::pair<const char*, const WorkbookTables*> others[] = {{"BASE", &base},
                                                                   {"THEIRS", &theirs}};
    for (const auto& [name, other] : others) {
        if (other->sheetNames != ours.sheetNames)
            return std::string("the worksheets of ") + name +
                   " are not those of OURS in the same order";
        if (other->itemSheet != ours.itemSheet)
            return std::string("the item sheet of ") + name + " is another worksheet";
        if (other->items.fields != ours.items.fields)
            return std::string("the item sheet of ") + name +
                   " has other columns than OURS (or in another order)";
        // Images read from one workbook but not from the other count as a difference too; the
        // fields are compared only when both have them.
        if (other->imagesRead != ours.imagesRead ||
            (ours.imagesRead && other->images.fields != ours.images.fields))
            return std::string("the image sheet of ") + name + " has other columns than OURS";
    }
    return {};
}

// The plan's edits on the item table of the session, through the editor's own operations:
// the fields first (the table kept as the sheet reads, for Add's check of the No and Delete's
// rewrite), then the additions below the rows OURS has, then the removals from the last up, so
// that no row a later step names has moved.
bool ApplyItemPlan(EditorSession& session, const MergePlan& plan, std::string& error)
{
    WorkbookLink& link = session.link;
    ItemTable& all = TableOf(session.items.tables, ItemCategory::All);
    for (const FieldWrite& write : plan.writes) {
        // Table indexes start at 0, the sheet's columns and rows at 1, with the header in row 1:
        // field 0 of table row 0 is the cell in column 1, row 2.
        const auto column = std::uint32_t(write.field) + 1;
        const auto row = std::uint32_t(write.row) + 2;
        // A cell that reads so already (a formula the office recalculated) keeps what it holds.
        if (all.Cell(write.row, write.field) != write.text &&
            !link.WriteCell(column, row, write.text)) {
            error = "cell " + cells::CellAddress(column, row) +
                    " could not be written: " + ToUtf8(link.TakeLastError());
            return false;
        }
        all.SetCell(write.row, write.field, sheet::ReadCellText(link, column, row));
    }
    for (const RecordAddition& addition : plan.additions)
        if (!AddItemRow(session, addition.cells)) {
            error = "the item " + ToUtf8(addition.cells.empty() ? u"" : addition.cells[0]) +
                    " could not be added";
            return false;
        }
    // With removals 3 and 7, taking 3 first would move the record at 7 up to 6, and the wrong item
    // would be deleted next.
    for (auto r = plan.removals.rbegin(); r != plan.removals.rend(); ++r)
        if (!RemoveItemRow(session, *r)) {
            error = "row " + std::to_string(*r + 2) + " could not be deleted";
            return false;
        }
    return true;
}

// Edits the session's image table and writes no cell through the link itself, so it has to run
// before SaveWorkbook. Removals come first here, unlike in ApplyItemPlan, so the rows of the later
// writes must be shifted. It reports no failure; a wrong result shows when the saved copy is
// compared with the plan.
void ApplyImagePlan(EditorSession& session, const MergePlan& plan)
{
    TextTable& table = session.images.imageTable;
    for (auto r = plan.removals.rbegin(); r != plan.removals.rend(); ++r)
        table.DeleteRow(*r);
    for (const FieldWrite& write : plan.writes) {
        // A write's row counts as in OURS, so it moves up by the number of removed rows above it:
        // with removals 2 and 5, a write to row 6 lands on row 4 and one to row 3 on row 2. The
        // binary search needs the removals in ascending order.
        const auto removedBefore =
            std::lower_bound(plan.removals.begin(), plan.removals.end(), write.row) -
            plan.removals.begin();
        table.SetCell(write.row - int(removedBefore), write.field, write.text);
    }
    for (const RecordAddition& addition : plan.additions) {
        // Inserting at RowCount() appends, which is where a plan made with AddAt::End expects its
        // additions.
        const int row = table.InsertRow(table.RowCount());
        for (std::size_t f = 0; f < addition.cells.size(); ++f)
            table.SetCell(row, int(f), addition.cells[f]);
    }
}

// Merges workbooks. The target is written once, in the last step, so a failure before that leaves
// it as it was. Each return inside the session block comes after link.Quit(), and the scratch copy
// goes with its object whichever way the function ends.
MergeOutcome MergeWorkbooks(WorkbookLink& link, MessageSink& messages,
                            const MergeRequest& request)
{
    const std::filesystem::path target = request.output.empty() ? request.ours : request.output;
    // A workbook another program holds open would lose its edits, or ours, at its next save;
    // while the merge runs, the target is held as an open workbook is.
    std::error_code ec;
    // Declared outside the block below so that it lasts until after the final write. A target that
    // is no file yet, such as a new output, is not locked.
    LockAttempt lock;
    if (std::filesystem::is_regular_file(target, ec)) {
        lock = LockWorkbook(target);
        if (lock.holder)
            return Failure(target.string() + " is open in another program (" +
                           DescribeLockOwner(*lock.holder) + ", " + LockFileOf(target).string() +
                           ")");
    }
    WorkbookTables base, theirs;
    std::string error;
    // Both are read over the same link, one after the other, and kept as plain tables, so neither
    // has to stay open while OURS is edited.
    if (!ReadWorkbookTables(link, messages, request.base, request.sheet, base, error) ||
        !ReadWorkbookTables(link, messages, request.theirs, request.sheet, theirs, error))
        return Failure(error);
    // OURS is edited as a copy, which replaces the target only once it reads as merged.
    ScratchCopy scratch;
    if (!scratch.Make(request.ours, target, error))
        return Failure("cannot copy " + request.ours.string() + ": " + error);
    MergeOutcome outcome;
    {
        // The session ends with this block, before the scratch file's bytes are read for the
        // target.
        EditorSession session(link, messages);
        if (auto failure = OpenItemSheet(session, scratch.path().string(), request.sheet)) {
            link.Quit();
            return Failure("OURS: " + *failure);
        }
        // Taken before any edit, as the plans' row numbers refer to this state of OURS.
        const WorkbookTables ours = TablesOf(session);
        if (const std::string problem = LayoutProblem(base, ours, theirs); !problem.empty()) {
            link.Quit();
            return Failure(problem + "; nothing was merged", Status::LayoutDiffers);
        }
        // Items go first and images, if they were read, second; the steps below rely on that order
        // when they take tables[0] and tables[1].
        outcome.tables.push_back({base.items, ours.items, theirs.items,
                                  MergeTables(base.items, ours.items, theirs.items,
                                              request.settle, AddAt::End)});
        if (ours.imagesRead)
            outcome.tables.push_back({base.images, ours.images, theirs.images,
                                      MergeTables(base.images, ours.images, theirs.images,
                                                  request.settle, AddAt::End)});
        const bool open = std::any_of(outcome.tables.begin(), outcome.tables.end(),
                                      [](const TableMerge& t) { return t.plan.Open(); });
        const bool changes = std::any_of(outcome.tables.begin(), outcome.tables.end(),
                                         [](const TableMerge& t) { return t.plan.Changes(); });
        // Open conflicts end here, and so does an unchanged OURS that would only be written over
        // itself. With an output of its own an unchanged merge goes on, and the scratch file,
        // never edited, becomes the output.
        if (open || !changes) {
            link.Quit();
            outcome.status = open ? Status::Conflicts : Status::Unchanged;
            if (open || request.output.empty())
                return outcome;
        } else {
            if (!ApplyItemPlan(session, outcome.tables[0].plan, error)) {
                link.Quit();
                return Failure("the merge could not be made in OURS: " + error);
            }
            if (outcome.tables.size() > 1)
                ApplyImagePlan(session, outcome.tables[1].plan);
            if (!session.SaveWorkbook()) {
                const std::string reason = ToUtf8(link.TakeLastError());
                link.Quit();
                return Failure("the merged workbook could not be saved: " + reason);
            }
            // Quit comes before the check, so that the copy is opened anew and the check sees what
            // was saved, not what the session held.
            link.Quit();
            // What the host saved must read as the plan's result, or it stays unused.
            WorkbookTables merged;
            if (!ReadWorkbookTables(link, messages, scratch.path(), request.sheet, merged, error))
                return Failure("the merged workbook does not open again: " + error);
            std::string difference;
            // The plan's result is the measure, not the session's tables, so a fault in the edits
            // stops the merge here as well as one in the save.
            if (!SameRows(merged.items, outcome.tables[0].plan.result, difference) ||
                (outcome.tables.size() > 1 &&
                 !SameRows(merged.images, outcome.tables[1].plan.result, difference)))
                return Failure("the merged workbook does not read as merged: " + difference);
            outcome.status = Status::Merged;
        }
    }
    // These are the bytes the host saved, not the tables written out again. If the read fails, the
    // test below skips the write.
    const auto bytes = ReadWholeFile(scratch.path(), kMaxCopyBytes, &error);
    // OURS replaced in place must still be what was merged into.
    const std::string& merged = scratch.source();
    // Compares the target's whole content with the bytes the scratch copy was made from. A target
    // that can no longer be read counts as changed. With an output of its own there is nothing to
    // compare and the check passes.
    const ReplaceCheck unchanged = [&](std::string& why) {
        if (request.output.empty() && ReadWholeFile(target, kMaxCopyBytes) != merged) {
            why = "it changed on disk during the merge; nothing was written";
            return false;
        }
        return true;
    };
    if (!bytes || !WriteFileAtomically(target, *bytes, &error, unchanged))
        return Failure("cannot write " + target.string() + ": " + error);
    return outcome;
}

// Merges data files without the host. dataKind must be set, which MergeFiles ensures by taking
// this path only then.
MergeOutcome MergeDataFiles(const MergeRequest& request)
{
    const DataFileKind kind = *request.dataKind;
    // Base, ours, theirs: the same order as tables[] below and the arguments of MergeTables.
    const std::filesystem::path* paths[] = {&request.base, &request.ours, &request.theirs};
    RecordTable tables[3];
    for (int i = 0; i < 3; ++i) {
        DataFileRead read = ReadDataTable(*paths[i], kind, request.columns);
        if (!read.table)
            return Failure(read.error);
        tables[i] = std::move(*read.table);
    }
    MergeOutcome outcome;
    outcome.tables.push_back({tables[0], tables[1], tables[2],
                              MergeTables(tables[0], tables[1], tables[2], request.settle)});
    // The plan's result is written as a whole file, so no edits row by row follow and the plan's
    // writes, additions and removals are not applied one at a time.
    const MergePlan& plan = outcome.tables[0].plan;
    if (plan.Open()) {
        outcome.status = Status::Conflicts;
        return outcome;
    }
    outcome.status = plan.Changes() ? Status::Merged : Status::Unchanged;
    // Without changes OURS is not touched, but an output of its own still gets a complete file.
    if (!plan.Changes() && request.output.empty())
        return outcome;
    std::string error;
    const std::filesystem::path target = request.output.empty() ? request.ours : request.output;
    if (!WriteFileAtomically(target, DataFileBytes(kind, plan.result, request.columns), &error))
        return Failure("cannot write " + target.string() + ": " + error);
    return outcome;
}

} // namespace

// Works the editor as a user would: the All tab first, so that allRow counts in that table, then a
// double click on the row, then Delete. Success is judged by the row count, which must fall by
// exactly one, from 40 to 39 for example.
bool RemoveItemRow(EditorSession& session, int allRow)
{
    ItemEditor& items = session.items;
    const int before = items.All().RowCount();
    items.OnItemTabChanged(int(ItemCategory::All));
    items.OnItemDblClk(allRow);
    items.DeleteItem();
    return items.All().RowCount() == before - 1;
}

// Fills the editor's fields, adds them as one item, then writes the cells past the editor's own
// columns straight into the new row. A field the record has no cell for is set to the empty text,
// so nothing of an item shown earlier gets into the new one.
bool AddItemRow(EditorSession& session, const Cells& cells)
{
    ItemEditor& items = session.items;
    items.OnItemTabChanged(int(ItemCategory::All));
    for (int c = 0; c < kItemColumnCount; ++c) {
        const std::u16string text = c < int(cells.size()) ? cells[c] : std::u16string();
        if (!IsComboColumn(c)) {
            items.fields[c].text = text;
        } else if (!items.SetFieldText(c, text)) {
            // As a box shows a cell that is none of its items: written back as it stands.
            items.fields[c].chosen = -1;
            items.fields[c].unlisted = text;
        }
    }
    // The count before the Add is also the new item's table row, as it goes to the end: with 40
    // rows before, it is table row 40 and sheet row 42.
    const int before = items.All().RowCount();
    items.AddItem();
    if (items.All().RowCount() != before + 1)
        return false;
    // The table follows, as a Delete rewrites the sheet from it.
    const auto row = std::uint32_t(before) + 2;
    ItemTable& all = TableOf(items.tables, ItemCategory::All);
    for (std::size_t c = kItemColumnCount; c < cells.size(); ++c) {
        if (cells[c].empty())
            continue;
        // A failed write gives false as well, and the row already added then stays in the session.
        if (!session.link.WriteCell(std::uint32_t(c) + 1, row, cells[c]))
            return false;
        all.SetCell(before, int(c), sheet::ReadCellText(session.link, std::uint32_t(c) + 1, row));
    }
    return true;
}

// The kind of data file decides the path; when it is set, neither link nor messages is used.
MergeOutcome MergeFiles(WorkbookLink& link, MessageSink& messages, const MergeRequest& request)
{
    return request.dataKind ? MergeDataFiles(request) : MergeWorkbooks(link, messages, request);
}

} // namespace velmora::diff
